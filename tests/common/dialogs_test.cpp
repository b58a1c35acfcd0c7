// Scripted showings: addressing by label and by "#N", value kinds, titles, cancels, panels and
// the injected creation failures.  A mismatch stops the host with exit 3 and names the problem.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "headless/common/host_core.h"
#include "tests/support/test_support.h"

namespace {

using qh::DialogControl;
using qh::Json;

DialogControl control(const std::string &label, int type, std::vector<std::string> items = {}) {
    DialogControl c;
    c.label = label;
    c.type = type;
    c.items = std::move(items);
    // A text line holds no value: a script may not set it, and the log lists it without one.
    c.valueControl = type != QDL_TYPE_TEXTLINES;
    return c;
}

// The requester of the examples: a blank line, a choice, a text field, an unlabelled choice, a
// blank, a one-blank choice.
std::vector<DialogControl> mainRequester() {
    // The order matters, because "#N" counts from one: "#8" is controls[7] and "#9" is
    // controls[8]. Those two share a one-blank label, so only their positions can tell them apart.
    // There are ten controls, which makes "#11" the first position out of range.
    return {control("", QDL_TYPE_TEXTLINES),
            control("Settings:", QDL_TYPE_CHOICE, {"Global", "Scaling", "Rotation"}),
            control("Project filename:", QDL_TYPE_TEXT),
            control("", QDL_TYPE_CHOICE, {"New", "Load", "Save", "Browse"}),
            control("Angle:", QDL_TYPE_FLOAT),
            control("Copies:", QDL_TYPE_INTEGER),
            control("Center:", QDL_TYPE_VECTOR),
            control(" ", QDL_TYPE_CHOICE, {"Continue", "Completed"}),
            control(" ", QDL_TYPE_FLOAT),
            control("Info", QDL_TYPE_TEXTLINES)};
}

// The host keeps its state in the global qh::core(), so the fixture gives it a log and a script
// for each test. core().run points at the fixture's own run member and is good only while that
// test lives; a test must call script() before it shows anything.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qt::scratchDir();
        qh::core().program = "test-host";
        // A fatal failure here keeps the test body from running, so no test reads a log that was
        // never opened.
        ASSERT_TRUE(qh::core().log.open(dir + "/log.jsonl"));
    }
    // Replaces the dialog entries and rewinds their cursor only. Other fields of run, such as
    // files or failCall, survive the call, and a test that uses the file, command or monitor
    // counter resets it itself.
    void script(std::vector<qh::DialogEntry> entries) {
        run.dialogs = std::move(entries);
        qh::core().run = &run;
        qh::core().dialogCursor = 0;
    }
    static qh::DialogEntry entry(const std::string &title, Json set, std::string press = "ok") {
        qh::DialogEntry e;
        e.title = title;
        e.set = std::move(set);
        e.press = std::move(press);
        return e;
    }
    std::string dir;
    qh::ScriptRun run;
};

TEST_F(Dialogs, SetsValuesByLabelAndPositionAndLogsTheShowing) {
    // A choice accepts an item's name or its zero-based index: "Rotation" is the third item of
    // "Settings:" and is stored as 2, and "Completed" is stored as 1.
    script({entry("Main", {{"Settings:", "Rotation"}, {"", 2}, {"Project filename:", "out/rocks"},
                           {"Angle:", 7}, {"Copies:", 50}, {"Center:", {1, 2.5, 3}},
                           {"#8", "Completed"}, {"#9", 0.25}})});
    auto controls = mainRequester();
    // The null geometry makes this a requester and not a panel, which is why the log entry must
    // have no "panel" key.
    EXPECT_EQ(qh::showDialog("Main", controls, nullptr), qh::Press::Ok);
    EXPECT_EQ(controls[1].value.integer, 2);
    EXPECT_EQ(controls[2].value.text, "out/rocks");
    EXPECT_EQ(controls[3].value.integer, 2);
    // A float control keeps its number in vec[0], the same storage a vector uses for its first
    // component.
    EXPECT_EQ(controls[4].value.vec[0], 7.0);
    EXPECT_EQ(controls[5].value.integer, 50);
    EXPECT_EQ(controls[6].value.vec[1], 2.5);
    EXPECT_EQ(controls[7].value.integer, 1);
    EXPECT_EQ(controls[8].value.vec[0], 0.25);

    auto log = qt::readLog(dir + "/log.jsonl");
    ASSERT_EQ(log.size(), 1u);
    const auto &ev = log[0];
    EXPECT_EQ(ev["ev"], "dialog");
    EXPECT_EQ(ev["press"], "ok");
    // "controls" records the state before the script is applied, so the value is still 0 here
    // although the script picks item 2; the new value appears under "after".
    EXPECT_EQ(ev["controls"][1], (Json{{"n", 2}, {"label", "Settings:"}, {"type", 9},
                                       {"items", {"Global", "Scaling", "Rotation"}}, {"value", 0}}));
    EXPECT_FALSE(ev["controls"][0].contains("value"));  // a text line shows no value
    // "after" passes over the text line at #1, so its first element is control 2 and its sixth is
    // control 7.
    EXPECT_EQ(ev["after"][0], (Json{{"n", 2}, {"value", 2}}));
    EXPECT_EQ(ev["after"][5], (Json{{"n", 7}, {"value", {1.0, 2.5, 3.0}}}));
    EXPECT_FALSE(ev.contains("panel"));
}

TEST_F(Dialogs, ACancelKeepsTheValuesAndAnEmptyScriptCancels) {
    // One entry serves two showings: the first is cancelled by the entry itself, the second
    // because no entry is left. In both cases the value 9 must not be applied.
    script({entry("Main", {{"Copies:", 9}}, "cancel")});
    auto controls = mainRequester();
    EXPECT_EQ(qh::showDialog("Main", controls, nullptr), qh::Press::Cancel);
    EXPECT_EQ(qh::showDialog("Main", controls, nullptr), qh::Press::Cancel);
    auto log = qt::readLog(dir + "/log.jsonl");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1]["press"], "cancel");
    EXPECT_EQ(log[1]["after"], Json::array());
}

TEST_F(Dialogs, PanelsLogTheirGeometryAndPositions) {
    script({entry("Panel", {{"On:", true}})});
    std::vector<DialogControl> controls = {control("On:", QDL_TYPE_BOOLEAN)};
    controls[0].x = 10;
    controls[0].y = 35;
    // Passing a geometry turns the showing into a panel. The log then gains the position of the
    // control and the panel's own rectangle.
    qh::PanelGeometry g{700, 500, 200, 100};
    EXPECT_EQ(qh::showDialog("Panel", controls, &g), qh::Press::Ok);
    auto ev = qt::readLog(dir + "/log.jsonl").at(0);
    EXPECT_EQ(ev["controls"][0]["x"], 10);
    EXPECT_EQ(ev["controls"][0]["y"], 35);
    EXPECT_EQ(ev["after"][0]["value"], true);
    EXPECT_EQ(ev["panel"], (Json{{"x", 700}, {"y", 500}, {"w", 200}, {"h", 100}}));
}

TEST_F(Dialogs, TextIsCutToTheFieldLength) {
    std::vector<DialogControl> controls = {control("File:", QDL_TYPE_TEXT)};
    // A text that is too long is not a mismatch: the first 5 of the 8 characters are kept and the
    // showing goes on.
    controls[0].maxText = 5;
    script({entry("F", {{"File:", "abcdefgh"}})});
    qh::showDialog("F", controls, nullptr);
    EXPECT_EQ(controls[0].value.text, "abcde");
}

// One script entry that must not fit mainRequester() shown as "Main". The message is a regular
// expression, so brackets, stars and question marks meant literally are escaped.
struct Mismatch {
    const char *title;
    Json set;
    const char *press;
    const char *message;
};

class DialogMismatch : public Dialogs, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(DialogMismatch, StopsWithExit3AndNamesTheProblem) {
    const Mismatch &m = GetParam();
    script({entry(m.title, m.set, m.press)});
    auto controls = mainRequester();
    // The showing runs in a child process, so the host's exit does not end the test program, and
    // whatever it changes in core() or controls is lost with the child. The pattern may match any
    // part of what the child writes to the error stream.
    EXPECT_EXIT(qh::showDialog("Main", controls, nullptr), ::testing::ExitedWithCode(3), m.message);
}

// Several rows sit just past a limit: "#11" with ten controls, and item 3 of "Settings:", whose
// items are 0 to 2. "Main *" fails because the blank before the star is part of the required
// beginning, and "Main" does not have it. "Angel:" and "Mian" also check that the message suggests
// the near miss.
INSTANTIATE_TEST_SUITE_P(
    Script, DialogMismatch,
    ::testing::Values(
        Mismatch{"Other", Json::object(), "ok", "expected dialog \"Other\" but the plug-in showed \"Main\""},
        Mismatch{"Main", {{"Nope:", 1}}, "ok", "unknown label \"Nope:\""},
        Mismatch{"Main", {{"Angel:", 1}}, "ok", "unknown label \"Angel:\" \\(did you mean 'Angle:', "},
        Mismatch{"Mian", Json::object(), "ok", "expected dialog \"Mian\" but the plug-in showed \"Main\" "
                                               "\\(did you mean 'Main'\\?\\)"},
        Mismatch{"Main *", Json::object(), "ok", "expected dialog \"Main \\*\" but the plug-in showed"},
        Mismatch{"Main", {{" ", 1}}, "ok", "label \" \" is ambiguous: 2 controls"},
        Mismatch{"Main", {{"Info", 1}}, "ok", "label \"Info\" belongs to a text line"},
        Mismatch{"Main", {{"#1", 1}}, "ok", "control #1 .* shows text only"},
        Mismatch{"Main", {{"#11", 1}}, "ok", "no control #11"},
        Mismatch{"Main", {{"Settings:", "Jitter"}}, "ok", "has no item \"Jitter\""},
        Mismatch{"Main", {{"Settings:", 3}}, "ok", "has no item 3"},
        Mismatch{"Main", {{"Copies:", 2.5}}, "ok", "takes a whole number"},
        Mismatch{"Main", {{"Angle:", "x"}}, "ok", "takes a number"},
        Mismatch{"Main", {{"Center:", {1, 2}}}, "ok", "takes a vector"},
        // A script's JSON cannot hold them (1e999 is refused as invalid JSON), but a value that
        // reaches a control is checked all the same.
        Mismatch{"Main", {{"Angle:", std::numeric_limits<double>::infinity()}}, "ok",
                 "control \"Angle:\" takes a finite number, not null"},
        Mismatch{"Main", {{"Center:", {1.0, std::nan(""), 3.0}}}, "ok", "takes a vector \\[x, y, z\\] of finite numbers"},
        Mismatch{"Main", {{"Project filename:", 3}}, "ok", "takes a text"}));

// Unlike a requester, which an exhausted script simply cancels, a panel without an entry stops the
// host with exit 3.
TEST_F(Dialogs, APanelCannotOutliveTheScript) {
    script({});
    std::vector<DialogControl> controls = {control("On:", QDL_TYPE_BOOLEAN)};
    qh::PanelGeometry g;
    EXPECT_EXIT(qh::showDialog("Main Panel", controls, &g), ::testing::ExitedWithCode(3),
                "script ended while panel \"Main Panel\" was open");
}

TEST_F(Dialogs, CreationFailuresAreTakenOnlyForTheirTitle) {
    qh::DialogEntry create;
    create.title = "A";
    create.fail = "create";
    qh::DialogEntry add;
    add.title = "B";
    add.fail = "add_control";
    add.control = 3;
    script({create, add});
    // A failure is used up only when the entry at the cursor has both the right title and the
    // right kind. "B" does not match the first entry, and asking "A" for an add_control failure
    // finds the wrong kind, so the cursor stays at 0. Creating "A" moves it to 1; creating "B" is
    // again the wrong kind; adding controls to "B" yields 3 and moves it to 2.
    EXPECT_FALSE(qh::takeCreateFailure("B"));
    // 0 means that no control is to fail, so scripted control numbers start at 1.
    EXPECT_EQ(qh::takeAddControlFailure("A"), 0);
    EXPECT_TRUE(qh::takeCreateFailure("A"));
    EXPECT_FALSE(qh::takeCreateFailure("B"));
    EXPECT_EQ(qh::takeAddControlFailure("B"), 3);
    EXPECT_EQ(qh::core().dialogCursor, 2u);
}

TEST_F(Dialogs, AShowingWhereTheScriptExpectsAFailureIsAMismatch) {
    qh::DialogEntry create;
    create.title = "A";
    create.fail = "create";
    script({create});
    auto controls = mainRequester();
    // The titles differ as well, but the message must name the creation failure that did not
    // happen, not a title mismatch.
    EXPECT_EXIT(qh::showDialog("Main", controls, nullptr), ::testing::ExitedWithCode(3),
                "expected the creation of \"A\" to fail");
}

TEST_F(Dialogs, FileAnswersComeInOrderAndNullCancels) {
    // A string is a chosen file and nullopt a cancel. The third request below finds the list used
    // up and is answered as a cancel too.
    run.files = {std::string("out/a"), std::nullopt};
    script({});
    // script() does not rewind this cursor, and core() outlives the test, so a value left by
    // earlier requests would skip answers.
    qh::core().fileCursor = 0;
    EXPECT_EQ(qh::answerFileRequest("T", "n", "f"), std::optional<std::string>("out/a"));
    EXPECT_EQ(qh::answerFileRequest("T", "n", "f"), std::nullopt);
    EXPECT_EQ(qh::answerFileRequest("T", "n", "f"), std::nullopt);
    auto log = qt::readLog(dir + "/log.jsonl");
    EXPECT_EQ(log[0], (Json{{"ev", "file_request"}, {"title", "T"}, {"name", "n"}, {"folder", "f"},
                            {"answer", "out/a"}}));
    EXPECT_TRUE(log[1]["answer"].is_null());
}

TEST_F(Dialogs, TheScriptedCommandFailureHitsItsCallOnly) {
    // The call number counts from zero: with 2, the first two calls go through, the third gets
    // code 7, and the fourth goes through again.
    run.failCall = 2;
    run.failCode = 7;
    script({});
    qh::core().commandCalls = 0;
    EXPECT_EQ(qh::takeCommandFailure(), std::nullopt);
    EXPECT_EQ(qh::takeCommandFailure(), std::nullopt);
    EXPECT_EQ(qh::takeCommandFailure(), std::optional<int>(7));
    EXPECT_EQ(qh::takeCommandFailure(), std::nullopt);
}

TEST_F(Dialogs, TheMonitorStopsAtTheScriptedStepCountedOverTheRun) {
    // Unlike failCall, this counts from one, and over all monitors of the run. Each of the two
    // monitors below takes two steps, so the third step is the first one of the second monitor.
    // Only that step answers 1; the stop does not last, and the fourth answers 0.
    run.stopAtStep = 3;
    script({});
    qh::core().monitorSteps = 0;
    auto *service = qh::monitorService();
    std::vector<int> answers;
    for (int m = 0; m < 2; ++m) {
        // The calls go in the order create, init, step, done, destroy, and each function of the
        // monitor is handed that monitor's own data pointer.
        Monitor *mon = service->createMonitor("Working", nullptr);
        mon->initMonitor(mon->data, 2);
        for (int s = 0; s < 2; ++s) answers.push_back(mon->stepMonitor(mon->data, 1));
        mon->doneMonitor(mon->data);
        service->destroyMonitor(mon);
    }
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 1, 0}));
    auto log = qt::readLog(dir + "/log.jsonl");
    EXPECT_EQ(log[0], (Json{{"ev", "monitor"}, {"op", "create"}, {"title", "Working"}}));
    EXPECT_EQ(log[1], (Json{{"ev", "monitor"}, {"op", "init"}, {"total", 2}}));
    EXPECT_EQ(log[2], (Json{{"ev", "monitor"}, {"op", "step"}, {"answer", 0}}));
}

}  // namespace

namespace {

TEST(LogNumbers, WholeValuesPrintWithoutAFractionAndOthersRoundTrip) {
    EXPECT_EQ(qh::numberJson(90.0).dump(), "90");
    EXPECT_EQ(qh::numberJson(-3.0).dump(), "-3");
    EXPECT_EQ(qh::numberJson(0.1).dump(), "0.1");
    // An integer has no negative zero, so this value must stay a fraction to keep its sign.
    EXPECT_EQ(qh::numberJson(-0.0).dump(), "-0.0");
    EXPECT_EQ(qh::numberJson(1e300).dump(), "1e+300");
    double third = 1.0 / 3.0;
    // The comparison is exact on purpose: the printed text has to read back as the very same
    // double, not just a close one.
    EXPECT_EQ(std::stod(qh::numberJson(third).dump()), third);
}

}  // namespace

namespace {

// The settings panel's way of labelling: trailing spaces that belong to the label.
std::vector<DialogControl> framesPanel() {
    // "Twin ", " Twin" and "Twin" are equal once trimmed, so only an exact comparison can single
    // out the last one.
    return {control("Starting frame:   ", QDL_TYPE_INTEGER), control("Ending frame:    ", QDL_TYPE_INTEGER),
            control("Twin ", QDL_TYPE_INTEGER), control(" Twin", QDL_TYPE_INTEGER),
            control("Twin", QDL_TYPE_INTEGER), control("Start Coord (X,Y,Z):  ", QDL_TYPE_VECTOR)};
}

TEST_F(Dialogs, LabelsMatchExactlyOrTrimmedWhenNoneMatchesExactly) {
    script({entry("Settings for rocks", {{"Starting frame:", 10},          // trimmed
                                         {"  Ending frame:", 60},          // trimmed both ends
                                         {"Twin", 3},                      // exact wins over two trimmed
                                         {"Start Coord (X,Y,Z):  ", {1, 2, 3}}})});
    auto controls = framesPanel();
    qh::PanelGeometry g;
    EXPECT_EQ(qh::showDialog("Settings for rocks", controls, &g), qh::Press::Ok);
    EXPECT_EQ(controls[0].value.integer, 10);
    EXPECT_EQ(controls[1].value.integer, 60);
    // Had "Twin" been compared trimmed at once, it would have fitted three controls. The exact
    // match must win and leave the other two at 0.
    EXPECT_EQ(controls[2].value.integer, 0);
    EXPECT_EQ(controls[3].value.integer, 0);
    EXPECT_EQ(controls[4].value.integer, 3);
    EXPECT_EQ(controls[5].value.vec[2], 3.0);
}

TEST_F(Dialogs, ATrimmedLabelMustStillNameOneControl) {
    // Neither label equals "Twin" exactly, so the trimmed comparison decides and finds both.
    std::vector<DialogControl> controls = {control("Twin ", QDL_TYPE_INTEGER), control(" Twin", QDL_TYPE_INTEGER)};
    script({entry("P", {{"Twin", 1}})});
    qh::PanelGeometry g;
    EXPECT_EXIT(qh::showDialog("P", controls, &g), ::testing::ExitedWithCode(3),
                "label \"Twin\" is ambiguous: 2 controls");
}

TEST_F(Dialogs, AnUnknownLabelNamesTheClosestOnes) {
    // Trimming works on the ends only, so the double blank inside this label prevents a match.
    script({entry("P", {{"Starting  frame", 1}})});
    auto controls = framesPanel();
    qh::PanelGeometry g;
    // Suggestions are quoted with their trailing blanks. The pattern ends after "or", leaving the
    // third suggestion open.
    EXPECT_EXIT(qh::showDialog("P", controls, &g), ::testing::ExitedWithCode(3),
                "dialog \"P\": unknown label \"Starting  frame\" \\(did you mean 'Starting frame:   ', "
                "'Ending frame:    ' or ");
}

TEST(DialogMatching, ATitleEndingInAStarMatchesEveryTitleThatBeginsSo) {
    EXPECT_TRUE(qh::titleMatches("Quendal3DPro Settings for *", "Quendal3DPro Settings for rocks"));
    // The star may stand for nothing at all, but the whole text before it, including the last
    // blank, must be present; the title ending in "fo" below therefore fails.
    EXPECT_TRUE(qh::titleMatches("Quendal3DPro Settings for *", "Quendal3DPro Settings for "));
    EXPECT_TRUE(qh::titleMatches("*", "anything"));
    EXPECT_TRUE(qh::titleMatches("Main", "Main"));
    EXPECT_FALSE(qh::titleMatches("Main", "Main Panel"));
    EXPECT_FALSE(qh::titleMatches("Quendal3DPro Settings for *", "Quendal3DPro Settings fo"));
    EXPECT_FALSE(qh::titleMatches("Main*x", "Main*"));  // a star elsewhere is a character
    EXPECT_TRUE(qh::titleMatches("Main*x", "Main*x"));
    // The closest name comes first, and the repeated "Scale:" is listed once, so four candidates
    // give three suggestions.
    EXPECT_EQ(qh::closestOnes("scale:", {"Scale:", "Rotate:", "Scale:", "Offset:"}),
              "did you mean 'Scale:', 'Rotate:' or 'Offset:'?");
    EXPECT_EQ(qh::closestOnes("x", {"Only"}), "did you mean 'Only'?");
    EXPECT_EQ(qh::closestOnes("x", {}), "");
}

TEST_F(Dialogs, AStarredTitleTakesTheEntryForAnyProjectName) {
    script({entry("Quendal3DPro Settings for *", {{"Starting frame:", 5}})});
    auto controls = framesPanel();
    qh::PanelGeometry g;
    EXPECT_EQ(qh::showDialog("Quendal3DPro Settings for other", controls, &g), qh::Press::Ok);
    EXPECT_EQ(controls[0].value.integer, 5);
    // The log keeps the title that was really shown, not the pattern that matched it.
    EXPECT_EQ(qt::readLog(dir + "/log.jsonl").at(0)["title"], "Quendal3DPro Settings for other");
}

}  // namespace
