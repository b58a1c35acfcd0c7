// The real plug-in inside the real headless Layout host, driven by scripts: the scene files it
// writes, byte for byte, the host's "scene" events, the messages, the settings panel as the
// host lays it out, and the project files it saves.
#include <gtest/gtest.h>

#include <filesystem>

#include "host_run.h"

namespace pt {
namespace {

using qt::Json;

using EndToEnd = LayoutHostRun;

// The x values 4, 1 and -7 are out of order in the list, so a scene written by descending x
// differs from one written in list order.
const std::vector<CoordinateSet> kSets = {{1, 2, 3}, {4, 5, 6}, {-7, 8, 9}};

// One full pass through the plug-in: load, configure, produce, close. The scene file is compared
// whole, then the host's own reading of that file and the messages are checked.
TEST_F(EndToEnd, LoadConfigureProduceWritesTheSceneAndLayoutLoadsIt) {
    writeProject(kSets);
    // The entries answer the dialogs in the order they open, so the settings entry must directly
    // follow main("Configure"). Settings are addressed by the control's label, and the padding
    // spaces belong to it: "Ending frame:    " has to match to the last blank.
    auto r = host(Json::array({{{"dialogs",
                                 {main("Load", project), main("Configure"),
                                  settings({{"Ending frame:    ", 60},
                                            {"Starting frame:   ", 0},
                                            {"Placement option:", "Scattered"},
                                            {"Transition option:", "One by one"},
                                            {"Transition value:", 20},
                                            {"Hierarchy mode:", "Basic"},
                                            {"End Scaling (X,Y,Z):  ", {2, 2, 2}},
                                            {"Linear Velocity:", "ON"},
                                            {"Filter Coordinates :", "X"},
                                            {"Filtering Direction :", "Positive"}}),
                                  main("Produce"), main("DONE")}}}}));
    // Stops here when the host failed, since the file and log checks below would only add
    // follow-on failures; its error output is printed instead.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Sorted by x and written from the highest; groups of 3 / (60 / 20) = 1 close 20 apart.
    std::string load = "LoadObject " + project + ".lwo";
    // The twelve lines of one copy. Both keys hold the same position and no rotation; what changes
    // is the scale, from 0 at frame 0 to the End Scaling of 2 at the closing frame. The 1 after
    // each frame number is the linear flag, set here because Linear Velocity is "ON". With a
    // starting frame of 0 there is no separate start key, so the key count is 2.
    auto copy = [&](const char *at, const char *frame) {
        return std::vector<std::string>{load, "ShowObject 7 7", "ObjectMotion (unnamed)", "9", "2",
                                        std::string(at) + " 0.000000 0.000000 0.000000",
                                        "0.000000 0.000000 0.000000 0 1 0.000000 0.000000 0.000000",
                                        std::string(at) + " 0.000000 0.000000 0.000000",
                                        std::string("2.000000 2.000000 2.000000 ") + frame +
                                            " 1 0.000000 0.000000 0.000000",
                                        "EndBehavior 1", "ParentObject 1", "ShadowOptions 7"};
    };
    // The null has to be the first object: the copies' "ParentObject 1" refers to objects by their
    // position in the scene, counted from 1.
    std::vector<std::string> lines = {"LWSC", "1", "FirstFrame 0", "LastFrame 60", "FrameStep 1",
                                      "FramesPerSecond 30.000000", "AddNullObject Null",
                                      "ShowObject 0 0", "ObjectMotion (unnamed)", "9",
                                      "EndBehavior 1", "ShadowOptions 7"};
    // Copies in the order 4, 1, -7, with expected closing frames 60, 40 and 40.
    for (auto &c : {copy("4.000000 5.000000 6.000000", "60"), copy("1.000000 2.000000 3.000000", "40"),
                    copy("-7.000000 8.000000 9.000000", "40")})
        lines.insert(lines.end(), c.begin(), c.end());
    // Comparing the whole text also catches a missing or extra line and a wrong line ending, as
    // crlf() supplies the expected ones.
    EXPECT_EQ(qt::readFile(project + ".lws"), crlf(lines));

    // What the host counted on loading the scene: one null and three copies make 4 objects, the
    // null is the hidden one, and three copies with two keys each give 6 keys.
    auto scenes = qt::eventsOf(log(), "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["file"], project + ".lws");
    EXPECT_EQ(scenes[0]["objects"], 4);
    EXPECT_EQ(scenes[0]["hidden"], 1);
    EXPECT_EQ(scenes[0]["keys"], 6);
    EXPECT_EQ(scenes[0]["first"], 0);
    EXPECT_EQ(scenes[0]["last"], 60);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Project has been loaded (3 Coordinates Sets)!",
                                                    "Scene " + project + ".lws is being produced...",
                                                    "Scene Production completed!"}));
}

// The first host configures, produces and saves; the second only loads and produces. As it never
// opens the settings, whatever shapes its scene beyond the defaults must come from the project
// file.
TEST_F(EndToEnd, SavedSettingsProduceTheSameSceneInANewHost) {
    writeProject(kSets);
    Json configure = settings({{"Ending frame:    ", 90},
                               {"Starting frame:   ", 12},
                               {"Placement option:", "Singular"},
                               {"Transition option:", "All at once"},
                               {"Start Coord (X,Y,Z):  ", {0.5, -1, 2}},
                               {"Start Orient (H,P,B): ", {10, 20, 30}},
                               {"End Velocity (T,C,B): ", {0.25, 0.5, -1}},
                               {"Distribution mode:", "Variation"},
                               {"Hierarchy mode:", "None"}});
    auto r = host(Json::array({{{"dialogs", {main("Load", project), main("Configure"), configure,
                                             main("Produce"), main("Save"), main("DONE")}}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string first = qt::readFile(project + ".lws");
    // Guards the comparison at the end: two empty results would be equal as well.
    ASSERT_FALSE(first.empty());
    // The project path is stored three times, so the size depends on the length of the test
    // directory. The fixed parts add up to 2843 bytes; a path of 20 characters gives 2843 + 3 x 20
    // = 2903.
    EXPECT_EQ(qt::readFile(project + ".qdl").size(),
              4u + 72 + 4 + project.size() + 1 + 4 + 2720 + 2 * (4 + project.size() + 4 + 1) + 4 * 5);
    // Without this the last comparison could read the first host's scene and pass even if the
    // second wrote none.
    std::filesystem::remove(project + ".lws");

    r = host(Json::array({{{"dialogs", {main("Load", project), main("Produce"), main("DONE")}}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qt::readFile(project + ".lws"), first);
    EXPECT_EQ(qt::eventsOf(log(), "scene").size(), 1u);
}

TEST_F(EndToEnd, SecondActivationStartsWithTheProjectLoaded) {
    writeProject(kSets);
    // Two entries in the outer array are two activations within one host run. The second script
    // has no "Load", so it can configure and produce only if the plug-in kept the project from the
    // first.
    auto r = host(Json::array({{{"dialogs", {main("Load", project), main("DONE")}}},
                               {{"dialogs", {main("Configure"), settings({{"Ending frame:    ", 30}}),
                                             main("Produce"), main("DONE")}}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto scenes = qt::eventsOf(log(), "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["last"], 30);
    auto results = qt::eventsOf(log(), "result");
    // One result for each activation; the size is asserted before the second is indexed.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]["code"], 0);
}

TEST_F(EndToEnd, RandomTransitionFollowsTheCalendarTime) {
    writeProject({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    Json set = {{"Ending frame:    ", 60}, {"Starting frame:   ", 10},
                {"Transition option:", "Random"}, {"Placement option:", "Scattered"}};
    auto r = host(Json::array({{{"dialogs", {main("Load", project), main("Configure"), settings(set),
                                             main("Produce"), main("DONE")}}}}),
                  {}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<int> starts;
    // Hidden blocks such as the null are skipped. Key 0 is the opening key, so key 1 carries the
    // frame at which the copy starts. The expected 5 shows that a random start may lie below the
    // starting frame of 10.
    for (auto &b : readScene(project + ".lws"))
        if (!b.hidden) starts.push_back(b.keys[1].frame);
    EXPECT_EQ(starts, (std::vector<int>{5, 45, 26, 42}));
}

TEST_F(EndToEnd, TransformWithMotionAndMorphIsASceneLayoutAccepts) {
    writeProject(kSets);
    // The target is a project of its own with two sets, fewer than the three copies, so one target
    // must be used twice. The setting below names it without the ".qdl" extension.
    qt::writeFile(dir + "/t.qdl", projectHead({{10, 0, 0}, {20, 0, 0}}, "t"));
    std::filesystem::copy_file(qt::objectFile("LWO2_concave_polygon.lwo"), dir + "/morph.lwo");
    // Three motion keys at frames 0, 20 and 40. The first falls on the copy's opening key, which
    // leaves two to be added between opening and closing.
    qt::writeFile(dir + "/walk.mot",
                  "LWMO\n3\n9\n3\n0 0 0 0 0 0 1 1 1\n0 0 0 0 0\n1 1 1 0 0 0 1 1 1\n20 0 0 0 0\n"
                  "2 2 2 0 0 0 1 1 1\n40 0 0 0 0\n");
    qt::writeFile(dir + "/m.env", "LWEN\n1\n1\n2\n0 0 0 0 0 0\n1 30 0 0 0 0\n");
    Json set = {{"Ending frame:    ", 60},
                {"Placement option:", "Transform"},
                {"Transition option:", "All at once"},
                {"Target File:", dir + "/t"},
                {"Motion File:", dir + "/walk.mot"},
                {"Morph Obj.:", dir + "/morph.lwo"},
                {"Morph Env.:", dir + "/m.env"},
                {"Morph Behavior:", "Repeat"},
                {"Hierarchy mode:", "Motion"},
                {"Orientation:", true},
                {"End Orient (H,P,B):   ", {90, 0, 0}}};
    auto r = host(Json::array({{{"dialogs", {main("Load", project), main("Configure"), settings(set),
                                             main("Produce"), main("DONE")}}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A scene event alone would not show that the host took the file without complaint, so the
    // error events are checked too.
    EXPECT_TRUE(qt::eventsOf(log(), "scene_error").empty()) << r.err;
    auto scenes = qt::eventsOf(log(), "scene");
    ASSERT_EQ(scenes.size(), 1u);
    // The null, the morph target and three copies. The first two are hidden, which is why the
    // copies are blocks 2 to 4 below.
    EXPECT_EQ(scenes[0]["objects"], 5);
    EXPECT_EQ(scenes[0]["hidden"], 2);
    EXPECT_EQ(scenes[0]["keys"], 3 * 4);  // opening, the two keys after frame 0, closing
    auto blocks = readScene(project + ".lws");
    ASSERT_EQ(blocks.size(), 5u);
    // Targets: the cursor advances before use and wraps with balancing "ON": 1, 0, 1.
    EXPECT_EQ(blocks[2].keys.back().p[0], 20);
    EXPECT_EQ(blocks[3].keys.back().p[0], 10);
    EXPECT_EQ(blocks[4].keys.back().p[0], 20);
    EXPECT_EQ(blocks[4].trailer.back(), "MorphSurfaces 1");
    EXPECT_EQ(messages()[2], "Target has been loaded!");
}

TEST_F(EndToEnd, SettingsPanelIsCentredTrimmedAndLaidOut) {
    writeProject(kSets);
    // An empty settings object changes no control, so the panel is logged as it first appears.
    auto r = host(Json::array({{{"dialogs", {main("Load", project), main("Configure"), settings(Json::object()),
                                             main("DONE")}}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json shown;
    // The log holds every dialog of the run, the main one included; the settings panel is picked
    // out by its title, which contains the project path.
    for (auto &d : qt::eventsOf(log(), "dialog"))
        if (d["title"] == "Quendal3DPro Settings for " + project) shown = d;
    ASSERT_FALSE(shown.is_null());
    auto &controls = shown["controls"];
    // Asserted before the indexed checks, which reach up to control 45.
    ASSERT_EQ(controls.size(), 46u);
    // A few anchors of every kind of placement: host rows, rows of another control, the
    // Randomize switches 3 above their label and the seeds under them.
    EXPECT_EQ(controls[1]["x"], 270);
    EXPECT_EQ(controls[1]["y"], 10);
    EXPECT_EQ(controls[6]["x"], 520);
    EXPECT_EQ(controls[6]["y"], 85);
    EXPECT_EQ(controls[19]["label"], "Ending frame:    ");
    EXPECT_EQ(controls[19]["x"], 370);
    EXPECT_EQ(controls[37]["x"], 500);
    EXPECT_EQ(controls[37]["y"], 807);
    EXPECT_EQ(controls[43]["x"], 500);
    EXPECT_EQ(controls[43]["y"], 957);
    EXPECT_EQ(controls[45]["x"], 310);
    auto &panel = shown["panel"];
    int w = panel["w"], h = panel["h"];
    // Centred on a screen 1600 wide and 1200 high. Vertically the panel was placed while still 100
    // taller: with a final h of 1000, y is (1200 - 1100) / 2 = 50, not 100.
    EXPECT_EQ(panel["x"], (1600 - w) / 2);
    EXPECT_EQ(panel["y"], (1200 - (h + 100)) / 2);  // centred with the untrimmed height
}

TEST_F(EndToEnd, WithoutPanelServicesTheActivationReportsAndEnds) {
    // The dialog list is empty because no panel can open without the service.
    auto r = host(Json::array({{{"dialogs", Json::array()}}}), {"--without", "LWPanelServices"});
    ASSERT_EQ(r.exitCode, 5) << r.err;  // the error shown is a failure
    auto msgs = qt::eventsOf(log(), "message");
    // Exactly two messages are expected, both with the same two lines. Asserting the count first
    // keeps the loop from passing on an empty list.
    ASSERT_EQ(msgs.size(), 2u);
    for (auto &m : msgs) {
        EXPECT_EQ(m["kind"], "error");
        EXPECT_EQ(m["text"], "Cannot access LightWave Panel Services Plug-in");
        EXPECT_EQ(m["second"], "to create interface!");
    }
    // The activation itself still returns 0; the exit code 5 above comes from the error messages,
    // not from this result.
    EXPECT_EQ(qt::eventsOf(log(), "result")[0]["code"], 0);
}

}  // namespace
}  // namespace pt
