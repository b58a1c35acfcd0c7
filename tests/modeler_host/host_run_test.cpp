// quendal-modeler run end to end with a small check plug-in that follows a plan: the model
// options, template and clipboard files, the services as a loaded plug-in sees them, the log,
// the scripted failures, runs sharing one model, and the model saved at exit.
#include <gtest/gtest.h>

#include "headless/objects/object_io.h"
#include "tests/support/test_support.h"

namespace {

// Starts quendal-modeler as a child process and checks what it leaves behind: exit status, both
// output streams, the JSON log and the saved files. Tests of the check plug-in go through runHost,
// which writes a plan and a script, runs the host and gathers the outcome in a HostRun. Tests that
// answer the requesters of QuendalLite/Pro call qt::run directly with a script of their own. The
// check plug-in's info messages keep their order, so a test finds a report by its position in the
// plan. Plan, script and log have fixed names in the given folder, so a second run there replaces
// the first one's files.
struct HostRun {
    qt::RunResult result;
    std::vector<qt::Json> log;
    std::vector<std::string> infos;  // the plug-in's reports, in order
};

// Writes a unit cube centred on the origin: 8 points and 6 quads. The counts expected below rest
// on these numbers, such as 12 polygons once each quad is split in two. Calling it twice for one
// folder rewrites the same bytes, so one path can serve as template and clipboard.
std::string cubeObj(const std::string &dir) {
    std::string path = dir + "/cube.obj";
    qt::writeFile(path,
                  "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv -0.5 0.5 -0.5\nv 0.5 0.5 -0.5\n"
                  "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv -0.5 0.5 0.5\nv 0.5 0.5 0.5\n"
                  "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n");
    return path;
}

// The default script holds one run without any entries. A caller that needs the log or plan of an
// earlier run in the same folder must read it before calling again.
HostRun runHost(const std::string &dir, const std::vector<std::string> &plan,
                std::vector<std::string> args, const qt::Json &script = qt::Json::parse(R"({"runs":[{}]})")) {
    std::string planText;
    for (const std::string &line : plan) planText += line + "\n";
    qt::writeFile(dir + "/plan.txt", planText);
    qt::writeJson(dir + "/script.json", script);
    // These options come after the caller's. They are valid in themselves, so in the tests of bad
    // options only the caller's own can be refused.
    args.insert(args.end(), {"--plugin", qt::bin("modeler_check_plugin.so"), "--script",
                             dir + "/script.json", "--log", dir + "/log.jsonl"});
    HostRun run;
    // The plan reaches the plug-in through the environment, since the command line belongs to the
    // host.
    run.result = qt::run(qt::bin("quendal-modeler"), args, {"QDL_CHECK_PLAN=" + dir + "/plan.txt"});
    run.log = qt::readLog(dir + "/log.jsonl");
    // Errors and other kinds of message are left out, so they do not shift the positions in infos;
    // a test looks for them on standard error instead.
    for (const qt::Json &e : qt::eventsOf(run.log, "message"))
        if (e["kind"] == "info") run.infos.push_back(e["text"]);
    return run;
}

TEST(ModelerHostRun, TemplateLayersLayerCountAndMasks) {
    std::string dir = qt::scratchDir();
    // The hierarchy file's four layers: the first into layer 1, the other three into layer 2.
    HostRun r = runHost(dir, {"count 2", "layers", "cmd setlayer 0 l:0x8", "layers", "count 0"},
                        {"--layers", "4", "--edit-layers", "3", "--template-layers", "1,2",
                         "--template", qt::objectFile("LWO2_hierarchy.lwo")});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    ASSERT_EQ(r.infos.size(), 5u);
    EXPECT_EQ(r.infos[0], "count 2 points 290 polygons 306");
    // In a mask, layer n is bit n-1: edited layer 3 gives 4, and the empty layers 3 and 4 give 4 +
    // 8 = 12. After setlayer with 0x8 the edited layer is 4, so mask1 becomes 8 while mask5 stays
    // the same.
    EXPECT_EQ(r.infos[1], "layers 4 mask1 4 mask5 12");  // layers 3 and 4 are empty
    EXPECT_EQ(r.infos[2], "setlayer -> 0");
    EXPECT_EQ(r.infos[3], "layers 4 mask1 8 mask5 12");
    EXPECT_EQ(r.infos[4], "count 0 points 0 polygons 0");
}

TEST(ModelerHostRun, CopiesArePastedTransformedHiddenSavedAndTheModelWrittenAtExit) {
    std::string dir = qt::scratchDir();
    // Hiding the first copy before the second PASTE keeps it out of the later MOVE; otherwise its
    // first point would be scanned at y 5.5 instead of 0.5. The rotation takes (x, y) to (y, -x),
    // so OBJ point 2, (0.5, -0.5), goes to (-0.5, -0.5) and then to (9.5, -0.5), the second point
    // of the scan.
    HostRun r = runHost(dir,
                        {"cmd SEL_HIDE 0 s:UNSELECTED", "cmd PASTE 1", "cmd ROTATE 1 f:90 s:Z v:0,0,0",
                         "cmd MOVE 1 v:10,0,0", "cmd SEL_HIDE 0 s:SELECTED", "cmd PASTE 1",
                         "cmd MOVE 1 v:0,5,0", "cmd SEL_UNHIDE 0", "scan 1",
                         "cmd SAVE 1 s:" + dir + "/copies.lwo", "cmd setlayer 0 l:0x4",
                         "cmd PASTE 1", "cmd TRIPLE 1", "count 1"},
                        {"--clipboard", cubeObj(dir), "--save-model", dir + "/model.lwo"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    // OBJ point 1 (-0.5, -0.5, -0.5) is (-0.5, -0.5, 0.5) left-handed; about Z by 90 it goes to
    // (-0.5, 0.5, 0.5), then by the move to (9.5, 0.5, 0.5).
    EXPECT_EQ(r.infos.at(8), "scan (9.5 0.5 0.5) (9.5 -0.5 0.5) (10.5 0.5 0.5)");
    // The last PASTE went to layer 3, chosen by setlayer 0x4, so only one cube is counted there.
    // TRIPLE turns its 6 quads into 12 triangles and adds no points.
    EXPECT_EQ(r.infos.at(13), "count 1 points 8 polygons 12");

    auto commands = qt::eventsOf(r.log, "command");
    // The plan has 14 lines; scan and count are not commands, but setlayer is logged as one.
    ASSERT_EQ(commands.size(), 12u);
    // Compared as text, so the order of the keys and the form of the numbers count: the float 90
    // is logged without a decimal point.
    EXPECT_EQ(commands[2].dump(),
              R"({"ev":"command","name":"ROTATE","mode":1,"args":[["float",90],["string","Z"],)"
              R"(["vector",[0,0,0]]],"result":0})");
    for (const auto &c : commands) EXPECT_EQ(c["result"], 0) << c.dump();

    qh::ObjectData copies, model;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(dir + "/copies.lwo", copies, error)) << error;
    // SAVE came before the paste into layer 3, so this file has only the first layer, with two
    // cubes: 16 points and 12 quads.
    ASSERT_EQ(copies.layers.size(), 1u);
    EXPECT_EQ(copies.layers[0].points.size(), 16u);
    EXPECT_EQ(copies.layers[0].polygons.size(), 12u);
    ASSERT_TRUE(qh::readObjectFile(dir + "/model.lwo", model, error)) << error;
    ASSERT_EQ(model.layers.size(), 2u);
    // Layer numbers in the object file start at 0, one below those of the options. The empty
    // layers between are not written, so the second entry here is number 2.
    EXPECT_EQ(model.layers[0].number, 0);
    EXPECT_EQ(model.layers[0].points.size(), 16u);
    EXPECT_EQ(model.layers[1].number, 2);  // layer 3
    EXPECT_EQ(model.layers[1].polygons.size(), 12u);
}

TEST(ModelerHostRun, JitterFollowsTheHostSeed) {
    // Returns the whole saved file, so the test also requires that nothing else that differs
    // between runs, such as the folder's name, gets into its bytes.
    auto saved = [](const std::string &seed) {
        std::string dir = qt::scratchDir() + "/" + seed + std::to_string(rand());
        HostRun r = runHost(dir, {"cmd PASTE 1", "cmd JITTER 1 v:0.1,0.1,0.1 s:UNIFORM v:0,0,0"},
                            {"--clipboard", cubeObj(dir), "--host-seed", seed, "--save-model",
                             dir + "/m.lwo"});
        EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
        return qt::readFile(dir + "/m.lwo");
    };
    std::string a = saved("11"), b = saved("11"), c = saved("12");
    // Without this check, two empty results would pass as equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(ModelerHostRun, RunsShareTheModelAndScriptedFailuresHitTheirCall) {
    std::string dir = qt::scratchDir();
    // Calls are counted from 0 within a run, so call 1 is the MOVE after the PASTE.
    qt::Json script = qt::Json::parse(R"({"runs":[{}, {"fail_command":{"call":1,"code":5}}]})");
    HostRun r = runHost(dir, {"cmd PASTE 1", "cmd MOVE 1 v:1,0,0", "count 1"},
                        {"--clipboard", cubeObj(dir)}, script);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    // The second run follows the plan from its start on the model the first one left: 8 + 8 points
    // and 6 + 6 polygons. The plug-in goes on to count after the failed MOVE.
    EXPECT_EQ(r.infos, (std::vector<std::string>{"PASTE -> 0", "MOVE -> 0", "count 1 points 8 polygons 6",
                                                 "PASTE -> 0", "MOVE -> 5", "count 1 points 16 polygons 12"}));
}

TEST(ModelerHostRun, RequesterFileRequestAndMonitorThroughTheScript) {
    std::string dir = qt::scratchDir();
    qt::Json script = qt::Json::parse(R"({"runs":[{
        "dialogs":[{"title":"Check","set":{"Name:":"rocks","Count:":12}},
                   {"title":"Gone","fail":"create"},
                   {"title":"Short","fail":"add_control","control":2}],
        "files":["out/rocks", null],
        "monitor":{"stop_at_step":3}}]})");
    HostRun r = runHost(dir, {"request Check", "request Gone", "request Short", "file", "file", "monitor 10"},
                        {}, script);
    // Failures and stops that the script itself orders leave the exit status at 0.
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    // A null file entry declines the request and leaves the name as it was. The script counts
    // monitor steps from 1 while this report is one lower: stop_at_step 3 reads "stopped at 2".
    EXPECT_EQ(r.infos, (std::vector<std::string>{"posted 1 name rocks count 12", "requester not created",
                                                 "control failed 1 -1", "file 1 out/rocks",
                                                 "file 0 unchanged", "monitor stopped at 2"}));
}

TEST(ModelerHostRun, BadCommandsGiveTheirResultCodes) {
    std::string dir = qt::scratchDir();
    HostRun r = runHost(dir, {"cmd ROTATE 1 f:90", "cmd NOPE 1", "cmd SAVE 1 s:" + dir + "/none/x.lwo",
                              "cmd SEL_HIDE 0 s:ALL"},
                        {});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    // ROTATE lacks the axis and centre it is given elsewhere, and SEL_HIDE gets a word other than
    // SELECTED or UNSELECTED: both give 2. An unknown command gives 1, and a SAVE into a folder
    // that does not exist gives 3.
    EXPECT_EQ(r.infos, (std::vector<std::string>{"ROTATE -> 2", "NOPE -> 1", "SAVE -> 3", "SEL_HIDE -> 2"}));
}

struct BadOptions {
    std::vector<std::string> args;
    int exitCode;
    // Only a part of the expected error text, found anywhere on standard error.
    const char *message;
};

class ModelerHostOptions : public ::testing::TestWithParam<BadOptions> {};

// The plan is empty, so the refusal can come only from the options or the files they name.
TEST_P(ModelerHostOptions, AreRefusedWithAReason) {
    std::string dir = qt::scratchDir();
    HostRun r = runHost(dir, {}, GetParam().args);
    EXPECT_EQ(r.result.exitCode, GetParam().exitCode) << r.result.err;
    EXPECT_NE(r.result.err.find(GetParam().message), std::string::npos) << r.result.err;
}

// Exit 2 marks options and input files refused at the start; exit 1 marks a model that could not
// be written at exit. Layer 11 is refused because the host has ten layers unless told otherwise,
// and layer 4 because --layers 3 lowers that limit.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelerHostOptions,
    ::testing::Values(BadOptions{{"--layers", "33"}, 2, "--layers takes a number from 1 to 32"},
                      BadOptions{{"--layers", "0"}, 2, "--layers"},
                      BadOptions{{"--edit-layers", "11"}, 2, "--edit-layers: bad layer \"11\""},
                      BadOptions{{"--layers", "3", "--template-layers", "1,4"}, 2, "bad layer \"4\""},
                      BadOptions{{"--edit-layers", ""}, 2, "empty layer list"},
                      BadOptions{{"--template", "/no/such/file.lwo"}, 2, "cannot read the template"},
                      BadOptions{{"--clipboard", "/etc/hostname"}, 2, "cannot read the clipboard"},
                      BadOptions{{"--host-seed", "-4"}, 2, "--host-seed"},
                      BadOptions{{"--save-model", "/no/such/folder/m.lwo"}, 1, "cannot save the model"}));

}  // namespace

// The exit status a batch job reads, and where each line goes.
struct ExitCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::vector<std::string> plan;
    const char *script;           // the script's runs
    int exitCode;
    const char *out;              // a line expected on standard output ("" none)
    const char *err;              // a line expected on standard error ("" none)
    // Counts the "result" events of the log. A run cut short outside a monitor has none, and
    // neither has a run that was skipped.
    size_t results;               // the runs activated
};

class ModelerHostExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ModelerHostExit, TellsFailureFromSuccess) {
    const ExitCase &c = GetParam();
    std::string dir = qt::scratchDir();
    HostRun r = runHost(dir, c.plan, {}, qt::Json::parse(c.script));
    EXPECT_EQ(r.result.exitCode, c.exitCode) << r.result.out << r.result.err;
    // An empty expectation skips the check; it does not demand a silent stream. The added newline
    // means the expected text must reach the end of its line.
    if (*c.out) {
        EXPECT_NE(r.result.out.find(std::string(c.out) + "\n"), std::string::npos) << r.result.out;
    }
    if (*c.err) {
        EXPECT_NE(r.result.err.find(std::string(c.err) + "\n"), std::string::npos) << r.result.err;
    }
    // Searched without the newline, so even a part of a longer line on the other stream fails the
    // test.
    if (*c.out) {
        EXPECT_EQ(r.result.err.find(c.out), std::string::npos) << "on both: " << r.result.err;
    }
    if (*c.err) {
        EXPECT_EQ(r.result.out.find(c.err), std::string::npos) << "on both: " << r.result.out;
    }
    EXPECT_EQ(qt::eventsOf(r.log, "result").size(), c.results);
}

const char kOneRun[] = R"({"runs":[{}]})";
// With a second run waiting, the number of results shows whether an interrupt really skipped it.
const char kTwoRuns[] = R"({"runs":[{}, {}]})";

// A failed run gives 5. An interrupt gives 130, the shell's usual 128 plus 2 for SIGINT. In
// FailedRunThenGoodRun both runs follow the same plan and return 2, so the two results are what
// show that the first failure did not end the session.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelerHostExit,
    ::testing::Values(
        ExitCase{"Finished", {"layers"}, kOneRun, 0, "info: layers 10 mask1 1 mask5 1023", "", 1},
        ExitCase{"NonzeroResult", {"return 3"}, kOneRun, 5, "", "quendal-modeler: run 1: the plug-in returned 3", 1},
        ExitCase{"ErrorShownWithResult0", {"error Nothing to do."}, kOneRun, 5, "", "error: Nothing to do.", 1},
        // Later runs still run after a failed one; the status remembers it.
        ExitCase{"FailedRunThenGoodRun", {"return 2"}, R"({"runs":[{}, {"fail_command":null}]})", 5, "",
                 "run 2: the plug-in returned 2", 2},
        // A stop the script asked for is no failure, whatever the plug-in returns or shows.
        ExitCase{"ScriptedStop", {"monitor 5", "error Stopped.", "return 4"},
                 R"({"runs":[{"monitor":{"stop_at_step":2}}]})", 0, "stopped at copy 2 of 5", "error: Stopped.", 1},
        // Ctrl-C during a monitor answers the next step with "stop", ends the run and skips the rest.
        ExitCase{"InterruptedMonitor", {"monitor 5 interrupt 3", "return 4"}, kTwoRuns, 130, "",
                 "stopped at copy 3 of 5", 1},
        // Ctrl-C anywhere else ends the host at once with one line.
        ExitCase{"InterruptedElsewhere", {"layers", "interrupt", "layers"}, kTwoRuns, 130, "info: layers 10 mask1 1 mask5 1023",
                 "quendal-modeler: interrupted while the plug-in was working (run 1)", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ModelerHostExit, TheSurfacingStopNamesItsStage) {
    // The monitor's title tells the stages apart: the surfacing monitor's stop says so.
    std::string dir = qt::scratchDir();
    std::string plugin = qt::bin("quendal.so");
    const std::string main = "QuendalLite/Pro";
    // The dialogs are answered in the order they open: the main requester, the settings it leads
    // to, then the main one again to start the work.
    qt::Json script = {{"runs", qt::Json::array({{{"dialogs", qt::Json::array({
        {{"title", main}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
        {{"title", "QuendalLite/Pro Global Settings"}, {"set", {{"Number Of Copies:", 3}, {"Locations:", "At Every Point"}}}},
        {{"title", main}, {"set", {{"Project filename:", dir + "/s"}, {"", "New"}, {" ", "Completed"}}}}})},
        {"monitor", {{"stop_at_step", 9}}}}})}};
    qt::writeJson(dir + "/script.json", script);
    qt::RunResult r = qt::run(qt::bin("quendal-modeler"),
                              {"--script", dir + "/script.json", "--template", cubeObj(dir), "--clipboard",
                               cubeObj(dir)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The whole stream is compared, so any other line on standard output fails the test.
    EXPECT_EQ(r.out, "stopped at surfacing copy 1 of 8\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(qt::fileExists(dir + "/s.lwo")) << "the one surfacing copy is saved before its step";
}

TEST(ModelerHostRun, TripleTemplateSplitsTheTemplateAsTripleDoes) {
    // The concave polygon object and the cube's quads: --triple-template gives the model that
    // TRIPLE on the template layer gives, byte for byte.
    for (std::string object : {qt::objectFile("LWO2_concave_polygon.lwo"), std::string()}) {
        std::string dir = qt::scratchDir();
        // The empty name stands for the cube, whose path is known only once this pass has its
        // folder.
        if (object.empty()) object = cubeObj(dir);
        SCOPED_TRACE(object);
        HostRun loaded = runHost(dir, {"count 2"},
                                 {"--template", object, "--triple-template", "--save-model", dir + "/a.lwo"});
        ASSERT_EQ(loaded.result.exitCode, 0) << loaded.result.err;
        // TRIPLE works on the edited layer, so setlayer first makes that layer 2 (0x2), where the
        // template is. The two models have different names because both runs share the folder.
        HostRun tripled = runHost(dir, {"cmd setlayer 0 l:0x2", "cmd TRIPLE 1", "count 2"},
                                  {"--template", object, "--save-model", dir + "/b.lwo"});
        ASSERT_EQ(tripled.result.exitCode, 0) << tripled.result.err;
        // The reports of setlayer and TRIPLE take positions 0 and 1, which puts the count at 2.
        EXPECT_EQ(loaded.infos.at(0), tripled.infos.at(2));
        // Equal bytes also mean that the change of edited layer in the second run leaves no trace
        // in the file.
        EXPECT_EQ(qt::readFile(dir + "/a.lwo"), qt::readFile(dir + "/b.lwo"));
    }
    std::string dir = qt::scratchDir();
    HostRun cube = runHost(dir, {"count 2"}, {"--template", cubeObj(dir), "--triple-template"});
    EXPECT_EQ(cube.infos, (std::vector<std::string>{"count 2 points 8 polygons 12"}));
}

TEST(ModelerHostRun, OnPolygonsTakesATemplateOfQuadsOnlyTripled) {
    std::string dir = qt::scratchDir();
    const std::string main = "QuendalLite/Pro";
    // Locations: keeps its default here, and that placement needs triangles. At Every Point
    // accepts the same cube of quads in TheSurfacingStopNamesItsStage.
    qt::Json script = {{"runs", qt::Json::array({{{"dialogs", qt::Json::array({
        {{"title", main}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
        {{"title", "QuendalLite/Pro Global Settings"}, {"set", {{"Number Of Copies:", 4}}}},
        {{"title", main}, {"set", {{"Project filename:", dir + "/q"}, {"", "New"}, {" ", "Completed"}}}}})}}})}};
    qt::writeJson(dir + "/script.json", script);
    for (bool triple : {false, true}) {
        std::vector<std::string> args = {"--script", dir + "/script.json", "--template", cubeObj(dir),
                                         "--clipboard", cubeObj(dir)};
        // The only difference between the two passes; script, template and clipboard stay the
        // same.
        if (triple) args.push_back("--triple-template");
        qt::RunResult r = qt::run(qt::bin("quendal-modeler"), args);
        if (triple) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.exitCode, 5);
            EXPECT_NE(r.err.find("error: Template object must be tripled.\n"), std::string::npos) << r.err;
        }
    }
}

TEST(ModelerHostRun, AScriptedSessionIsRecordedInTheSameForm) {
    // --record with --script: the entries answered, the failures taken, the files, the stop and
    // the command failure; replaying the record gives the same log.
    std::string dir = qt::scratchDir();
    // Call 0 is the MOVE, the plan's only command. The second run is left empty to show how
    // unanswered requests are recorded.
    qt::Json script = qt::Json::parse(R"({"runs":[{
        "dialogs":[{"title":"Check","set":{"Name:":"rocks","Count:":12}},
                   {"title":"Gone","fail":"create"},
                   {"title":"Short","fail":"add_control","control":2},
                   {"title":"Check","press":"cancel"}],
        "files":["out/rocks", null],
        "monitor":{"stop_at_step":3},
        "fail_command":{"call":0,"code":9}}, {}]})");
    std::vector<std::string> plan = {"request Check", "request Gone", "request Short", "request Check",
                                     "file", "file", "monitor 10", "cmd MOVE 1 v:1,0,0"};
    HostRun first = runHost(dir, plan, {"--record", dir + "/record.json"}, script);
    ASSERT_EQ(first.result.exitCode, 0) << first.result.err;
    qt::Json recorded = qt::Json::parse(qt::readFile(dir + "/record.json"));
    // The order of the keys counts in this comparison. The second run's monitor reaches its end
    // and its MOVE succeeds, so neither leaves an entry.
    EXPECT_EQ(recorded.dump(),
              R"({"runs":[{"fail_command":{"call":0,"code":9},"dialogs":[{"title":"Check","set":{"Name:":"rocks",)"
              R"("Count:":12}},{"title":"Gone","fail":"create"},{"title":"Short","fail":"add_control","control":2},)"
              R"({"title":"Check","press":"cancel"}],"files":["out/rocks",null],"monitor":{"stop_at_step":3}},)"
              // The second run has no entries: each requester is cancelled and each file request
              // too, and so the record says.
              R"({"dialogs":[{"title":"Check","press":"cancel"},{"title":"Gone","press":"cancel"},)"
              R"({"title":"Short","press":"cancel"},{"title":"Check","press":"cancel"}],"files":[null,null]}]})");
    // Must be read before the replay, which writes its own log under the same name.
    std::string firstLog = qt::readFile(dir + "/log.jsonl");
    // The recorded cancels of the second run must act just as the missing entries did, or the two
    // logs would differ.
    HostRun again = runHost(dir, plan, {}, recorded);
    EXPECT_EQ(again.result.exitCode, 0) << again.result.err;
    EXPECT_EQ(qt::readFile(dir + "/log.jsonl"), firstLog);
}
