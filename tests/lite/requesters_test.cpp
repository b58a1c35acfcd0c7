// The settings dialogue: requester titles and controls, the Continue/Completed hub, cancelling,
// Load and Browse, the project name, and the two construction failures.
#include "lite/requesters.h"

#include <fstream>

#include "projectfile/format.h"
#include "tests/lite/lite_fixture.h"
#include "tests/support/test_support.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

// Fixture for driving the dialogue through a scripted host. Tests queue answers and cancellations
// by requester title, run activate() and then inspect host.showings, the list of requesters in the
// order they appeared. The template is a single point, so a run that gets past the dialogue has no
// polygons to work with.
class Requesters : public LiteTest {
protected:
    void SetUp() override {
        LiteTest::SetUp();
        host.addPoint(0, 0, 0);
    }
    // Labels and types of a showing's controls, in add order ("" label for blank lines).
    static std::vector<std::pair<std::string, int>> layout(const fake::Showing &s) {
        // Reduces a showing to label and type, so that a whole requester can be compared with one
        // literal and a missing, extra or reordered control shows up as a difference.
        std::vector<std::pair<std::string, int>> out;
        for (const auto &c : s.controls) out.push_back({c.label, c.type});
        return out;
    }
};

using Layout = std::vector<std::pair<std::string, int>>;
// Short names that keep the expected control tables below readable, one letter per control type.
const int T = QDL_TYPE_TEXTLINES, C = QDL_TYPE_CHOICE, I = QDL_TYPE_INTEGER, F = QDL_TYPE_FLOAT,
          V = QDL_TYPE_VECTOR;

// Nothing is scripted here, and the run ends after this one showing. The positions checked are
// used by the other tests: 2 is the project name, 3 the file action and 5 the Continue/Completed
// choice.
TEST_F(Requesters, MainRequesterControlsItemsAndDefaultName) {
    activate();
    ASSERT_EQ(host.showings.size(), 1u);
    const fake::Showing &s = host.showings[0];
    EXPECT_EQ(s.title, "QuendalLite/Pro");
    // Two choices have no visible label: the file action is "" and the Continue/Completed choice
    // is a single space. That difference lets a script address them separately, as in {"", "Load"}
    // and {" ", "Completed"}.
    EXPECT_EQ(layout(s), (Layout{{"", T}, {"Settings:", C}, {"Project filename:", QDL_TYPE_TEXT},
                                 {"", C}, {"", T}, {" ", C}, {"", T}}));
    EXPECT_EQ(s.controls[1].items, (Strings{"Global", "Scaling", "Rotation", "Offset", "Bending",
                                            "Twisting", "Tapering", "Jitter"}));
    EXPECT_EQ(s.controls[2].width, 48);
    EXPECT_EQ(s.controls[2].text, "c:\\default_project");
    EXPECT_EQ(s.controls[3].items, (Strings{"New", "Load", "Save", "Browse"}));
    EXPECT_EQ(s.controls[5].items, (Strings{"Continue", "Completed"}));
    EXPECT_TRUE(s.controls[0].items.empty());
}

// One row per entry of the "Settings:" choice: the item to pick, the title it must open and its
// controls in order. Bending, Twisting and Tapering open under the same title as Offset, so for
// them the control list is what tells the groups apart.
struct GroupCase {
    const char *group;
    const char *title;
    Layout controls;
};

class GroupRequesters : public Requesters, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupRequesters, TitleAndControlsInOrder) {
    const GroupCase &g = GetParam();
    // Picking a group is not enough to open it: the Continue/Completed choice must stand at
    // Continue when the main requester is accepted.
    host.answer(kMain, {{"Settings:", g.group}, {" ", "Continue"}});
    host.cancel(g.title);
    activate();
    // Checked before use because a group that never opened leaves no showing to look at, and the
    // lines after it dereference the pointer.
    const fake::Showing *s = host.lastShowing(g.title);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(layout(*s), g.controls);
    // Cancelling brings the main requester back.
    EXPECT_EQ(host.showings.back().title, kMain);
}

const Layout kDistance = {{"Vary With Distance Along:", C}, {"Min. Value Distance:", F},
                          {"Max. Value Distance:", F}, {"% Variation:", F}, {"", T}};
// Appends the blank line and the five distance controls that the seven groups other than Global
// end with. The head comes by value, so the caller's list is not altered. For Scaling, a head of
// six puts the blank line at index 6, "Vary With Distance Along:" at 7 and "% Variation:" at 10.
Layout withDistance(Layout head) {
    head.push_back({"", T});
    head.insert(head.end(), kDistance.begin(), kDistance.end());
    return head;
}

// Seven rows go through withDistance; Global is spelled out in full because it has no distance
// controls. The group name also becomes the test's name, so it must be unique and made of
// characters that are valid there.
INSTANTIATE_TEST_SUITE_P(
    AllGroups, GroupRequesters,
    ::testing::Values(
        GroupCase{"Global", "QuendalLite/Pro Global Settings",
                  {{"", T}, {"Number Of Copies:", I}, {"Locations:", C},
                   {"Align To Surface (Polygons only):", C},
                   {"Angle Dependent Distribution (Polygons only):", C},
                   {"Angle Dependent Limit Angle:", F}, {"", T}, {"Triple Polygons:", C},
                   {"Random Seed:", I}, {"Avoid random seed regeneration:", C}, {"", T},
                   {"Create Surfacing Template:", C}, {"", T},
                   {"Density Weight Map (Polygons only):", QDL_TYPE_TEXT},
                   {"Minimum Distance (Polygons only):", F}, {"", T}}},
        GroupCase{"Scaling", "QuendalLite/Pro Scaling Settings",
                  withDistance({{"", T}, {"Scale:", C}, {"Scale Uniformly (uses X value):", C},
                                {"Scale Min. Factor:", V}, {"Scale Max. Factor:", V},
                                {"Scale Center:", V}})},
        GroupCase{"Rotation", "QuendalLite/Pro Rotation Settings",
                  withDistance({{"", T}, {"Rotate:", C}, {"Rotate Min. Angles (X, Y, Z):", V},
                                {"Rotate Max. Angles (X, Y, Z):", V}, {"Rotation Center:", V}})},
        GroupCase{"Offset", "QuendalLite/Pro Offset Settings",
                  withDistance({{"", T}, {"Offset:", C}, {"Offset Min. Factor:", V},
                                {"Offset Max. Factor:", V}})},
        GroupCase{"Bending", "QuendalLite/Pro Offset Settings",
                  withDistance({{"", T}, {"Bend:", C}, {"Bend Axis:", C}, {"Bend Start Dist.:", F},
                                {"Bend End Dist.:", F}, {"Bend Min. Angle:", F},
                                {"Bend Max. Angle:", F}, {"Bend Direction:", F},
                                {"Bend Center:", V}})},
        GroupCase{"Twisting", "QuendalLite/Pro Offset Settings",
                  withDistance({{"", T}, {"Twist:", C}, {"Twist Axis:", C},
                                {"Twist Start Dist.:", F}, {"Twist End Dist.:", F},
                                {"Twist Min. Angle:", F}, {"Twist Max. Angle:", F},
                                {"Twist Center:", V}})},
        GroupCase{"Tapering", "QuendalLite/Pro Offset Settings",
                  withDistance({{"", T}, {"Taper:", C}, {"Taper Axis:", C},
                                {"Taper Start Dist.:", F}, {"Taper End Dist.:", F},
                                {"Taper Min. Factor:", V}, {"Taper Max. Factor:", V},
                                {"Taper Center:", V}})},
        GroupCase{"Jitter", "QuendalLite/Pro Jitter Settings",
                  withDistance({{"", T}, {"Jitter Points:", C}, {"Jitter Min. Radius:", V},
                                {"Jitter Max. Radius:", V}, {"Jitter Type:", C},
                                {"Jitter Center:", V}})}),
    [](const auto &info) { return std::string(info.param.group); });

// The eight requesters by name read the one table "Settings:" reads: each shows its group's
// title and first value control, and gives the host's result of posting it (1 accepted by the
// fake host, 0 cancelled).
TEST_F(Requesters, NamedRequestersShowTheirGroupsRow) {
    // The requesters are called directly here rather than through activate(), so the fixture
    // connects to the host itself first.
    connect();
    struct Named {
        int (*edit)(LookupServiceFunc, CommandSequence *);
        int group;
        const char *title, *firstValue;
    };
    // Four rows share the Offset title, so the title alone cannot show that a function opened the
    // right group; the label of the first value control can.
    const Named named[] = {
        {editGlobalSettings, GROUP_GLOBAL, kGlobal, "Number Of Copies:"},
        {editScalingSettings, GROUP_SCALING, "QuendalLite/Pro Scaling Settings", "Scale:"},
        {editRotationSettings, GROUP_ROTATION, "QuendalLite/Pro Rotation Settings", "Rotate:"},
        {editOffsetSettings, GROUP_OFFSET, "QuendalLite/Pro Offset Settings", "Offset:"},
        {editBendingSettings, GROUP_BENDING, "QuendalLite/Pro Offset Settings", "Bend:"},
        {editTwistingSettings, GROUP_TWISTING, "QuendalLite/Pro Offset Settings", "Twist:"},
        {editTaperingSettings, GROUP_TAPERING, "QuendalLite/Pro Offset Settings", "Taper:"},
        {editJitterSettings, GROUP_JITTER, "QuendalLite/Pro Jitter Settings", "Jitter Points:"},
    };
    for (const Named &n : named) {
        // Starts each row from an empty list, so that the count of two below covers just this row:
        // one showing from the named function and one from editGroupSettings.
        host.showings.clear();
        host.answer(n.title);
        EXPECT_EQ(n.edit(fake::lookupService, &host.commands), 1) << n.title;
        // The second call goes by group number and is cancelled, which checks both the 0 result
        // and that the number leads to the same row as the named function.
        host.cancel(n.title);
        EXPECT_EQ(editGroupSettings(n.group, fake::lookupService), 0) << n.title;
        ASSERT_EQ(host.showings.size(), 2u) << n.title;
        for (const fake::Showing &s : host.showings) {
            EXPECT_EQ(s.title, n.title);
            // Guards the index below: the blank text line is control 0, so the first value control
            // is control 1.
            ASSERT_GE(s.controls.size(), 2u);
            EXPECT_EQ(s.controls[1].label, n.firstValue);
        }
    }
}

// A "Settings:" index outside the table (a value a project or a script may hold) opens none
// and brings the main requester back.
TEST_F(Requesters, AGroupOutsideTheTableOpensNone) {
    connect();
    // One below the table, the first index past its end and one far beyond. The cast gives the
    // list a single element type, which the braces need.
    for (int group : {-1, (int)GROUP_COUNT, 1000}) {
        // The result is 0, the same as for a cancelled requester, so a caller cannot tell the two
        // apart by the return value.
        EXPECT_EQ(editGroupSettings(group, fake::lookupService), 0);
        EXPECT_TRUE(host.showings.empty()) << group;
    }
    // The slots are set directly because no item of the "Settings:" choice has this index. The
    // empty answer then accepts the main requester with the values as they stand.
    setIndex(SLOT_SETTINGS_GROUP, GROUP_COUNT);
    setIndex(SLOT_CONTINUE, MAIN_CONTINUE);
    host.answer(kMain);
    EXPECT_EQ(runMainRequester(fake::lookupService, &host.commands), MAIN_SHOW_AGAIN);
    ASSERT_EQ(host.showings.size(), 1u);
    EXPECT_EQ(host.showings[0].title, kMain);
    EXPECT_TRUE(host.messageLog.empty());
}

// The second and third answers name only the group: Continue was accepted in the first round, and
// the main requester shows it again from its slot. Twisting is the only group opened under the
// Offset title here, so looking that title up finds it.
TEST_F(Requesters, ChoiceItemsOfTheGroups) {
    host.answer(kMain, {{"Settings:", "Global"}, {" ", "Continue"}});
    host.cancel(kGlobal);
    host.answer(kMain, {{"Settings:", "Jitter"}});
    host.cancel("QuendalLite/Pro Jitter Settings");
    host.answer(kMain, {{"Settings:", "Twisting"}});
    host.cancel("QuendalLite/Pro Offset Settings");
    activate();
    const auto *global = host.lastShowing(kGlobal);
    EXPECT_EQ(global->controls[2].items, (Strings{"On Polygons", "Along Edges", "At Every Point"}));
    EXPECT_EQ(global->controls[3].items, (Strings{"No", "Yes"}));
    const auto *jitter = host.lastShowing("QuendalLite/Pro Jitter Settings");
    EXPECT_EQ(jitter->controls[4].items, (Strings{"Gaussian", "Uniform", "Normal", "Radial"}));
    // Index 7 is the first distance control: Jitter has six controls in its head, 0 to 5, and the
    // blank line at 6.
    EXPECT_EQ(jitter->controls[7].items, (Strings{"None", "X", "Y", "Z"}));
    const auto *twist = host.lastShowing("QuendalLite/Pro Offset Settings");
    EXPECT_EQ(twist->controls[2].items, (Strings{"X", "Y", "Z"}));
}

// Two accepted groups in one run, then a second run that only looks. This covers both directions,
// from the controls into the slots and from the slots back into the controls.
TEST_F(Requesters, AcceptedValuesLandInTheirSlotsAndAreShownNextTime) {
    scriptGroup("Scaling", "QuendalLite/Pro Scaling Settings",
                {{"Scale:", "Yes"},
                 {"Scale Min. Factor:", fake::Vec3{1, 2, 3}},
                 {"Vary With Distance Along:", "Z"},
                 {"% Variation:", 12.5}});
    scriptGroup("Global", kGlobal, {{"Locations:", "At Every Point"}});
    activate();
    EXPECT_EQ(gLite.settings[SLOT_SCALE].integer, 1);
    EXPECT_EQ(gLite.settings[SLOT_SCALE_MIN].vec[0], 1.0);
    EXPECT_EQ(gLite.settings[SLOT_SCALE_MIN].vec[1], 2.0);
    EXPECT_EQ(gLite.settings[SLOT_SCALE_MIN].vec[2], 3.0);
    // Choices are stored as the index of the item: None, X, Y, Z makes Z 3, and in the same way
    // "At Every Point" is 2 among the three locations.
    EXPECT_EQ(gLite.settings[SLOT_SCALE_VARY].integer, 3);
    // A float setting keeps its value in the first element of vec, not in a field of its own.
    EXPECT_EQ(gLite.settings[83].vec[0], 12.5) << "the Scaling variation lives in slot 83";
    EXPECT_EQ(gLite.settings[83].type, QDL_TYPE_FLOAT);
    EXPECT_EQ(gLite.settings[SLOT_LOCATIONS].integer, 2);

    // The next run shows the same values.
    host.answer(kMain, {{"Settings:", "Scaling"}, {" ", "Continue"}});
    host.cancel("QuendalLite/Pro Scaling Settings");
    activate();
    const auto *s = host.lastShowing("QuendalLite/Pro Scaling Settings");
    // Control 1 is "Scale:", 3 is "Scale Min. Factor:" and 10 is "% Variation:", counting the
    // blank text lines at 0 and 6.
    EXPECT_EQ(s->controls[1].value.integer, 1);
    EXPECT_EQ(s->controls[3].value.vec[1], 2.0);
    EXPECT_EQ(s->controls[10].value.vec[0], 12.5);
}

TEST_F(Requesters, CancellingAGroupRequesterKeepsEverySlot) {
    // Nonzero values beforehand, so that a cancel which reset the slots to zero would be noticed
    // as well as one that stored the user's input.
    setVector(SLOT_JITTER_MIN, 4, 5, 6);
    RequestValue before[SETTING_SLOT_COUNT];
    memcpy(before, gLite.settings, sizeof before);
    host.answer(kMain, {{"Settings:", "Jitter"}, {" ", "Continue"}});
    // The user changes every control, then cancels.
    host.answers.push_back({"QuendalLite/Pro Jitter Settings",
                            false,
                            {{"Jitter Points:", "Yes"},
                             {"Jitter Min. Radius:", fake::Vec3{7, 8, 9}},
                             {"Jitter Max. Radius:", fake::Vec3{1, 1, 1}},
                             {"Jitter Type:", "Radial"},
                             {"Jitter Center:", fake::Vec3{2, 2, 2}},
                             {"Vary With Distance Along:", "Y"},
                             {"Min. Value Distance:", 3.5},
                             {"Max. Value Distance:", 4.5},
                             {"% Variation:", 50.0}}});
    activate();
    // Only the main requester's own slots changed; the jitter slots are as they were.
    for (int slot = SLOT_JITTER; slot <= SLOT_JITTER_VARIATION; ++slot)
        EXPECT_EQ(0, memcmp(&before[slot], &gLite.settings[slot], sizeof(RequestValue))) << slot;
    EXPECT_EQ(gLite.settings[SLOT_JITTER].integer, 0);
    EXPECT_EQ(gLite.settings[SLOT_JITTER_MIN].vec[2], 6.0);
    // Main, Jitter, main again: the size must be asserted before the entries are indexed, since a
    // shorter list would be read past its end.
    ASSERT_GE(host.showings.size(), 3u);
    EXPECT_EQ(host.showings[1].title, "QuendalLite/Pro Jitter Settings");
    EXPECT_EQ(host.showings[2].title, kMain) << "the main requester comes back";
}

// The Continue/Completed choice is remembered between runs, stored as 1 for Completed. The second
// run accepts the main requester without changing anything, which is enough to leave the dialogue.
TEST_F(Requesters, CompletedGoesStraightToGenerationNextRun) {
    scriptCompleted();
    activate();
    EXPECT_EQ(gLite.settings[SLOT_CONTINUE].integer, 1);
    host.answer(kMain, {});
    activate();
    const auto *s = host.lastShowing(kMain);
    EXPECT_EQ(s->controls[5].value.integer, 1) << "Completed is shown again";
    EXPECT_EQ(host.showings.size(), 2u) << "accepting it at once leaves the dialogue";
}

// Only the name is changed, so the group choice and Continue keep their initial values and the
// Global requester opens next. The main requester is therefore showings 0 and 2, and the default
// name must be back by the second of them.
TEST_F(Requesters, ClearedNameComesBackAsTheDefault) {
    host.answer(kMain, {{"Project filename:", std::string("")}});
    host.cancel(kGlobal);
    host.cancel(kMain);
    activate();
    ASSERT_EQ(host.showings.size(), 3u);
    EXPECT_EQ(host.showings[2].controls[2].text, "c:\\default_project");
}

// The text typed into a control belongs to the requester and goes away with it. The name therefore
// has to be in gLite.projectName before the requester is destroyed, and the slot must point there.
TEST_F(Requesters, TypedNameIsCopiedBeforeTheHostCopyGoes) {
    host.answer(kMain, {{"Project filename:", std::string("/tmp/some project")}});
    host.cancel(kGlobal);
    host.cancel(kMain);
    activate();
    EXPECT_STREQ(gLite.projectName, "/tmp/some project");
    EXPECT_EQ(host.showings[2].controls[2].text, "/tmp/some project");
    // Compares the two addresses, not the characters: a slot pointing at another buffer with equal
    // text would still fail.
    EXPECT_EQ(tvText(&gLite.settings[SLOT_PROJECT_NAME]), gLite.projectName)
        << "the slot designates the module's buffer, not the destroyed requester";
}

TEST_F(Requesters, OverlongNameIsRefusedAndThePreviousKept) {
    // One character over the limit of 287, so the refusal is tested right at the boundary; the
    // last part of the test takes the longest name that fits.
    std::string longName(288, 'n');
    host.answer(kMain, {{"Project filename:", std::string("c:\\kept")}});
    host.cancel(kGlobal);
    // Completed is chosen together with the bad name, so this also shows that a refused name keeps
    // the run from going on to generation.
    host.answer(kMain, {{"Project filename:", longName}, {" ", "Completed"}});
    host.cancel(kMain);
    EXPECT_EQ(activate(), 0);
    EXPECT_EQ(host.errors(),
              (Strings{"Project filename is longer than 287 characters; the previous name is kept."}));
    EXPECT_STREQ(gLite.projectName, "c:\\kept");
    // Main, Global, main with the refused name, main again. The fourth showing must offer the
    // earlier name, not the refused one or the default.
    ASSERT_EQ(host.showings.size(), 4u) << "a refused name shows the main requester again";
    EXPECT_EQ(host.showings[3].controls[2].text, "c:\\kept");

    // 287 characters still fit.
    std::string fits(287, 'f');
    // Continue is given explicitly because the answer with the refused name had chosen Completed;
    // the Global requester scripted next opens only on Continue.
    host.answer(kMain, {{"Project filename:", fits}, {" ", "Continue"}});
    host.cancel(kGlobal);
    host.cancel(kMain);
    activate();
    EXPECT_EQ(std::string(gLite.projectName), fits);
}

TEST_F(Requesters, LoadReadsTheProjectAndShowsTheMainRequesterAgain) {
    std::string dir = qt::scratchDir();
    std::string name = dir + "/p";
    {
        // The file holds a head with no tail, and its stored name differs from the path it is
        // loaded from, so the check on the shown name can tell the two apart. It is closed before
        // the run opens it.
        FILE *f = fopen((name + ".qdl").c_str(), "wb");
        CoordinateSet sets[2] = {{1, 2, 3}, {4, 5, 6}};
        ASSERT_EQ(writeProjectHead(f, 2, sets, (dir + "/stored").c_str()), 0);
        fclose(f);
    }
    // Five copies against two sets in the file: the count must still be 5 after the load.
    setIndex(SLOT_COPY_COUNT, 5);
    // "Completed" is ignored while the action is Load.
    host.answer(kMain, {{"Project filename:", name}, {"", "Load"}, {" ", "Completed"}});
    host.answer(kMain, {{"", "New"}});  // then generation; the template has no polygons
    activate();
    // Only the first message is compared, because the run goes on to generation after the load and
    // may report more.
    EXPECT_EQ(host.infos()[0], "Project has been loaded!");
    ASSERT_GE(host.showings.size(), 2u);
    EXPECT_EQ(host.showings[1].controls[2].text, name) << "the name it was loaded from";
    EXPECT_EQ(gLite.settings[SLOT_COPY_COUNT].integer, 5) << "the settings are left as they are";
}

// Browse runs the host's file request, takes the chosen path as the project name, turns the action
// into Load and loads the file in the same pass. The main requester then comes back and is
// cancelled.
TEST_F(Requesters, BrowseAsksForAFileAndLoadsIt) {
    std::string dir = qt::scratchDir();
    {
        FILE *f = fopen((dir + "/picked.qdl").c_str(), "wb");
        ASSERT_EQ(writeProjectHead(f, 0, nullptr, "from-file"), 0);
        fclose(f);
    }
    // The host's answer has no extension; the reader adds ".qdl" and so finds the file written
    // above.
    host.fileAnswers.push_back({dir + "/picked"});
    host.answer(kMain, {{"", "Browse"}});
    host.cancel(kMain);
    activate();
    ASSERT_EQ(host.fileRequests.size(), 1u);
    const auto &call = host.fileRequests[0];
    EXPECT_EQ(call.title, "QuendalLite Project Browser");
    EXPECT_EQ(call.name, "c:\\default");
    EXPECT_EQ(call.folder, "c:\\");
    // The buffer handed to the host holds 33 spaces before the call, while the length passed with
    // it is 256.
    EXPECT_EQ(call.bufferBefore, std::string(33, ' '));
    EXPECT_EQ(call.length, 256);
    // Actions are stored by position in New, Load, Save, Browse, so Load is 1 and Browse would be
    // 3.
    EXPECT_EQ(gLite.settings[SLOT_PROJECT_ACTION].integer, 1) << "the action becomes Load";
    EXPECT_EQ(host.infos(), (Strings{"Project has been loaded!"}));
    EXPECT_EQ(std::string(gLite.projectName), dir + "/picked") << "not the stored name";
}

// An empty optional stands for a cancelled file request. The name typed in the same showing is
// still kept, because it was accepted with the main requester before the file request came up.
TEST_F(Requesters, CancelledBrowseKeepsNameAndActionAndLoadsNothing) {
    host.fileAnswers.push_back({std::nullopt});
    host.answer(kMain, {{"Project filename:", std::string("c:\\mine")}, {"", "Browse"}});
    host.cancel(kMain);
    activate();
    EXPECT_STREQ(gLite.projectName, "c:\\mine");
    // 3 is Browse: the action changes to Load only once a file has been picked.
    EXPECT_EQ(gLite.settings[SLOT_PROJECT_ACTION].integer, 3);
    EXPECT_TRUE(host.messageLog.empty());
    EXPECT_EQ(host.showings.size(), 2u);
}

// Without a main requester there is nothing to go back to, so the run ends after one message, with
// the same result of 0 as a cancelled dialogue.
TEST_F(Requesters, FailedCreationOfTheMainRequesterEndsTheRun) {
    host.failCreate.insert(kMain);
    EXPECT_EQ(activate(), 0);
    EXPECT_EQ(host.errors(), (Strings{"Could not create requester."}));
    EXPECT_TRUE(host.showings.empty());
}

TEST_F(Requesters, FailedControlOfAGroupBringsTheMainRequesterBack) {
    // Gives the rotation slots a value to lose, so the comparison below means more than zeros
    // equal to zeros.
    setVector(SLOT_ROTATE_MIN, 1, 1, 1);
    RequestValue before[SETTING_SLOT_COUNT];
    memcpy(before, gLite.settings, sizeof before);
    host.failAddControl["QuendalLite/Pro Rotation Settings"] = 3;
    host.answer(kMain, {{"Settings:", "Rotation"}, {" ", "Continue"}});
    host.cancel(kMain);
    activate();
    EXPECT_EQ(host.errors(), (Strings{"Could not add control."}));
    // The Rotation requester does not count as shown, since it failed while its controls were
    // being added. Both showings are the main requester, before and after the failure.
    ASSERT_EQ(host.showings.size(), 2u);
    EXPECT_EQ(host.showings[1].title, kMain);
    for (int slot = SLOT_ROTATE; slot <= SLOT_ROTATE_VARIATION; ++slot)
        EXPECT_EQ(0, memcmp(&before[slot], &gLite.settings[slot], sizeof(RequestValue))) << slot;
    // The requester was destroyed before the message.
    auto destroyAt = std::find(host.trace.begin(), host.trace.end(),
                               "destroy:QuendalLite/Pro Rotation Settings");
    // std::find gives end() for an entry that is not in the trace, so a requester that was never
    // destroyed makes destroyAt the end and fails the comparison.
    auto errorAt = std::find(host.trace.begin(), host.trace.end(), "error:Could not add control.");
    EXPECT_LT(destroyAt, errorAt);
}

TEST_F(Requesters, FailedCreationOfAGroupBringsTheMainRequesterBack) {
    // Bending opens under this title, so failing the title is what makes the Bending requester
    // fail.
    host.failCreate.insert("QuendalLite/Pro Offset Settings");
    host.answer(kMain, {{"Settings:", "Bending"}, {" ", "Continue"}});
    host.cancel(kMain);
    activate();
    EXPECT_EQ(host.errors(), (Strings{"Could not create requester."}));
    // Both showings are the main requester: a group whose creation fails never reaches the screen,
    // and the run continues instead of ending as it does when the main requester fails.
    EXPECT_EQ(host.showings.size(), 2u);
}

}  // namespace
}  // namespace lite_test
