// quendal-layout from end to end: the probe plug-in builds, places, centres and opens a panel of
// every control type, reports what it reads back and asks for its scene to be loaded; a script
// drives the panel and the tests compare the log, the messages and the exit code.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/layout/scene_reader.h"
#include "scene_text.h"
#include "tests/support/test_support.h"

namespace {

using lt::SceneText;
using qt::Json;
using ::testing::HasSubstr;

// Most tests here describe the panel's input as JSON dialog entries, have runProbe write them to a
// script and start the host on the probe plug-in, then read the JSON-lines log back. The log shows
// what the host saw, and the probe's own info messages show what the plug-in saw, so many checks
// compare the two sides. Script and log paths belong to the fixture and are reused by every host
// start within a test. The last test keeps the fixture but drives the real plug-in and parses the
// scene file it wrote.
const char *const kTitle = "Layout Host Probe";

// SetUp runs before each test and sets the paths under qt::scratchDir(). A test that starts the
// host repeatedly must read the log before the next start, since the paths stay the same.
class LayoutHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qt::scratchDir();
        log = dir + "/log.jsonl";
        script = dir + "/script.json";
    }

    // Runs the host on the probe with one run of the given dialog entries.
    qt::RunResult runProbe(const Json &dialogs, std::vector<std::string> extra = {}) {
        // Entries are used up in the order in which the plug-in opens panels, so their order in
        // the array matters. Each call replaces the previous script.
        qt::writeJson(script, Json{{"runs", Json::array({Json{{"dialogs", dialogs}}})}});
        std::vector<std::string> args = {"--plugin", qt::bin("layout_host_probe.so"), "--script", script,
                                         "--log", log};
        args.insert(args.end(), extra.begin(), extra.end());
        return qt::run("quendal-layout", args);
    }

    // The texts keep the order of the log, and tests rely on it: with a panel shown, index 0 is
    // "initial:", 1 is "display" and 2 is "after:".
    std::vector<std::string> infoTexts() {
        std::vector<std::string> out;
        for (const auto &e : qt::eventsOf(qt::readLog(log), "message"))
            if (e["kind"] == "info") out.push_back(e["text"].get<std::string>());
        return out;
    }

    std::string writeScene(const std::string &name, const SceneText &scene) {
        std::string file = dir + "/" + name;
        qt::writeFile(file, scene.text());
        return file;
    }

    std::string dir, log, script;
};

// The cube that other programs wrote, found when a test asks for it.
std::string cubeFile() { return qt::objectFile("LWS_simple_cube.lwo"); }

TEST_F(LayoutHostTest, ShowsThePanelAsPlacedAndCentredAndHandsBackTheScriptsValues) {
    // The expected totals further down come from this scene: the null, two copies and one hidden
    // object make 4 objects, of which the null and the hidden one count as hidden. The copies'
    // keys, {0, 60} and {0, 5, 60}, make 2 + 3 = 5. The morph adds no object.
    std::string scene = writeScene("rocks.lws", SceneText().header(0, 60).null().copy(cubeFile(), {0, 60})
                                                    .copy(cubeFile(), {0, 5, 60}).hidden(cubeFile()).morph(1));
    // "Mode:" is scripted by item name but read back as an index: "Gamma" is the third item, so 2
    // is expected both in the log and in the probe's message.
    Json set = {{"Scene File:", scene}, {"Count:", 12},    {"Scale:", 2.5},
                {"Offset:", {1, 0.1, -3}}, {"Enabled:", true}, {"Mode:", "Gamma"}};
    qt::RunResult r = runProbe(Json::array({Json{{"title", kTitle}, {"set", set}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    auto logLines = qt::readLog(log);
    auto dialogs = qt::eventsOf(logLines, "dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    const Json &d = dialogs[0];
    EXPECT_EQ(d["title"], kTitle);
    // These are the values the plug-in preset before the script acted, such as 7 for "Count:"; the
    // scripted ones appear under "after". "Count:" shares the row at y 10 with "Scene File:",
    // which is why its x is 270.
    Json controls = Json::parse(R"([
        {"n":1,"label":"Scene File:","type":1,"value":"preset.lws","x":10,"y":10},
        {"n":2,"label":"Count:","type":2,"value":7,"x":270,"y":10},
        {"n":3,"label":"Scale:","type":3,"value":0,"x":10,"y":60},
        {"n":4,"label":"Offset:","type":6,"value":[0,0,0],"x":10,"y":85},
        {"n":5,"label":"Enabled:","type":8,"value":false,"x":10,"y":110},
        {"n":6,"label":"Mode:","type":9,"items":["Alpha","Beta","Gamma"],"value":0,"x":10,"y":135},
        {"n":7,"label":"Note:","type":12,"x":10,"y":160}])");
    EXPECT_EQ(d["controls"], controls);
    // Control 7, the note, has no value and so no entry here.
    Json after = Json::array({Json{{"n", 1}, {"value", scene}}, Json{{"n", 2}, {"value", 12}},
                              Json{{"n", 3}, {"value", 2.5}}, Json{{"n", 4}, {"value", {1, 0.1, -3}}},
                              Json{{"n", 5}, {"value", true}}, Json{{"n", 6}, {"value", 2}}});
    EXPECT_EQ(d["after"], after);
    // 430 wide (count field at 270 + 150 + 10), 190 high (note row at 160 + 20 + 10), centred on
    // 1600 x 1200, then made 50 taller.
    EXPECT_EQ(d["panel"], (Json{{"x", 585}, {"y", 505}, {"w", 430}, {"h", 240}}));

    // The probe prints 17 significant digits, so 0.1 appears as 0.10000000000000001 while 2.5,
    // which a double holds exactly, stays short. The short read returns just the first four
    // characters of the path.
    EXPECT_THAT(infoTexts(),
                ::testing::ElementsAre(
                    "initial: scene=[] length=0 count=0 scale=0 offset=0,0,0 enabled=0 mode=0",
                    "display 1600x1200 panel 430x190 at 585,505 height now 240",
                    "after: scene=[" + scene + "] length=" + std::to_string(scene.size()) +
                        " count=12 scale=2.5 offset=1,0.10000000000000001,-3 enabled=1 mode=2",
                    "short read: [" + scene.substr(0, 4) + "] then Z", "loadScene gave 1"));

    auto scenes = qt::eventsOf(logLines, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0], (Json{{"ev", "scene"}, {"file", scene}, {"objects", 4}, {"hidden", 2}, {"keys", 5},
                               {"first", 0}, {"last", 60}}));
    EXPECT_THAT(r.out, HasSubstr("scene " + scene + ": 4 objects (2 hidden), 5 keys, frames 0 to 60\n"));
    EXPECT_TRUE(qt::eventsOf(logLines, "scene_error").empty());
}

TEST_F(LayoutHostTest, DisplayOptionChangesTheCentring) {
    qt::RunResult r = runProbe(Json::array({Json{{"title", kTitle}}}), {"--display", "800x600"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto d = qt::eventsOf(qt::readLog(log), "dialog");
    ASSERT_EQ(d.size(), 1u);
    // x is (800 - 430) / 2 = 185 and y is (600 - 190) / 2 = 205. The height in that sum is 190,
    // not 240, because the panel grows only after it has been centred.
    EXPECT_EQ(d[0]["panel"], (Json{{"x", 185}, {"y", 205}, {"w", 430}, {"h", 240}}));

    // In order: no separator, no height, no width, a zero width, a third part and a negative
    // width. A bad option gives exit 2, apart from the 3 of a script that does not fit the panel.
    for (const char *bad : {"800", "800x", "x600", "0x600", "800x600x1", "-800x600"}) {
        qt::RunResult b = runProbe(Json::array({Json{{"title", kTitle}}}), {"--display", bad});
        EXPECT_EQ(b.exitCode, 2) << bad;
        EXPECT_THAT(b.err, HasSubstr("--display needs a size WxH")) << bad;
    }
}

TEST_F(LayoutHostTest, FileFieldKeepsAtMost255Characters) {
    std::string longText(300, 'x');
    qt::RunResult r = runProbe(Json::array({Json{{"title", kTitle}, {"set", {{"Scene File:", longText}}}}}));
    ASSERT_EQ(r.exitCode, 5) << r.err;  // the probe asks for that scene, which does not load
    auto d = qt::eventsOf(qt::readLog(log), "dialog");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["after"][0]["value"], std::string(255, 'x'));
    auto texts = infoTexts();
    // Stops the test before texts[2], the "after:" line, is read from a shorter list. That line
    // shows the plug-in got 255 characters too, not only the host's log.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_THAT(texts[2], HasSubstr("length=255 "));
}

TEST_F(LayoutHostTest, AnUnreadableSceneIsReportedAndTheRunGoesOn) {
    struct {
        std::string scene;
        std::string reason;
    } cases[] = {
        {dir + "/missing.lws",
         "the file cannot be opened"},
        {writeScene("bad.lws", SceneText().header().null().copy(dir + "/nothing.lwo", {0, 60})),
         "line 13: object file " + dir + "/nothing.lwo cannot be read: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scene);
        qt::RunResult r = runProbe(Json::array({Json{{"title", kTitle}, {"set", {{"Scene File:", c.scene}}}}}));
        ASSERT_EQ(r.exitCode, 5) << r.err;  // the run goes on; the exit status tells
        auto logLines = qt::readLog(log);
        auto errors = qt::eventsOf(logLines, "scene_error");
        // Exactly one error on the second pass as well means that the log starts afresh with each
        // host start.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]["file"], c.scene);
        EXPECT_THAT(errors[0]["reason"].get<std::string>(), HasSubstr(c.reason));
        EXPECT_TRUE(qt::eventsOf(logLines, "scene").empty());
        EXPECT_THAT(r.err, HasSubstr("quendal-layout: cannot load scene " + c.scene + ": " + c.reason));
        EXPECT_EQ(infoTexts().back(), "loadScene gave 0");
    }
}

TEST_F(LayoutHostTest, ATitleMismatchStopsTheHost) {
    qt::RunResult r = runProbe(Json::array({Json{{"title", "Another Panel"}}}));
    EXPECT_EQ(r.exitCode, 3);
    // Both titles must be in the message, the one the script expected and the one the panel has.
    EXPECT_THAT(r.err, HasSubstr("Another Panel"));
    EXPECT_THAT(r.err, HasSubstr(kTitle));
}

TEST_F(LayoutHostTest, APanelOpenedWithNoEntryLeftStopsTheHost) {
    qt::RunResult r = runProbe(Json::array());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err, HasSubstr("script ended while panel \"Layout Host Probe\" was open"));
}

TEST_F(LayoutHostTest, InjectedCreateFailureGivesNoPanel) {
    qt::RunResult r = runProbe(Json::array({Json{{"title", kTitle}, {"fail", "create"}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A refused panel is an answer the plug-in handles, not a failure of the run, hence exit 0.
    // Nothing was shown, so there is no dialog event.
    EXPECT_THAT(infoTexts(), ::testing::ElementsAre("createPanel gave no panel"));
    EXPECT_TRUE(qt::eventsOf(qt::readLog(log), "dialog").empty());
}

TEST_F(LayoutHostTest, InjectedAddControlFailureRefusesThatControlOnly) {
    // Two entries are needed for one panel: the first carries the injected failure, and the second
    // drives the panel, which still opens without control 3. Controls count from 1, so 3 is
    // "Scale:".
    qt::RunResult r = runProbe(Json::array({Json{{"title", kTitle}, {"fail", "add_control"}, {"control", 3}},
                                            Json{{"title", kTitle}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto texts = infoTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "control 3 refused");
    auto d = qt::eventsOf(qt::readLog(log), "dialog");
    ASSERT_EQ(d.size(), 1u);
    std::vector<std::string> labels;
    std::vector<int> ys;
    for (const auto &c : d[0]["controls"]) {
        labels.push_back(c["label"]);
        ys.push_back(c["y"]);
    }
    EXPECT_THAT(labels, ::testing::ElementsAre("Scene File:", "Count:", "Offset:", "Enabled:", "Mode:", "Note:"));
    // The controls after the refused one move up to close the gap: "Offset:" stands at 60, where
    // "Scale:" would have been, and the rest follow 25 apart.
    EXPECT_THAT(ys, ::testing::ElementsAre(10, 10, 60, 85, 110, 135));
}

TEST_F(LayoutHostTest, WithoutThePanelServiceThePlugInFindsNone) {
    // An empty dialog list is enough because no panel opens; had one opened, the host would have
    // ended with exit 3.
    qt::RunResult r = runProbe(Json::array(), {"--without", "LWPanelServices"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(infoTexts(), ::testing::ElementsAre("no panel service"));
}

TEST_F(LayoutHostTest, SeveralRunsActivateTheSameModuleAgain) {
    // The script is written here because runProbe always makes a single run. Both runs report to
    // one log, so it holds two dialog events. A "Count:" of 3 left over from the first run would
    // show up as a difference in the second run's controls.
    Json run = Json{{"dialogs", Json::array({Json{{"title", kTitle}, {"set", {{"Count:", 3}}}}})}};
    qt::writeJson(script, Json{{"runs", Json::array({run, run})}});
    qt::RunResult r = qt::run("quendal-layout", {"--plugin", qt::bin("layout_host_probe.so"), "--script",
                                                 script, "--log", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto d = qt::eventsOf(qt::readLog(log), "dialog");
    ASSERT_EQ(d.size(), 2u);
    // Each run builds a fresh panel: the same placement and initial values again.
    EXPECT_EQ(d[0]["controls"], d[1]["controls"]);
    EXPECT_EQ(d[0]["panel"], d[1]["panel"]);
}

}  // namespace

// The reader against the real Layout plug-in's scene writer: a Modeler-written project of three
// coordinate sets, produced with a morph target whose envelope cannot be read (so every morph
// section comes without a body) and without hierarchy.
class LayoutHostWithPlugInTest : public LayoutHostTest {};

TEST_F(LayoutHostWithPlugInTest, ReadsTheScenesThePlugInWrites) {
    if (!qt::fileExists(qt::bin("qndlpro.so"))) GTEST_SKIP() << "qndlpro.so is not built";
    std::string project = dir + "/rocks";
    // Three coordinate sets give three copies in the scene. The object file must sit beside the
    // project under the same name.
    qt::writeFile(project + ".qdl", qt::projectFile({{0, 0, 0}, {1, 2, 3}, {-4, 5.5, 6}}, project));
    qt::writeFile(project + ".lwo", qt::readFile(cubeFile()));
    qt::writeFile(dir + "/target.lwo", qt::readFile(cubeFile()));

    const std::string main = "Quendal3DPro Layout Plug-in (V1.0)";
    // The entries follow the panels as they open: Configure leads to the settings panel, whose
    // title ends in the project name, and then control returns to the main panel for Produce and
    // DONE.
    Json dialogs = Json::array(
        {Json{{"title", main}, {"set", {{"Project File:", project}, {"", "Load"}}}},
         Json{{"title", main}, {"set", {{"", "Configure"}}}},
         Json{{"title", "Quendal3DPro Settings for " + project},
              {"set", {{"Ending frame:    ", 60}, {"Morph Obj.:", dir + "/target.lwo"}, {"Hierarchy mode:", "None"}}}},
         Json{{"title", main}, {"set", {{"", "Produce"}}}},
         Json{{"title", main}, {"set", {{"", "DONE"}}}}});
    qt::writeJson(script, Json{{"runs", Json::array({Json{{"dialogs", dialogs}}})}});
    qt::RunResult r = qt::run("quendal-layout", {"--script", script, "--log", log});
    // No "Morph Env.:": the scene is written and loads, but "Invalid Envelope file!" is a failure.
    ASSERT_EQ(r.exitCode, 5) << r.err;
    EXPECT_THAT(r.err, HasSubstr("info: Invalid Envelope file!\n"));

    auto logLines = qt::readLog(log);
    EXPECT_TRUE(qt::eventsOf(logLines, "scene_error").empty()) << r.err;
    auto scenes = qt::eventsOf(logLines, "scene");
    ASSERT_EQ(scenes.size(), 1u) << r.err;
    EXPECT_EQ(scenes[0]["file"], project + ".lws");
    EXPECT_EQ(scenes[0]["objects"], 5);  // the null, the morph target, three copies
    EXPECT_EQ(scenes[0]["hidden"], 2);
    // The key count is bounded rather than fixed: 6 to 9 is two to three keys for each of the
    // three copies.
    EXPECT_GE(scenes[0]["keys"].get<int>(), 6);
    EXPECT_LE(scenes[0]["keys"].get<int>(), 9);

    // The log gives only totals, so the written file is parsed again here to look at each object's
    // morph and parent.
    std::string error;
    ql::SceneInfo scene;
    ASSERT_TRUE(ql::parseScene(qt::readFile(project + ".lws"), scene, error)) << error;
    ASSERT_EQ(scene.objects.size(), 5u);
    // Starts at 1 to pass over the null, which has no morph. Morph target 2 counts objects from 1
    // and so means the object at index 1, the target itself, which is checked along with the
    // copies. Parent 0 goes with the "None" hierarchy mode.
    for (size_t i = 1; i < scene.objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(scene.objects[i].morph);
        EXPECT_FALSE(scene.objects[i].morphBody);
        EXPECT_EQ(scene.objects[i].morphTarget, 2);
        EXPECT_EQ(scene.objects[i].parent, 0);
    }
}
