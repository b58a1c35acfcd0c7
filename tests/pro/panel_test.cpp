// The main panel and the configure panel: activation, the action loop, the ".qdl" cutting of
// Load, Save's file name, the 46 controls with their labels, places and move order, centring
// and the trim, the hidden first-time build, and the module descriptor.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "pro/plugin.h"
#include "pro_fixture.h"

namespace pt {
namespace {

using namespace qpro;

// Panels are scripted and looked up by exact title, so this text has to match the plug-in's
// character for character.
const char kMain[] = "Quendal3DPro Layout Plug-in (V1.0)";

// Runs in the scratch folder, so a typed name such as "p" reads and writes p.qdl and p.lws there
// without a path.
class PanelTest : public ProTestInDir {
protected:
    // Reads the project name at the moment of the call. Take it after setName and before
    // activate(). A test whose name only changes during the activation, through Load, has to spell
    // the title out instead.
    static std::string settingsTitle() { return std::string("Quendal3DPro Settings for ") + gPro.projectName; }
};

// What the panel shows for each control, in add order, and where it ends up with a toolkit
// that adds control n at (10, 10 + 25 × (n - 1)).
struct Expected {
    // Compared with the fake control's typeName as text.
    const char *type;
    const char *label;
    // Left empty for controls that offer no choices; the comparison then also proves that no items
    // were given to them.
    std::vector<std::string> items;
    int x, y;
};

// Entry n describes control #n + 1. A control that stays in its column keeps its natural y: #14
// sits at 10 + 25 × 13 = 335. A moved one takes its y from an anchor: #2 would be added at y 35
// but ends at 10, level with #1, and #34 to #38 end at 807, three above the 810 of #33. Trailing
// blanks in the labels count, since labels are compared exactly.
const std::vector<Expected> kLayout = {
    {"FileControl", "Object File:", {}, 10, 10},
    {"FileControl", "Scene File:", {}, 270, 10},
    {"FileControl", "Target File:", {}, 10, 60},
    {"FileControl", "Morph Obj.:", {}, 10, 85},
    {"FileControl", "Morph Env.:", {}, 270, 60},
    {"ChoiceControl", "Morph Behavior:", {"Stop", "Repeat", "Reset"}, 270, 85},
    {"ChoiceControl", "Morph Surfaces:", {"Yes", "No"}, 520, 85},
    {"TextControl", "Morph Percentages Vars.(Min, Max):", {}, 10, 185},
    {"FloatControl", " ", {}, 200, 185},
    {"FloatControl", " ", {}, 270, 185},
    {"TextControl", "Morph Frames Vars.(Min, Max):", {}, 360, 185},
    {"NumControl", " ", {}, 520, 185},
    {"NumControl", " ", {}, 580, 185},
    {"FileControl", "Motion File:", {}, 10, 335},
    {"ChoiceControl", "Keep Motion Structure:", {"Yes", "No"}, 270, 335},
    {"ChoiceControl", "Placement option:", {"Singular", "Scattered", "Random", "Transform"}, 10, 385},
    {"ChoiceControl", "Transition option:", {"One by one", "All at once", "Random", "Chunks"}, 10, 410},
    {"NumControl", "Transition value:", {}, 10, 435},
    {"NumControl", "Starting frame:   ", {}, 190, 435},
    {"NumControl", "Ending frame:    ", {}, 370, 435},
    {"ChoiceControl", "Transform Balancing mode:", {"ON", "OFF"}, 10, 510},
    {"ChoiceControl", "Distribution mode:", {"Linear", "Variation", "Random"}, 270, 510},
    {"ChoiceControl", "Hierarchy mode:", {"None", "Basic", "Motion", "Random"}, 10, 560},
    {"FVecControl", "Start Coord (X,Y,Z):  ", {}, 10, 585},
    {"FVecControl", "End Coord (X,Y,Z):    ", {}, 350, 585},
    {"FVecControl", "Start Scaling (X,Y,Z):", {}, 10, 635},
    {"FVecControl", "End Scaling (X,Y,Z):  ", {}, 350, 635},
    {"FVecControl", "Start Orient (H,P,B): ", {}, 10, 685},
    {"FVecControl", "End Orient (H,P,B):   ", {}, 350, 685},
    {"FVecControl", "Start Velocity (T,C,B):", {}, 10, 735},
    {"FVecControl", "End Velocity (T,C,B): ", {}, 350, 735},
    {"ChoiceControl", "Linear Velocity:", {"OFF", "ON"}, 10, 785},
    {"TextControl", "Randomize :", {}, 10, 810},
    {"BoolControl", "Scaling:", {}, 110, 807},
    {"BoolControl", "Orientation:", {}, 210, 807},
    {"BoolControl", "Position:", {}, 320, 807},
    {"BoolControl", "Velocity:", {}, 410, 807},
    {"BoolControl", "Morphing:", {}, 500, 807},
    {"TextControl", "Seeds :", {}, 10, 960},
    {"NumControl", "", {}, 110, 957},
    {"NumControl", "", {}, 210, 957},
    {"NumControl", "", {}, 320, 957},
    {"NumControl", "", {}, 410, 957},
    {"NumControl", "", {}, 500, 957},
    {"ChoiceControl", "Filter Coordinates :", {"X", "Y", "Z", "None"}, 10, 1110},
    {"ChoiceControl", "Filtering Direction :", {"Negative", "Positive"}, 310, 1110},
};

// The whole session is scripted before activate(), which runs it to the end. The handler for the
// settings title only keeps the panel's address, and all checks happen afterwards.
TEST_F(PanelTest, ConfigurePanelHoldsTheControlsInOrderAndPlace) {
    gPro.projectLoaded = 1;
    setName(gPro.projectName, "scene");
    // Still readable after activate() returns: the fake host keeps a panel's record once the
    // plug-in has destroyed it, which is what lets the end of the test look at the destroyed flag.
    Panel *shown = nullptr;
    fake::mainAction(ACTION_CONFIGURE);
    fake::expect("Quendal3DPro Settings for scene", [&](Panel &p) { shown = &p; });
    fake::mainAction(ACTION_DONE);
    EXPECT_EQ(fake::activate(), 0);
    ASSERT_NE(shown, nullptr);
    // Must be an assertion that stops the test, because the loop below indexes the controls by the
    // size of kLayout.
    ASSERT_EQ(shown->controls.size(), kLayout.size());
    for (size_t n = 0; n < kLayout.size(); ++n) {
        const FakeControl &c = *shown->controls[n];
        const Expected &e = kLayout[n];
        // Names the control by its 1-based number, as the toolkit and the other tests count it.
        SCOPED_TRACE("control #" + std::to_string(n + 1));
        EXPECT_EQ(c.typeName, e.type);
        EXPECT_EQ(c.label, e.label);
        EXPECT_EQ(c.items, e.items);
        EXPECT_EQ(c.x, e.x);
        EXPECT_EQ(c.y, e.y);
        if (c.code == QDL_TYPE_TEXT) {
            EXPECT_EQ(c.width, 25);
        }
    }
    EXPECT_TRUE(shown->destroyed);
    EXPECT_TRUE(fake::host().unexpected.empty());
}

// Groups move only once their last member is added; #39 is read before #40 is added.
TEST_F(PanelTest, GroupsMoveAfterTheirLastMemberIsAdded) {
    // The fixture has already run the first-time build. Clearing the flag makes the next
    // activation build the settings panel again, this time with its calls in the log.
    gPro.initialised = 0;
    fake::mainAction(ACTION_DONE);
    fake::activate();
    const auto &calls = fake::host().calls;
    // Finds the first matching call; a negative attribute matches every attribute. The first match
    // matters because the main panel, built after the settings panel, also has controls #1 and #2.
    auto position = [&](const std::string &what, int control, int attribute) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].what == what && calls[i].control == control &&
                (attribute < 0 || calls[i].attribute == attribute))
                return (int)i;
        return -1;
    };
    // The label alone is ambiguous, since #9, #10, #12 and #13 all carry a single blank, so the
    // control number is matched as well.
    auto added = [&](int n) { return position("addControl:" + std::string(kLayout[n - 1].label), n, -1); };
    // Setting x marks the move; the end of this test checks that y is set in the very next call.
    auto moved = [&](int n) { return position("set", n, QDL_CONTROL_X); };
    // Each pair is the first and last member of a group. For {9, 10}, #9 may move only after #10
    // has been added, and #10 has to move before #11 is added.
    for (auto [group, last] : std::vector<std::pair<int, int>>{{9, 10}, {12, 13}, {19, 20}, {34, 38}, {40, 44}}) {
        EXPECT_GT(moved(group), added(last)) << group;
        EXPECT_LT(moved(last), added(last + 1)) << group;
    }
    // Controls #2 and #7 move on their own, so they are placed before the next control is added.
    EXPECT_LT(moved(2), added(3));
    EXPECT_LT(moved(7), added(8));
    // The y of #39 is the natural 960 from which the seed row's 957 follows, so it has to be read
    // after #39 exists and before the row is added.
    int read39 = position("get", 39, QDL_CONTROL_Y);
    EXPECT_GT(read39, added(39));
    EXPECT_LT(read39, added(40));
    // Each move reads the anchor's y, then its x, and sets x, then y.
    for (auto [control, anchor] : std::vector<std::pair<int, int>>{{2, 1}, {7, 6}, {25, 24}}) {
        // Index of the call that sets x. The two reads lie at at - 2 and at - 1, and the set of y
        // at at + 1.
        int at = moved(control);
        // The search answers -1 when nothing matched, and at - 2 has to be a valid index.
        ASSERT_GE(at, 2) << control;
        // Joins the call's kind and control number, so one comparison checks both, for example
        // "get1".
        EXPECT_EQ(calls[at - 2].what + std::to_string(calls[at - 2].control), "get" + std::to_string(anchor));
        EXPECT_EQ(calls[at - 2].attribute, QDL_CONTROL_Y) << control;
        EXPECT_EQ(calls[at - 1].control, anchor) << control;
        EXPECT_EQ(calls[at - 1].attribute, QDL_CONTROL_X) << control;
        EXPECT_EQ(position("set", control, QDL_CONTROL_Y), at + 1) << control;
    }
}

// The value exchanges of one showing of the settings panel, from its creation to its
// destruction: "set n" / "get n" for control #n, and "open".
std::vector<std::string> settingsExchanges() {
    // Only the first settings panel in the log is reported, because the scan stops at its
    // destruction. A test that wants a later showing has to call fake::reset() before it.
    std::vector<std::string> out;
    bool inside = false;
    for (const fake::Call &c : fake::host().calls) {
        // rfind with position 0 is a prefix test, so the panel is found whatever project name ends
        // its title.
        if (c.what.rfind("createPanel:Quendal3DPro Settings for ", 0) == 0) inside = true;
        if (!inside) continue;
        // Ends the scan before the main panel's own exchanges can be mistaken for those of the
        // settings panel.
        if (c.what.rfind("destroy:", 0) == 0) break;
        // Reads and writes of x, y and other attributes are layout work and would drown the value
        // exchanges.
        if ((c.what == "set" || c.what == "get") && c.attribute == QDL_CONTROL_VALUE)
            out.push_back(c.what + " " + std::to_string(c.control));
        if (c.what.rfind("open:", 0) == 0) out.push_back("open");
    }
    return out;
}

// The value controls in slot order (slots 9, 11, 13 to 26, 29 to 47 and 50), and the file
// fields in the order Target, Object, Scene, Motion, Morph Obj., Morph Env.
const std::vector<int> kValueControlsBySlot = {16, 17, 19, 20, 18, 21, 34, 35, 36, 37, 38, 40,
                                               41, 42, 43, 44, 6,  7,  9,  10, 12, 13, 15, 45,
                                               46, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 22};
// This order is not the panel's order: Target is #3 but comes first. The 6 files and the 36 value
// controls above make 42; the remaining four of the 46 controls are the plain texts #8, #11, #33
// and #39, which exchange no value.
const std::vector<int> kFileControls = {3, 1, 2, 14, 4, 5};

// Produces entries in the same "set 16" form as settingsExchanges(), so the two lists can be
// compared directly.
std::vector<std::string> exchanges(const std::string &what, const std::vector<int> &controls) {
    std::vector<std::string> out;
    for (int n : controls) out.push_back(what + " " + std::to_string(n));
    return out;
}

// Compares complete ordered lists, so an extra, missing or swapped exchange fails, and so does an
// "open" where none is expected.
TEST_F(PanelTest, ValuesGoInSlotBySlotThenTheFilesAndComeBackFilesFirst) {
    // First time: no slot has a record yet, so only the files are filled; the panel is never
    // opened and only the value slots are read back.
    resetProState();
    // Drops what the host has recorded so far, so that the build below is the first settings panel
    // in the log.
    fake::reset();
    fake::mainAction(ACTION_DONE);
    fake::activate();
    std::vector<std::string> expected = exchanges("set", kFileControls);
    for (auto &e : exchanges("get", kValueControlsBySlot)) expected.push_back(e);
    EXPECT_EQ(settingsExchanges(), expected);

    // Configure: every value slot, then the files; after the showing the files, then the slots.
    fake::reset();
    // Configure does nothing while no project is loaded, so the flag is set directly instead of
    // going through Load.
    gPro.projectLoaded = 1;
    fake::mainAction(ACTION_CONFIGURE);
    // The empty handler accepts the showing without editing a field, so the exchanges are purely
    // the plug-in's own.
    fake::expect(settingsTitle(), [](Panel &) {});
    fake::mainAction(ACTION_DONE);
    fake::activate();
    expected = exchanges("set", kValueControlsBySlot);
    for (auto &e : exchanges("set", kFileControls)) expected.push_back(e);
    expected.push_back("open");
    for (auto &e : exchanges("get", kFileControls)) expected.push_back(e);
    for (auto &e : exchanges("get", kValueControlsBySlot)) expected.push_back(e);
    EXPECT_EQ(settingsExchanges(), expected);
}

// Repeats the fixture's first activation with the log kept, to check both the records it leaves
// and the panel it used for them.
TEST_F(PanelTest, FirstActivationBuildsTheSettingsUnseen) {
    resetProState();
    fake::reset();
    fake::mainAction(ACTION_DONE);
    fake::activate();
    int values = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // A kind below kKindNone marks a slot fed by a value control. Such a slot must own a
        // record, and every other slot must stay null, so kind and pointer always have to agree.
        if (gPro.settingKinds[slot] < kKindNone) {
            ++values;
            // Stops the test here because the next lines read through the pointer.
            ASSERT_NE(gPro.settingValues[slot], nullptr) << slot;
            EXPECT_EQ(gPro.settingValues[slot]->type, gPro.settingKinds[slot]);
            // Both the integer and the first vector element must be zero, whichever of the two the
            // slot's kind uses.
            EXPECT_EQ(gPro.settingValues[slot]->integer, 0);
            EXPECT_EQ(gPro.settingValues[slot]->vec[0], 0.0);
        } else {
            EXPECT_EQ(gPro.settingValues[slot], nullptr) << slot;
            EXPECT_EQ(gPro.settingKinds[slot], kKindNone) << slot;
        }
    }
    // Equals the number of entries in kValueControlsBySlot, so a value control added to the panel
    // changes this count, that list and kLayout together.
    EXPECT_EQ(values, 36);
    EXPECT_EQ(gPro.settingKinds[SLOT_RANDOMIZE_MORPHING], QDL_TYPE_BOOLEAN);
    EXPECT_EQ(gPro.settingKinds[SLOT_START_COORD], QDL_TYPE_VECTOR);
    EXPECT_EQ(gPro.settingKinds[SLOT_MORPH_PERCENT_MIN], QDL_TYPE_FLOAT);
    // The title is given without a project name; its beginning is enough for the lookup.
    Panel *hidden = fake::host().lastPanel("Quendal3DPro Settings for ");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->opened, 0);
    EXPECT_TRUE(hidden->destroyed);
    // The hidden pass leaves the motion file name empty, so the flag must not be set.
    EXPECT_EQ(gPro.motionFileGiven, 0);
    // The main panel was built after it, and the hidden panel is never shown again.
    EXPECT_EQ(fake::host().panelsMade.size(), 2u);
}

struct CentreCase {
    int32_t width, height;
};
class Centring : public PanelTest, public ::testing::WithParamInterface<CentreCase> {};

// Truncation shows when a panel is larger than the display: a difference of -5 gives -2, where
// rounding down would give -3. The position is computed from the natural height and the trim comes
// on top, so a settings panel 1200 high on a 1200 display sits at y 0 with height 1100.
TEST_P(Centring, BothPanelsAreCentredTruncatingTowardZeroAndSettingsLoseHundredPixels) {
    fake::host().displayWidth = GetParam().width;
    fake::host().displayHeight = GetParam().height;
    gPro.projectLoaded = 1;
    fake::mainAction(ACTION_CONFIGURE);
    fake::expect(settingsTitle(), [](Panel &) {});
    fake::mainAction(ACTION_DONE);
    fake::activate();
    for (const std::string &title : {std::string(kMain), settingsTitle()}) {
        Panel *p = fake::host().lastPanel(title);
        ASSERT_NE(p, nullptr);
        int32_t natural = p->naturalHeight();
        EXPECT_EQ(p->x, (GetParam().width - p->naturalWidth()) / 2) << title;
        EXPECT_EQ(p->y, (GetParam().height - natural) / 2) << title;
        // The main panel must keep the -1 the fake reports for it; only the settings panel is
        // given a height.
        EXPECT_EQ(p->height, title == kMain ? -1 : natural - 100) << title;
    }
}

// The second display has odd sizes and is small, so halves that do not divide evenly are covered
// beside the plain case.
INSTANTIATE_TEST_SUITE_P(Displays, Centring,
                         ::testing::Values(CentreCase{1600, 1200}, CentreCase{501, 333}));

// Checks the round trip: settings placed directly in the state appear in the controls, edits come
// back, and fields nobody touched keep their values.
TEST_F(PanelTest, ConfigureShowsTheSettingsAndTakesTheEditsBack) {
    gPro.projectLoaded = 1;
    setName(gPro.projectName, "scene");
    setName(gPro.motionFileName, "walk.mot");
    setName(gPro.targetFileName, "t");
    setInt(SLOT_END_FRAME, 90);
    setVec(SLOT_END_COORD, 1, 2, 3);
    gPro.settingValues[SLOT_PLACEMENT]->type = 0;  // the panel writes the kind back in
    fake::mainAction(ACTION_CONFIGURE);
    fake::expect("Quendal3DPro Settings for scene", [](Panel &p) {
        EXPECT_EQ(p.byLabel("Ending frame:    ").value.integer, 90);
        // Looks at z, the last element, so a vector copied only in part would fail.
        EXPECT_EQ(p.byLabel("End Coord (X,Y,Z):    ").value.vec[2], 3);
        EXPECT_EQ(p.byLabel("Motion File:").text, "walk.mot");
        EXPECT_EQ(p.byLabel("Target File:").text, "t");
        fake::setInteger(p.byLabel("Starting frame:   "), 15);
        fake::setInteger(p.byLabel("Placement option:"), PLACEMENT_RANDOM);
        // Control #10 is the Max percentage field. It is addressed by number because its label, a
        // single blank, is shared with three other controls.
        fake::setFloat(p.at(10), 0.75);
        // The seeds #40 to #44 stand under the check boxes #34 to #38 in the same columns, so #42
        // belongs to Position, #36.
        fake::setInteger(p.at(42), 99);  // Position seed
        fake::setInteger(p.byLabel("Morphing:"), 1);
        fake::setText(p.byLabel("Motion File:"), "");
        fake::setText(p.byLabel("Scene File:"), "out.lws");
    });
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_EQ(settingInteger(SLOT_START_FRAME), 15);
    EXPECT_EQ(settingInteger(SLOT_END_FRAME), 90);
    EXPECT_EQ(settingInteger(SLOT_PLACEMENT), PLACEMENT_RANDOM);
    // The type was zeroed before the showing, so this value can only have come from reading the
    // panel back.
    EXPECT_EQ(gPro.settingValues[SLOT_PLACEMENT]->type, QDL_TYPE_CHOICE);
    EXPECT_EQ(settingFloat(SLOT_MORPH_PERCENT_MAX), 0.75);
    EXPECT_EQ(settingInteger(SLOT_SEED_POSITION), 99);
    EXPECT_EQ(settingInteger(SLOT_RANDOMIZE_MORPHING), 1);
    EXPECT_STREQ(gPro.motionFileName, "");
    // The flag follows the field as it was left on closing, not the name "walk.mot" that was set
    // before.
    EXPECT_EQ(gPro.motionFileGiven, 0);
    EXPECT_STREQ(gPro.sceneFileName, "out.lws");
    EXPECT_STREQ(gPro.targetFileName, "t");
}

// Counterpart of the emptied field in the test above: text in Motion File turns the flag from 0 to
// 1.
TEST_F(PanelTest, ClosingConfigureWithAMotionFileSetsTheFlag) {
    gPro.projectLoaded = 1;
    fake::mainAction(ACTION_CONFIGURE);
    fake::expect(settingsTitle(), [](Panel &p) { fake::setText(p.byLabel("Motion File:"), "m.mot"); });
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_EQ(gPro.motionFileGiven, 1);
}

// Load cuts the typed name at its first ".qdl" and derives the scene and object names.
struct LoadCase {
    // The text typed into Project File and the name that has to remain after the cut.
    const char *typed, *project;
};
class LoadNames : public PanelTest, public ::testing::WithParamInterface<LoadCase> {};

// The first showing of the main panel loads and the second reads the field back, which proves that
// the cut name is also written into the control. "a.qdl.b" becomes "a", so the file opened is
// a.qdl.
TEST_P(LoadNames, CutAtTheFirstQdl) {
    const LoadCase &c = GetParam();
    // Written under the cut name; a Load that used the typed text unchanged would not find it for
    // the first two cases.
    qt::writeFile(std::string(c.project) + ".qdl", projectHead({{1, 1, 1}}, c.project));
    std::string shownNext;
    fake::mainAction(ACTION_LOAD, c.typed);
    fake::expect(kMain, [&](Panel &p) {
        shownNext = p.byLabel("Project File:").text;
        // The action control is the one with the empty label, so this is how a handler picks the
        // action itself.
        fake::setInteger(p.byLabel(""), ACTION_DONE);
    });
    fake::activate();
    EXPECT_EQ(gPro.projectLoaded, 1);
    EXPECT_STREQ(gPro.projectName, c.project);
    EXPECT_EQ(std::string(gPro.sceneFileName), std::string(c.project) + ".lws");
    EXPECT_EQ(std::string(gPro.objectFileName), std::string(c.project) + ".lwo");
    EXPECT_EQ(shownNext, c.project);
}

// Covers the ending at the end of the name, in the middle with text after it, and absent.
INSTANTIATE_TEST_SUITE_P(Names, LoadNames,
                         ::testing::Values(LoadCase{"proj.qdl", "proj"}, LoadCase{"a.qdl.b", "a"},
                                           LoadCase{"proj", "proj"}));

// An empty field is refused before any name is derived, so the earlier scene and object names
// survive. Compare the failed Load of a real name below, which replaces them.
TEST_F(PanelTest, LoadWithAnEmptyFieldTouchesNothing) {
    setName(gPro.sceneFileName, "keep.lws");
    setName(gPro.objectFileName, "keep.lwo");
    fake::mainAction(ACTION_LOAD, "");
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_EQ(gPro.projectLoaded, 0);
    EXPECT_STREQ(gPro.sceneFileName, "keep.lws");
    EXPECT_STREQ(gPro.objectFileName, "keep.lwo");
    EXPECT_EQ(infos(), (std::vector<std::string>{"Invalid Quendal3DPro Project file!"}));
}

// Loads "p" first so that the failure has something to take away. The scene and object names are
// derived even though the file cannot be read, and the loaded flag falls back to 0, which shuts
// out Save, Configure and Produce.
TEST_F(PanelTest, FailedLoadOfANameHasDerivedTheNamesAndClosesTheGate) {
    qt::writeFile("p.qdl", projectHead({{1, 1, 1}}, "p"));
    fake::mainAction(ACTION_LOAD, "p");
    fake::mainAction(ACTION_LOAD, "missing");
    fake::mainAction(ACTION_SAVE);
    fake::mainAction(ACTION_CONFIGURE);
    fake::mainAction(ACTION_PRODUCE);
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_EQ(gPro.projectLoaded, 0);
    EXPECT_STREQ(gPro.sceneFileName, "missing.lws");
    EXPECT_STREQ(gPro.objectFileName, "missing.lwo");
    // Save, Configure and Produce did nothing and said nothing.
    EXPECT_EQ(infos(), (std::vector<std::string>{"Project has been loaded (1 Coordinates Sets)!",
                                                 "Invalid Quendal3DPro Project file!"}));
    // Save would have created this file had it not been shut out.
    EXPECT_FALSE(qt::fileExists("missing.qdl"));
    EXPECT_TRUE(fake::host().unexpected.empty());
}

// Load turns "x.qdl" into "x", but Save appends its ending to whatever the field holds, so the
// same text gives x.qdl.qdl and the project is renamed to "x.qdl".
TEST_F(PanelTest, SaveUsesTheFieldUncut) {
    qt::writeFile("x.qdl", projectHead({{1, 1, 1}}, "x"));
    fake::mainAction(ACTION_LOAD, "x.qdl");
    fake::mainAction(ACTION_SAVE, "x.qdl");
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_TRUE(qt::fileExists("x.qdl.qdl"));
    EXPECT_STREQ(gPro.projectName, "x.qdl");
    // The file that was loaded keeps its exact bytes, because the save went to another name.
    EXPECT_EQ(qt::readFile("x.qdl"), projectHead({{1, 1, 1}}, "x"));
}

TEST_F(PanelTest, SaveWithAnEmptyFieldWritesNothingAndKeepsTheName) {
    qt::writeFile("x.qdl", projectHead({{1, 1, 1}}, "x"));
    fake::mainAction(ACTION_LOAD, "x");
    fake::mainAction(ACTION_SAVE, "");
    fake::mainAction(ACTION_DONE);
    fake::activate();
    // This is the name an empty field would produce if the ending were simply appended.
    EXPECT_FALSE(qt::fileExists(".qdl"));
    EXPECT_STREQ(gPro.projectName, "x");
    EXPECT_EQ(qt::readFile("x.qdl"), projectHead({{1, 1, 1}}, "x"));
    EXPECT_EQ(infos(), (std::vector<std::string>{"Project has been loaded (1 Coordinates Sets)!",
                                                 "No Project file name given!"}));
}

// Runs Load and Produce in one activation; the scene name comes from Load's derivation, not from
// the Configure panel.
TEST_F(PanelTest, ProduceAsksLayoutToLoadTheSceneWritten) {
    qt::writeFile("p.qdl", projectHead({{1, 1, 1}}, "p"));
    // The fixture leaves every value slot at zero, so a test that produces frames sets an end
    // frame first.
    setInt(SLOT_END_FRAME, 60);
    fake::mainAction(ACTION_LOAD, "p");
    fake::mainAction(ACTION_PRODUCE);
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_TRUE(qt::fileExists("p.lws"));
    // One load is recorded, as two names joined by a bar, and both have to be the derived p.lws.
    EXPECT_EQ(fake::host().scenesLoaded, (std::vector<std::string>{"p.lws|p.lws"}));
}

// Load fills in p.lws, and Configure then clears it. Produce has to go by the cleared field and
// report it instead of deriving the name again.
TEST_F(PanelTest, EmptiedSceneFileMeansNoSceneIsLoaded) {
    qt::writeFile("p.qdl", projectHead({{1, 1, 1}}, "p"));
    setInt(SLOT_END_FRAME, 60);
    fake::mainAction(ACTION_LOAD, "p");
    fake::mainAction(ACTION_CONFIGURE);
    // The title is spelled out because the project is called "p" only once Load has run inside
    // activate(), while this line runs before it.
    fake::expect("Quendal3DPro Settings for p", [](Panel &p) { fake::setText(p.byLabel("Scene File:"), ""); });
    fake::mainAction(ACTION_PRODUCE);
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_TRUE(fake::host().scenesLoaded.empty());
    // The load message comes earlier in the list, so only the last entry is compared.
    EXPECT_EQ(infos().back(), "No Scene file name given!");
}

// State outlives an activation: the second one shows the project name again and can save without a
// new Load.
TEST_F(PanelTest, SecondActivationKeepsTheProject) {
    qt::writeFile("p.qdl", projectHead({{1, 1, 1}}, "p"));
    fake::mainAction(ACTION_LOAD, "p");
    fake::mainAction(ACTION_DONE);
    EXPECT_EQ(fake::activate(), 0);
    // Taken between the activations, so the count below covers the second one alone.
    size_t panels = fake::host().panelsMade.size();
    fake::expect(kMain, [](Panel &p) {
        EXPECT_EQ(p.byLabel("Project File:").text, "p");
        fake::setInteger(p.byLabel(""), ACTION_SAVE);
    });
    fake::mainAction(ACTION_DONE);
    EXPECT_EQ(fake::activate(), 0);
    EXPECT_EQ(fake::host().panelsMade.size(), panels + 1);  // no second first-time build
    EXPECT_EQ(infos().back(), "Project has been saved!");
}

TEST_F(PanelTest, MainPanelHasTheFieldAndTheActions) {
    fake::mainAction(ACTION_DONE);
    fake::activate();
    Panel *p = fake::host().lastPanel(kMain);
    // Guards the calls of at(1) and at(2) below.
    ASSERT_EQ(p->controls.size(), 2u);
    EXPECT_EQ(p->at(1).typeName, "FileControl");
    EXPECT_EQ(p->at(1).label, "Project File:");
    EXPECT_EQ(p->at(1).width, 25);
    EXPECT_EQ(p->at(2).typeName, "ChoiceControl");
    EXPECT_EQ(p->at(2).items, (std::vector<std::string>{"Load", "Save", "Configure", "Produce", "DONE"}));
    // One showing is one open and one close; the destruction comes once, when the loop ends.
    EXPECT_EQ(p->opened, 1);
    EXPECT_EQ(p->closed, 1);
    EXPECT_TRUE(p->destroyed);
}

// The value 17 matches no action. The same panel object is opened a second time, so the loop
// reuses its panel and does not build a new one.
TEST_F(PanelTest, UnknownActionsReopenThePanel) {
    fake::expect(kMain, [](Panel &p) { fake::setInteger(p.byLabel(""), 17); });
    fake::mainAction(ACTION_DONE);
    fake::activate();
    EXPECT_EQ(fake::host().lastPanel(kMain)->opened, 2);
}

// The state is reset so that the first-time build runs as well; with the fixture's state only the
// activation itself would report. No action is scripted because no main panel can be shown.
TEST_F(PanelTest, WithoutPanelServicesBothStepsReportAndNothingIsBuilt) {
    resetProState();
    fake::reset();
    fake::host().offerPanels = false;
    EXPECT_EQ(fake::activate(), 0);
    // Once from the hidden first-time build, once from the activation itself.
    ASSERT_EQ(fake::host().log.size(), 2u);
    for (auto &m : fake::host().log) {
        EXPECT_EQ(m.kind, "error");
        EXPECT_EQ(m.text, "Cannot access LightWave Panel Services Plug-in");
        EXPECT_EQ(m.second, "to create interface!");
    }
    // A build that fails must leave no partial records behind, so every slot is still as the reset
    // left it.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(gPro.settingValues[slot], nullptr);
        EXPECT_EQ(gPro.settingKinds[slot], kKindNone);
    }
}

// Messages are optional, unlike panels: Load and Produce run to the end, and the scene file is the
// evidence, since nothing can be logged.
TEST_F(PanelTest, WithoutMessagesEverythingElseProceeds) {
    fake::host().offerMessages = false;
    qt::writeFile("p.qdl", projectHead({{1, 1, 1}}, "p"));
    setInt(SLOT_END_FRAME, 60);
    fake::mainAction(ACTION_LOAD, "p");
    fake::mainAction(ACTION_PRODUCE);
    fake::mainAction(ACTION_DONE);
    EXPECT_EQ(fake::activate(), 0);
    EXPECT_TRUE(qt::fileExists("p.lws"));
    EXPECT_TRUE(fake::host().log.empty());
}

// The first half refuses the main panel itself, the second half refuses a control in the middle of
// the settings panel.
TEST_F(PanelTest, RefusedPanelOrControlIsReportedWithoutACrash) {
    fake::host().failCreateTitle = kMain;
    EXPECT_EQ(fake::activate(), 0);
    EXPECT_EQ(fake::host().log.back().second, "to create interface!");

    // Lifts the refusal of the main panel, which the second half needs in order to reach
    // Configure.
    fake::reset();
    gPro.projectLoaded = 1;
    // The count runs across the whole activation, and the main panel adds its 2 controls first, so
    // the 22nd addition is #20 of the settings panel. The first-time build adds none here because
    // the fixture has already run it.
    fake::host().failAddControl = 2 + 20;  // the 20th control of the settings panel
    fake::mainAction(ACTION_CONFIGURE);
    fake::mainAction(ACTION_DONE);
    EXPECT_EQ(fake::activate(), 0);
    EXPECT_EQ(fake::host().log.back().text, "Cannot create the Quendal3DPro settings panel!");
    // These pointers refer to controls of a panel that is gone, so all of them have to be cleared,
    // including those added before the refusal.
    for (auto *c : gPro.settingControls) EXPECT_EQ(c, nullptr);
    // A panel built only in part is still destroyed.
    EXPECT_TRUE(fake::host().lastPanel(settingsTitle())->destroyed);
}

// Tests the built module from outside, as a host would load it, and so needs neither the fixture
// nor the fake host.
TEST(ModuleDescriptor, NamesOneLayoutGenericServer) {
    // RTLD_NOW resolves all functions at once, so an unresolved one fails here and not at a later
    // call. RTLD_LOCAL keeps the module's symbols from serving other libraries.
    void *lib = dlopen(qt::bin("qndlpro.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto *d = (const ModuleDescriptor *)dlsym(lib, "_mod_descrip");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sync, 0x04121994u);
    EXPECT_EQ(d->moduleFormat, 2u);
    EXPECT_EQ(d->machine, 0x300u);
    EXPECT_EQ(d->startup(), 4);
    EXPECT_STREQ(d->servers[0].className, "LayoutGeneric");
    EXPECT_STREQ(d->servers[0].serverName, "Quendal3DPro");
    EXPECT_NE(d->servers[0].activate, nullptr);
    // An entry with null pointers ends the server list, so a new server has to go before it.
    EXPECT_EQ(d->servers[1].className, nullptr);
    EXPECT_EQ(d->servers[1].activate, nullptr);
    EXPECT_EQ(dlsym(lib, "layoutActivate"), nullptr);  // nothing else is exported
    // Has to come before dlclose, because the descriptor and the function it points to lie inside
    // the library.
    d->shutdown();
    dlclose(lib);
}

}  // namespace
}  // namespace pt
