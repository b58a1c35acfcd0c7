// The Layout host's panel services called directly, as the plug-in calls them: placement, panel
// geometry, attributes, initial values, file fields, the modal showing and injected failures.
#include <array>
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "headless/layout/panels.h"

namespace {

using ::testing::ElementsAre;

// Fixture around the process-wide state these tests touch: the panels, the display size, and the
// current run with its dialog cursor. The helpers go through the service table and the function
// pointers of a control, so a test sees only what comes back in value records. SetUp leaves no run
// in place; a test that wants scripted dialogs calls useRun before it creates or opens the panel
// concerned.
class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override { resetScript(); }
    // Panels and the display size outlive a test, so both are put back here. Without this, the 800
    // x 600 set by one test would still be in force when another expects the default.
    void TearDown() override {
        ql::destroyAllPanels();
        ql::setDisplaySize(ql::kDefaultDisplayWidth, ql::kDefaultDisplayHeight);
        resetScript();
    }

    // The cursor counts entries of the current run, so it goes back to 0 together with the run
    // pointer.
    static void resetScript() {
        qh::core().run = nullptr;
        qh::core().dialogCursor = 0;
    }

    // Makes `run` the current run of the script.
    void useRun(const qh::ScriptRun &run) {
        // The core holds only a pointer, so the run is copied into the fixture first. A test may
        // therefore pass a local, but changes made to that local afterwards have no effect.
        // TearDown clears the pointer before run_ is destroyed.
        run_ = run;
        qh::core().run = &run_;
        qh::core().dialogCursor = 0;
    }

    // Builds the description from the type name alone and returns what addControl returns, which
    // is null for a refusal. Callers that expect a control use the result without a check.
    PanelControl *add(Panel *p, const char *typeName, const char *label = "x",
                      const char *const *items = nullptr) {
        ControlDescription d{};
        // An unknown name gives type 0 and is still passed on, so the refusal a test sees is
        // addControl's own.
        d.type = ql::controlTypeCode(typeName);
        // A given list is put in for whatever type is asked, which lets a loop over several types
        // pass the same items. Without a list, the text type gets a width of 25.
        if (items) d.data.items = items;
        else if (d.type == QDL_TYPE_TEXT) d.data.width = 25;
        return ps->addControl(p, typeName, &d, label);
    }

    // Returns {x, y}. Both reads use the same record, so x is saved before the second call
    // overwrites the integer.
    static std::array<int32_t, 2> position(PanelControl *c) {
        PanelValue v{};
        c->getControlValue(c, QDL_CONTROL_X, &v);
        int32_t x = v.integer;
        c->getControlValue(c, QDL_CONTROL_Y, &v);
        return {x, v.integer};
    }

    // Sets the two coordinates in separate calls, as the service has one attribute for each.
    // Negative values are allowed.
    static void moveTo(PanelControl *c, int32_t x, int32_t y) {
        PanelValue v{};
        v.type = QDL_TYPE_INTEGER;
        v.integer = x;
        c->setControlValue(c, QDL_CONTROL_X, &v);
        v.integer = y;
        c->setControlValue(c, QDL_CONTROL_Y, &v);
    }

    // The file field's text through a text record of the given length, into a buffer whose
    // bytes past what the host may write stay 'Z'.
    static std::string readText(PanelControl *c, int32_t length, char *after = nullptr) {
        // Filling with 'Z' makes a missing terminator visible: if the host wrote nothing, the
        // result would be a run of Z's and not an empty string.
        std::string buffer(400, 'Z');
        PanelValue v{};
        tvSetText(&v, buffer.data(), length);
        c->getControlValue(c, QDL_CONTROL_VALUE, &v);
        // The text may take `length` characters and the terminator sits at index `length`, so the
        // first byte that must stay untouched is at length + 1. For length 4 that is buffer[5].
        // Pass `after` only when length + 1 is below 400.
        if (after) *after = buffer[length + 1];
        return std::string(buffer.c_str());
    }

    // `length` is what the record claims, not the size of the text. It may be larger, as when an
    // empty string goes out with the default, or smaller, as when "abcdef" goes out with 3.
    static void writeText(PanelControl *c, const std::string &text, int32_t length = QDL_FILE_FIELD_LENGTH) {
        // The text record takes a writable pointer, so the constant text is copied first.
        std::string buffer = text;
        PanelValue v{};
        tvSetText(&v, buffer.data(), length);
        c->setControlValue(c, QDL_CONTROL_VALUE, &v);
    }

    PanelServices *ps = ql::panelService();
    // The fixture's own copy of the run, to which the core's pointer refers once useRun has been
    // called.
    qh::ScriptRun run_;
};

// Names match by exact case, and an unknown, empty or null name gives code 0. addControl then
// refuses such a type.
TEST_F(PanelsTest, TypeNamesHaveTheirCodesAndUnknownNamesAreRefused) {
    struct {
        const char *name;
        int code;
    } types[] = {{"FileControl", 1}, {"NumControl", 2},    {"FloatControl", 3}, {"FVecControl", 6},
                 {"BoolControl", 8}, {"ChoiceControl", 9}, {"TextControl", 12}, {"SliderControl", 0},
                 {"filecontrol", 0}, {"", 0}};
    for (const auto &t : types) EXPECT_EQ(ql::controlTypeCode(t.name), t.code) << t.name;
    EXPECT_EQ(ql::controlTypeCode(nullptr), 0);

    Panel *p = ps->createPanel("T", ps);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(add(p, "SliderControl"), nullptr);
    // A refused control takes no row.
    EXPECT_EQ(position(add(p, "NumControl")), (std::array<int32_t, 2>{10, 10}));
}

// The row comes from the number of controls: y = 10 + 25 * count, so the first three land at 10,
// 35 and 60.
TEST_F(PanelsTest, NewControlsGoInRowsCountedByTheControlsAlreadyThere) {
    Panel *p = ps->createPanel("T", ps);
    PanelControl *a = add(p, "FileControl"), *b = add(p, "NumControl"), *c = add(p, "TextControl");
    EXPECT_EQ(position(a), (std::array<int32_t, 2>{10, 10}));
    EXPECT_EQ(position(b), (std::array<int32_t, 2>{10, 35}));
    EXPECT_EQ(position(c), (std::array<int32_t, 2>{10, 60}));

    // Moving a control does not change where the next one goes.
    moveTo(b, 270, 10);
    EXPECT_EQ(position(b), (std::array<int32_t, 2>{270, 10}));
    // Three controls exist, so y = 10 + 25 * 3 = 85, although b has left its row at 35.
    EXPECT_EQ(position(add(p, "BoolControl")), (std::array<int32_t, 2>{10, 85}));
    moveTo(c, -5, -3);
    EXPECT_EQ(position(c), (std::array<int32_t, 2>{-5, -3}));
}

TEST_F(PanelsTest, PanelSizeEnclosesTheControlsWithAMarginAndHasAMinimum) {
    Panel *p = ps->createPanel("T", ps);
    // An empty panel reports the minimum size, 200 x 100.
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_WIDTH), 200);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_HEIGHT), 100);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_X), 0);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_Y), 0);

    PanelControl *file = add(p, "FileControl");
    add(p, "ChoiceControl");
    add(p, "NumControl");
    // 10 + 250 + 10 wide; rows at 10, 35, 60, each 20 high, + 10.
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_WIDTH), 270);
    // The rows need only 60 + 20 + 10 = 90, so the minimum height of 100 still holds.
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_HEIGHT), 100);
    PanelControl *vec = add(p, "FVecControl");
    add(p, "BoolControl");
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_WIDTH), 10 + 330 + 10);
    // The fifth control starts at 10 + 25 * 4 = 110, which takes the height past the minimum.
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_HEIGHT), 110 + 20 + 10);

    // The size follows the controls where they are now.
    moveTo(vec, 400, 10);
    // The right edge of the moved vector control now decides the width; nothing is remembered from
    // its earlier place.
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_WIDTH), 400 + 330 + 10);
    moveTo(file, 10, 500);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_HEIGHT), 500 + 20 + 10);
}

// Once set, an attribute is no longer worked out from the controls. Position may be negative,
// while a negative width is held at 0.
TEST_F(PanelsTest, SetPanelAttributesStick) {
    Panel *p = ps->createPanel("T", ps);
    add(p, "FileControl");
    ps->setPanelAttribute(p, QDL_PANEL_X, 665);
    ps->setPanelAttribute(p, QDL_PANEL_Y, -20);
    int32_t h = ps->getPanelAttribute(p, QDL_PANEL_HEIGHT);
    // One control needs 10 + 20 + 10 = 40, so h is the minimum of 100 and this sets 0. The later
    // check shows that a set 0 counts as a value and does not bring the computed height back.
    ps->setPanelAttribute(p, QDL_PANEL_HEIGHT, h - 100);
    ps->setPanelAttribute(p, QDL_PANEL_WIDTH, 150);
    // Eleven rows would need 10 + 25 * 10 + 20 + 10 = 290 in height, and the vector controls 350
    // in width.
    for (int i = 0; i < 10; ++i) add(p, "FVecControl");  // would make it larger
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_X), 665);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_Y), -20);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_HEIGHT), 0);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_WIDTH), 150);
    ps->setPanelAttribute(p, QDL_PANEL_WIDTH, -7);
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_WIDTH), 0);
    // Unknown codes answer 0 and change nothing.
    ps->setPanelAttribute(p, 9, 5);
    EXPECT_EQ(ps->getPanelAttribute(p, 9), 0);
}

// Fills a record with a known byte pattern, reads a fresh control into it and checks which fields
// changed. A caller may thus rely on the host leaving the other fields alone.
TEST_F(PanelsTest, NewControlsReportZeroAndGetTouchesOnlyTheValuesOwnFields) {
    static const char *const items[] = {"One", "Two", nullptr};
    Panel *p = ps->createPanel("T", ps);
    struct {
        const char *type;
        // 0 means the read must write 0 into the integer field; -1 means the field must keep its
        // fill.
        int32_t integer;
        std::array<double, 3> vec;  // what the record holds afterwards, 0xAB-filled otherwise
        bool vecTouched[3];
    } cases[] = {
        {"NumControl", 0, {}, {false, false, false}},
        {"BoolControl", 0, {}, {false, false, false}},
        {"ChoiceControl", 0, {}, {false, false, false}},
        {"FloatControl", -1, {0, 0, 0}, {true, false, false}},
        {"FVecControl", -1, {0, 0, 0}, {true, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        PanelControl *control = add(p, c.type, "x", items);
        PanelValue v;
        std::memset(&v, 0xAB, sizeof v);
        // A copy of the filled record, against which untouched fields are compared.
        PanelValue filled = v;
        control->getControlValue(control, QDL_CONTROL_VALUE, &v);
        // The read replaces the type tag with the control's own code, whatever the tag held
        // before.
        EXPECT_EQ(v.type, ql::controlTypeCode(c.type));
        if (c.integer == 0) {
            EXPECT_EQ(v.integer, 0);
        } else {
            EXPECT_EQ(v.integer, filled.integer);
        }
        for (int k = 0; k < 3; ++k) {
            if (c.vecTouched[k]) {
                EXPECT_EQ(v.vec[k], 0.0);
            } else {
                // Compared as bytes, because the field holds a fill pattern and not a meaningful
                // number.
                EXPECT_EQ(std::memcmp(&v.vec[k], &filled.vec[k], sizeof(double)), 0);
            }
        }
        EXPECT_EQ(std::memcmp(v.spare, filled.spare, sizeof v.spare), 0);
    }
    // An empty result shows that the terminator was written, since readText starts from a buffer
    // full of Z's.
    EXPECT_EQ(readText(add(p, "FileControl"), QDL_FILE_FIELD_LENGTH), "");
}

// One record is reused for several controls, with its integer and float fields filled at the same
// time. Each setter must pick the field of its own kind, so the INTEGER tag left in place does not
// matter.
TEST_F(PanelsTest, ValuesRoundTripByControlKind) {
    static const char *const items[] = {"One", "Two", "Three", nullptr};
    Panel *p = ps->createPanel("T", ps);
    PanelControl *num = add(p, "NumControl"), *flt = add(p, "FloatControl"), *vec = add(p, "FVecControl"),
                 *boo = add(p, "BoolControl"), *cho = add(p, "ChoiceControl", "c", items);
    PanelValue v{};
    v.type = QDL_TYPE_INTEGER;
    v.integer = -42;
    v.vec[0] = 9.5;
    num->setControlValue(num, QDL_CONTROL_VALUE, &v);
    flt->setControlValue(flt, QDL_CONTROL_VALUE, &v);  // takes the float field, whatever the tag
    v.integer = 5;
    boo->setControlValue(boo, QDL_CONTROL_VALUE, &v);
    v.integer = 2;
    cho->setControlValue(cho, QDL_CONTROL_VALUE, &v);
    v.vec[0] = 0.1;
    v.vec[1] = -2.25;
    v.vec[2] = 1e300;
    vec->setControlValue(vec, QDL_CONTROL_VALUE, &v);

    PanelValue r{};
    num->getControlValue(num, QDL_CONTROL_VALUE, &r);
    EXPECT_EQ(r.integer, -42);
    flt->getControlValue(flt, QDL_CONTROL_VALUE, &r);
    EXPECT_EQ(r.vec[0], 9.5);
    boo->getControlValue(boo, QDL_CONTROL_VALUE, &r);
    EXPECT_EQ(r.integer, 1) << "a boolean holds 0 or 1";
    cho->getControlValue(cho, QDL_CONTROL_VALUE, &r);
    // Choices are numbered from 0, so 2 is "Three".
    EXPECT_EQ(r.integer, 2);
    vec->getControlValue(vec, QDL_CONTROL_VALUE, &r);
    EXPECT_THAT(r.vec, ElementsAre(0.1, -2.25, 1e300));
    EXPECT_EQ(r.type, QDL_TYPE_VECTOR);
}

TEST_F(PanelsTest, FileFieldsHoldAtMost255CharactersAndRespectTheRecordsLength) {
    Panel *p = ps->createPanel("T", ps);
    PanelControl *f = add(p, "FileControl");
    std::string longName(300, 'a');
    // A repeating alphabet shows a shifted or wrongly cut text, which a run of one letter would
    // hide.
    for (size_t i = 0; i < longName.size(); ++i) longName[i] = char('a' + i % 26);

    writeText(f, longName);
    char after = 0;
    EXPECT_EQ(readText(f, QDL_FILE_FIELD_LENGTH, &after), longName.substr(0, 255));
    EXPECT_EQ(after, 'Z') << "nothing written past the terminator";
    EXPECT_EQ(readText(f, 4, &after), "abcd");
    EXPECT_EQ(after, 'Z');
    EXPECT_EQ(readText(f, 1000), longName.substr(0, 255)) << "never more than the field holds";
    // With length 0 there is room for the terminator alone, and it is still written.
    EXPECT_EQ(readText(f, 0), "");

    // A record that claims a longer buffer still gives at most the field's 255 characters.
    writeText(f, longName, 1000);
    EXPECT_EQ(readText(f, 1000), longName.substr(0, 255));

    // The setter reads no further than the record's length says.
    writeText(f, "abcdef", 3);
    EXPECT_EQ(readText(f, QDL_FILE_FIELD_LENGTH), "abc");
    writeText(f, "");
    EXPECT_EQ(readText(f, QDL_FILE_FIELD_LENGTH), "");

    // A record that is not a text record carries no buffer: ignored both ways.
    writeText(f, "kept");
    PanelValue v{};
    v.type = QDL_TYPE_INTEGER;
    f->setControlValue(f, QDL_CONTROL_VALUE, &v);
    f->getControlValue(f, QDL_CONTROL_VALUE, &v);
    // The tag stays as the caller set it, unlike a read of a number control, which writes its own
    // code there.
    EXPECT_EQ(v.type, QDL_TYPE_INTEGER);
    EXPECT_EQ(readText(f, QDL_FILE_FIELD_LENGTH), "kept");
}

TEST_F(PanelsTest, LabelControlsHoldNoValueButHaveAPosition) {
    Panel *p = ps->createPanel("T", ps);
    PanelControl *t = add(p, "TextControl", "Randomize :");
    PanelValue v;
    std::memset(&v, 0x5C, sizeof v);
    PanelValue before = v;
    t->setControlValue(t, QDL_CONTROL_VALUE, &v);
    t->getControlValue(t, QDL_CONTROL_VALUE, &v);
    // The whole record is compared, so a read of a label may not even change the type tag.
    EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
    moveTo(t, 110, 7);
    EXPECT_EQ(position(t), (std::array<int32_t, 2>{110, 7}));
}

TEST_F(PanelsTest, DisplayMetricsDefaultAndOverride) {
    int32_t w = 0, h = 0;
    ps->displayMetrics(&w, &h);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1200);
    ql::setDisplaySize(800, 600);
    ps->displayMetrics(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // Null pointers must be accepted; the check is that the call returns.
    ps->displayMetrics(nullptr, nullptr);
}

TEST_F(PanelsTest, HandlesOfDestroyedPanelsAreIgnored) {
    Panel *p = ps->createPanel("T", ps);
    PanelControl *c = add(p, "NumControl");
    // The function pointers are taken while the control exists, because after destroyPanel the
    // handle may only be passed as a value and not followed.
    auto get = c->getControlValue;
    auto set = c->setControlValue;
    ps->destroyPanel(p);
    PanelValue v{};
    v.integer = 77;
    set(c, QDL_CONTROL_VALUE, &v);
    get(c, QDL_CONTROL_X, &v);
    EXPECT_EQ(v.integer, 77);
    // A dead handle gives 0, not the 200 that an empty live panel would report.
    EXPECT_EQ(ps->getPanelAttribute(p, QDL_PANEL_WIDTH), 0);
    EXPECT_EQ(ps->addControl(p, "NumControl", nullptr, "x"), nullptr);
    ps->closePanel(p);
    ps->destroyPanel(p);
    // No run is set here, yet opening a dead handle returns 0 and does not end the process.
    EXPECT_EQ(ps->openPanel(p, 1), 0);
}

// A failure entry is matched by title against the entry at the cursor and is used up when the
// panel is created, even if the failure itself comes later in addControl.
TEST_F(PanelsTest, InjectedFailuresAreTakenAtCreation) {
    qh::ScriptRun run;
    qh::DialogEntry create;
    create.title = "Other";
    create.fail = "create";
    qh::DialogEntry addition;
    addition.title = "T";
    addition.fail = "add_control";
    // Controls are counted from 1, so the second addition is the one refused.
    addition.control = 2;
    run.dialogs = {create, addition};
    useRun(run);

    // The entry names another title: the creation succeeds and the entry stays.
    Panel *t = ps->createPanel("T", ps);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(qh::core().dialogCursor, 0u);
    EXPECT_EQ(ps->createPanel("Other", ps), nullptr);
    EXPECT_EQ(qh::core().dialogCursor, 1u);

    Panel *p = ps->createPanel("T", ps);
    ASSERT_NE(p, nullptr);
    // The cursor moves on at creation, before a control has been added.
    EXPECT_EQ(qh::core().dialogCursor, 2u);
    PanelControl *first = add(p, "NumControl");
    EXPECT_EQ(add(p, "FileControl"), nullptr);
    PanelControl *third = add(p, "BoolControl");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    // The refused control took no row, so the third attempt lands in the second one.
    EXPECT_EQ(position(third), (std::array<int32_t, 2>{10, 35}));
    // The earlier panel of the same title is not affected.
    EXPECT_NE(add(t, "NumControl"), nullptr);
    EXPECT_NE(add(t, "NumControl"), nullptr);
}

TEST_F(PanelsTest, OpeningTakesTheScriptsValuesIntoTheControls) {
    const char *items[] = {"Alpha", "Beta", "Gamma", nullptr};
    Panel *p = ps->createPanel("Probe", ps);
    PanelControl *file = add(p, "FileControl", "File:");
    PanelControl *cho = add(p, "ChoiceControl", "Mode:", items);
    // The caller's list changes after the control was added. "Beta" is still found below, which
    // requires the host to have its own copy.
    items[1] = "changed after adding";
    add(p, "TextControl", "Note:");
    PanelControl *num = add(p, "NumControl", "Count:");
    PanelControl *boo = add(p, "BoolControl", "On:");
    PanelControl *vec = add(p, "FVecControl", "Offset:");

    qh::ScriptRun run;
    qh::DialogEntry e;
    e.title = "Probe";
    // Values are addressed by label or by "#n". The number counts from 1 and includes the text
    // control, so "#4" is "Count:". The 260 characters are cut to the field's 255.
    e.set = qh::Json{{"File:", std::string(260, 'q')}, {"Mode:", "Beta"}, {"#4", 12}, {"On:", true},
                     {"Offset:", qh::Json::array({1, 2.5, -3})}};
    run.dialogs = {e};
    useRun(run);
    EXPECT_EQ(ps->openPanel(p, 1), 1);
    EXPECT_EQ(qh::core().dialogCursor, 1u);

    EXPECT_EQ(readText(file, QDL_FILE_FIELD_LENGTH), std::string(255, 'q'));
    PanelValue v{};
    cho->getControlValue(cho, QDL_CONTROL_VALUE, &v);
    // The script gives the item's text and the control holds its index, 1 for "Beta".
    EXPECT_EQ(v.integer, 1);
    num->getControlValue(num, QDL_CONTROL_VALUE, &v);
    EXPECT_EQ(v.integer, 12);
    boo->getControlValue(boo, QDL_CONTROL_VALUE, &v);
    EXPECT_EQ(v.integer, 1);
    vec->getControlValue(vec, QDL_CONTROL_VALUE, &v);
    EXPECT_THAT(v.vec, ElementsAre(1.0, 2.5, -3.0));
}

TEST_F(PanelsTest, OpeningWithNoEntryLeftStopsTheHost) {
    Panel *p = ps->createPanel("Probe", ps);
    add(p, "NumControl");
    qh::ScriptRun run;
    useRun(run);
    // The exit happens in the death test's child process, so this process carries on to TearDown.
    // A run is set but has no entries, which is what makes the open panel fatal.
    EXPECT_EXIT(ps->openPanel(p, 1), ::testing::ExitedWithCode(3),
                "script ended while panel \"Probe\" was open");
}

}  // namespace
