// The activation: host checks, the template check, the command lookups, the copy count and the
// seeding, and how the stages' outcomes become the result code.
#include "lite/driver.h"

#include "lite/requesters.h"
#include "tests/lite/lite_fixture.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

// Adds nothing to the shared fixture but a suite name; googletest builds a fresh fixture object
// for each test, so what one test puts into host does not reach the next.
class Driver : public LiteTest {};

// The version is checked before any service lookup: the trace stays empty and not even the message
// service has been fetched, so this refusal can show no message.
TEST_F(Driver, AnotherVersionGivesResult1AndTouchesNothing) {
    host.addPoint(0, 0, 0);
    EXPECT_EQ(activate(2), 1);
    EXPECT_TRUE(host.trace.empty());
    EXPECT_EQ(gLite.messages, nullptr);
}

// The message service comes first in the lookups, and its absence ends the activation before the
// template is looked at.
TEST_F(Driver, MissingMessageServiceGivesResult2WithNothingElseAsked) {
    host.addPoint(0, 0, 0);
    host.missingServices.insert("Info Messages");
    EXPECT_EQ(activate(), 2);
    EXPECT_EQ(host.trace, (Strings{"lookup:Info Messages"}));
}

TEST_F(Driver, EmptyTemplateShowsItsMessageAndNoRequester) {
    // A leftover name is planted so that the emptying can be seen even on a run that stops at the
    // template check.
    strcpy(gLite.projectName, "c:\\old");
    EXPECT_EQ(activate(), 0);
    EXPECT_EQ(host.errors(), (Strings{"No template object found."}));
    EXPECT_FALSE(host.messageLog[0].second.has_value());
    EXPECT_TRUE(host.showings.empty());
    EXPECT_TRUE(host.commandLog.empty());
    EXPECT_EQ(gLite.projectName[0], '\0') << "the project name is emptied at every run";
    EXPECT_EQ(host.openSessions, 0);
}

TEST_F(Driver, CommandsAreLookedUpInTableOrderBeforeAnyRequester) {
    host.addPoint(0, 0, 0);
    activate();
    Strings lookups;
    // rfind with position 0 is a starts-with test, and 14 is the length of the prefix
    // "lookupCommand:", so the bare command name is left.
    for (const std::string &t : host.trace)
        if (t.rfind("lookupCommand:", 0) == 0) lookups.push_back(t.substr(14));
    EXPECT_EQ(lookups, (Strings{"SEL_HIDE", "SEL_UNHIDE", "PASTE", "SCALE", "ROTATE", "JITTER",
                                "TRIPLE", "MOVE", "BEND", "TWIST", "TAPER", "FIXEDFLEX", "SAVE"}));
    // SAVE is the last name looked up, so a code stored out of step with the CMD_ indices would
    // show here.
    EXPECT_EQ(gLite.commandCodes[CMD_SAVE], host.commandCode("SAVE"));
}

TEST_F(Driver, CancelledMainRequesterEndsQuietly) {
    host.addPoint(0, 0, 0);
    EXPECT_EQ(activate(), 0);  // no answer queued: the main requester is cancelled
    ASSERT_EQ(host.showings.size(), 1u);
    EXPECT_EQ(host.showings[0].title, kMain);
    EXPECT_TRUE(host.commandLog.empty());
}

TEST_F(Driver, ZeroOrNegativeCopyCountStopsQuietlyWithoutCommands) {
    for (int count : {0, -3}) {
        // Each count gets its own host and reset state, so nothing queued or logged for 0 can hide
        // a failure for -3; the entry point is therefore called directly with that host's
        // commands.
        fake::FakeHost h;
        resetLiteState();
        h.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        h.answer(kMain, {{"Settings:", "Global"}, {" ", "Continue"}});
        h.answer(kGlobal, {{"Number Of Copies:", count}});
        h.answer(kMain, {{" ", "Completed"}});
        EXPECT_EQ(activateQuendal(1, fake::lookupService, &h.commands, nullptr), 0) << count;
        EXPECT_TRUE(h.commandLog.empty()) << count;
        EXPECT_TRUE(h.monitorTitles.empty()) << count;
        EXPECT_EQ(gLite.copyLocations, nullptr);
    }
}

// The count of 3 differs from the 57 points on purpose: both the pastes and the monitor title must
// follow the points.
TEST_F(Driver, AtEveryPointMakesOneCopyPerTemplatePointWhateverTheCount) {
    for (int i = 0; i < 57; ++i) host.addPoint(i, 0, 0);
    host.emptyMask = 1u << 5;
    scriptGlobal({{"Number Of Copies:", 3}, {"Locations:", "At Every Point"}});
    scriptCompleted();
    EXPECT_EQ(activate(), 0);
    int pastes = 0;
    for (const auto &c : host.commandLog) pastes += c.name == "PASTE";
    EXPECT_EQ(pastes, 57 + 1) << "57 copies and one surfacing paste";
    EXPECT_EQ(host.monitorTitles[0], "Creating 57 copies...");
}

TEST_F(Driver, CountCopiesByLocationsIndex) {
    host.addPoint(0, 0, 0);
    host.addPoint(1, 0, 0);
    setIndex(SLOT_COPY_COUNT, 9);
    struct Case { int index; int expected; };
    // With 9 copies asked for and 2 points in the template, only index 2 takes the point count; an
    // index outside 0 to 4 gives 0, which an activation treats as nothing to do.
    for (Case c : {Case{0, 9}, Case{1, 9}, Case{2, 2}, Case{3, 9}, Case{4, 9}, Case{5, 0}, Case{-1, 0}}) {
        setIndex(SLOT_LOCATIONS, c.index);
        EXPECT_EQ(countCopies(&host.commands), c.expected) << c.index;
    }
    // Counting the points must not leave a mesh session open.
    EXPECT_EQ(host.openSessions, 0);
}

// Two runs with the seed kept draw the same sequence; without it the next run goes on.  Along
// edges every copy draws exactly three values, so the generator state tells the draws.
TEST_F(Driver, SeedingDecidesWhetherRunsRepeat) {
    addGroundSquare();
    // Several bits are set because each of the three runs needs an empty layer for its surfacing
    // stage.
    host.emptyMask = 0b1111100000;
    scriptGlobal({{"Number Of Copies:", 4},
                  {"Locations:", "Along Edges"},
                  {"Random Seed:", 77},
                  {"Avoid random seed regeneration:", "Yes"}});
    scriptCompleted();
    ASSERT_EQ(activate(), 0);
    auto firstRun = host.commandLog;
    // 4 copies with 3 draws each make 12 steps from seed 77.
    EXPECT_EQ(gLite.random.state, stateAfter(77, 12));

    host.commandLog.clear();
    scriptCompleted();  // the settings are kept: "Completed" at once
    ASSERT_EQ(activate(), 0);
    // The loop below indexes both logs with the same i, so their lengths must agree first.
    ASSERT_EQ(host.commandLog.size(), firstRun.size());
    // The copy stage repeats exactly (the surfacing stage goes to another empty layer).
    for (size_t i = 0; firstRun[i].name != "SEL_UNHIDE"; ++i) {
        EXPECT_EQ(firstRun[i].name, host.commandLog[i].name);
        for (size_t k = 0; k < firstRun[i].args.size(); ++k)
            if (firstRun[i].args[k].type == QDL_TYPE_VECTOR) {
                EXPECT_EQ(0, memcmp(firstRun[i].args[k].vec, host.commandLog[i].args[k].vec,
                                    sizeof(double[3])))
                    << i;
            }
    }
    EXPECT_EQ(gLite.random.state, stateAfter(77, 12));

    host.commandLog.clear();
    scriptGlobal({{"Avoid random seed regeneration:", "No"}});
    scriptCompleted();
    ASSERT_EQ(activate(), 0);
    // The generator goes on from where the second run left it, so the state is 24 draws past seed
    // 77 in total.
    EXPECT_EQ(gLite.random.state, stateAfter(stateAfter(77, 12), 12));
    // Index 3 is the command after two SEL_HIDE and the first PASTE; the size covers its first
    // argument only.
    EXPECT_NE(0, memcmp(firstRun[3].args.data(), host.commandLog[3].args.data(), sizeof(RequestValue)))
        << "the first copy moves elsewhere";
}

TEST_F(Driver, FailedLocationStageGivesResult4AndReleasesTheTables) {
    host.addPoint(0, 0, 0);
    host.addPoint(1, 0, 0);
    host.addPoint(1, 1, 0);
    host.addPoint(0, 1, 0);
    // One polygon with four corners is enough to make the sampler refuse the template.
    host.addPolygon({0, 1, 2, 3});
    scriptGlobal({{"Number Of Copies:", 2}});
    scriptCompleted();
    EXPECT_EQ(activate(), 4);
    EXPECT_EQ(host.errors(), (Strings{"Template object must be tripled."}));
    EXPECT_TRUE(host.commandLog.empty());
    EXPECT_EQ(gLite.copyLocations, nullptr);
    // Two codes are in play: the session is closed with the sampler's own 5, while the activation
    // returns 4 for the failed stage.
    EXPECT_EQ(host.sessionEndCodes.back(), 5) << "the session ends with the sampler's result";
}

TEST_F(Driver, CommandErrorInTheCopyStageIsReportedAsInternalError) {
    addGroundSquare();
    host.emptyMask = 1u << 5;
    scriptGlobal({{"Number Of Copies:", 2}});
    scriptCompleted();
    // The key counts commands from 0, and the value 7 is the error that must come back unchanged
    // as the activation's result and in the second message.
    host.failCall[2] = 7;  // SEL_HIDE, SEL_HIDE, then the first PASTE
    EXPECT_EQ(activate(), 7);
    ASSERT_EQ(host.messageLog.size(), 2u);
    EXPECT_EQ(host.messageLog[0].text, "QuendalLite/Pro Plug-in Error: PASTE");
    EXPECT_TRUE(host.messageLog[1].error);
    EXPECT_EQ(host.messageLog[1].text, "QuendalLite Plug-in Internal Error");
    EXPECT_EQ(host.messageLog[1].second, std::optional<std::string>("Error Code: 7"));
    EXPECT_EQ(host.monitorTitles, (Strings{"Creating 2 copies..."})) << "no surfacing stage";
    // The monitor opened for the copy stage has to be released on the error path too.
    EXPECT_EQ(host.monitorsAlive, 0);
}

TEST_F(Driver, MissingMonitorInCopyStageIsAnInternalErrorWithCode2) {
    addGroundSquare();
    scriptGlobal({{"Number Of Copies:", 1}});
    scriptCompleted();
    host.missingServices.insert("LWM: Dynamic Monitor");
    EXPECT_EQ(activate(), 2);
    ASSERT_EQ(host.messageLog.size(), 1u);
    EXPECT_EQ(host.messageLog[0].second, std::optional<std::string>("Error Code: 2"));
    // The two hides have already run when the monitor turns out to be missing, so the stage must
    // still undo them although nothing was pasted.
    EXPECT_EQ(host.commandNames(), (Strings{"SEL_HIDE", "SEL_HIDE", "SEL_UNHIDE"}))
        << "the model is shown again";
}

// The template has no points here either, yet the result is 2 with its own message, not the 0 of
// an empty template.
TEST_F(Driver, NoMeshSessionIsAClearError) {
    host.noSession = true;
    EXPECT_EQ(activate(), 2);
    EXPECT_EQ(host.errors(), (Strings{"Could not open a mesh-edit session."}));
}

}  // namespace
}  // namespace lite_test
