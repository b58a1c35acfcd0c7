// What both real plug-ins do first when the real hosts activate them: the version check, the
// message service, the template check, the command lookups, and the Layout plug-in's first
// activation.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using qt::Json;

// One run with no scripted answers: a requester that comes up is cancelled, as the
// cancelled-requester test below shows in the log.
Json oneEmptyRun() { return {{"runs", Json::array({Json::object()})}}; }

// Script and log sit in the one folder held by the object, so log() has something to read only
// after run() has started the host.
struct Modeler {
    std::string dir = qt::scratchDir();
    // Writes the script before the host starts, then puts the test's own options after --script
    // and --log. Without a script argument the run is the empty one.
    qt::RunResult run(const std::vector<std::string> &extra, const Json &script = oneEmptyRun()) {
        qt::writeJson(dir + "/s.json", script);
        std::vector<std::string> args = {"--script", dir + "/s.json", "--log", dir + "/log.jsonl"};
        args.insert(args.end(), extra.begin(), extra.end());
        return qt::run("quendal-modeler", args);
    }
    std::vector<Json> log() { return qt::readLog(dir + "/log.jsonl"); }
};

// The plug-in's result and the host's exit status are separate numbers: the plug-in returns 1, the
// log records code 1, and the host exits with 5. The message counts runs from 1, the log from 0,
// so "run 1" and "run": 0 are the same run.
TEST(ModelerActivation, AnotherVersionGivesResult1AndTouchesNothing) {
    Modeler m;
    auto r = m.run({"--host-version", "2", "--template", qt::objectFile("LWS_simple_cube.lwo")});
    ASSERT_EQ(r.exitCode, 5) << r.err;
    EXPECT_EQ(r.err, "quendal-modeler: run 1: the plug-in returned 1\n");
    auto log = m.log();
    ASSERT_EQ(log.size(), 2u) << "no service may be looked up";
    EXPECT_EQ(log[0], (Json{{"ev", "activate"}, {"run", 0}, {"version", 2}}));
    EXPECT_EQ(log[1], (Json{{"ev", "result"}, {"run", 0}, {"code", 1}}));
}

// A template is given, so the missing service alone can end the run. A single lookup in the log
// means the plug-in gave up at the first one instead of trying others.
TEST(ModelerActivation, WithoutInfoMessagesTheResultIs2) {
    Modeler m;
    auto r = m.run({"--without", "Info Messages", "--template", qt::objectFile("LWS_simple_cube.lwo")});
    ASSERT_EQ(r.exitCode, 5) << r.err;
    auto log = m.log();
    EXPECT_EQ(qt::eventsOf(log, "lookup").size(), 1u);
    EXPECT_EQ(qt::eventsOf(log, "result")[0]["code"], 2);
}

TEST(ModelerActivation, AnEmptyTemplateStopsWithItsMessageAndNoRequester) {
    Modeler m;
    auto r = m.run({});
    ASSERT_EQ(r.exitCode, 5) << r.err;  // an error shown is a failure, though the result is 0
    // The host's hint names the option that gives a template; the log holds the message alone.
    EXPECT_EQ(r.err, "error: No template object found.\n"
                     "quendal-modeler: hint: --template FILE loads an object (LWO2, LWOB or OBJ) into "
                     "the template layers\n");
    EXPECT_EQ(r.out.find("error:"), std::string::npos) << r.out;
    auto log = m.log();
    auto messages = qt::eventsOf(log, "message");
    ASSERT_EQ(messages.size(), 1u);
    // Compares the whole event, so an extra field fails the test, and "second" has to be present
    // as a JSON null.
    EXPECT_EQ(messages[0], (Json{{"ev", "message"}, {"kind", "error"},
                                 {"text", "No template object found."}, {"second", nullptr}}));
    EXPECT_TRUE(qt::eventsOf(log, "dialog").empty());
    EXPECT_TRUE(qt::eventsOf(log, "command").empty());
    EXPECT_EQ(qt::eventsOf(log, "result")[0]["code"], 0);
}

// Result 0 gives exit status 0 here, whereas the empty template above also returns 0 but exits
// with 5 because an error was shown.
TEST(ModelerActivation, ACancelledMainRequesterEndsTheRunQuietly) {
    Modeler m;
    auto r = m.run({"--template", qt::objectFile("LWS_simple_cube.lwo")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto log = m.log();
    auto dialogs = qt::eventsOf(log, "dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]["title"], "QuendalLite/Pro");
    EXPECT_EQ(dialogs[0]["press"], "cancel");
    EXPECT_EQ(qt::eventsOf(log, "result")[0]["code"], 0);
}

// Titles are compared whole: the one shown is the beginning of the scripted one and still counts
// as a mismatch, with its own status 3 instead of 5.
TEST(ModelerActivation, AScriptThatNamesAnotherTitleExitsWith3) {
    Modeler m;
    Json script = {{"runs", Json::array({{{"dialogs", Json::array({{{"title", "QuendalLite/Pro Global Settings"}}})}}})}};
    auto r = m.run({"--template", qt::objectFile("LWS_simple_cube.lwo")}, script);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("expected dialog \"QuendalLite/Pro Global Settings\" but the plug-in showed \"QuendalLite/Pro\""),
              std::string::npos) << r.err;
}

// One host call plays two runs, each closing the main panel with DONE. Two dialogs, both with the
// main panel's title, leave no room for a configure panel, which would raise the count or bring
// another title.
TEST(LayoutActivation, FirstActivationBuildsTheSettingsUnseenThenShowsTheMainPanel) {
    std::string dir = qt::scratchDir();
    Json done = {{"title", "Quendal3DPro Layout Plug-in (V1.0)"}, {"set", {{"", "DONE"}}}};
    qt::writeJson(dir + "/s.json", {{"runs", Json::array({{{"dialogs", {done}}}, {{"dialogs", {done}}}})}});
    auto r = qt::run("quendal-layout", {"--script", dir + "/s.json", "--log", dir + "/log.jsonl"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto log = qt::readLog(dir + "/log.jsonl");
    auto dialogs = qt::eventsOf(log, "dialog");
    ASSERT_EQ(dialogs.size(), 2u) << "the hidden configure panel is never shown";
    for (const auto &d : dialogs) EXPECT_EQ(d["title"], "Quendal3DPro Layout Plug-in (V1.0)");
    auto results = qt::eventsOf(log, "result");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["code"], 0);
    EXPECT_EQ(results[1]["code"], 0);
}

}  // namespace
