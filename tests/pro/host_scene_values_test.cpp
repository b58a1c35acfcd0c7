// The scene writer's last guard, through the real host: a number the scene would hold that is
// not finite stops production with "Scene values out of range!"; the previous scene stays byte
// for byte, no temporary is left and Layout is not asked to load anything.  Scenes at extreme but
// finite values are written in full and the host reads them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host_run.h"

namespace pt {
namespace {

using qt::Json;

class HostSceneValues : public LayoutHostRun {
protected:
    // Produces the project's scene over 60 frames with `set`.
    qt::RunResult produce60(Json set) {
        set["Ending frame:    "] = 60;
        return host(produceRun(set));
    }
};

constexpr double kMax = 1.7976931348623157e308;

// The run went through all its dialogs; a failure line may set the exit status to 5.
bool ranThrough(const qt::RunResult &r) { return r.exitCode == 0 || r.exitCode == 5; }

// A row of settings for a production, and what it stands for.
struct SettingsCase {
    const char *what;
    Json set;
};

std::set<std::string> folder(const std::string &dir) {
    std::set<std::string> names;
    for (auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

TEST_F(HostSceneValues, AValueThatIsNotFiniteStopsProduction) {
    writeProject({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    qt::writeFile(dir + "/walk.mot", "LWMO\n3\n9\n1\n0 0 0 0 0 0 1 1 1\n20 0 0 0 0\n");
    const SettingsCase cases[] = {
        {"a scaling ramp between -1e308 and 1e308",
         {{"Distribution mode:", "Variation"},
          {"Start Scaling (X,Y,Z):", {-1e308, 1, 1}},
          {"End Scaling (X,Y,Z):  ", {1e308, 1, 1}}}},
        {"an orientation ramp across the whole double range",
         {{"Distribution mode:", "Variation"},
          {"Start Orient (H,P,B): ", {0, -kMax, 0}},
          {"End Orient (H,P,B):   ", {0, kMax, 0}}}},
        {"a motion key's position plus its copy's offset",
         {{"Motion File:", dir + "/walk.mot"},
          {"Keep Motion Structure:", "Yes"},
          {"Position:", true},
          {"Start Coord (X,Y,Z):  ", {-kMax, -kMax, -kMax}},
          {"End Coord (X,Y,Z):    ", {-1e308, -1e308, -1e308}}}},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A good scene first, from the same project.
        std::filesystem::remove(project + ".lws");
        auto good = host(produceRun({{"Ending frame:    ", 60}}));
        ASSERT_EQ(good.exitCode, 0) << good.err;
        const std::string before = qt::readFile(project + ".lws");
        const auto files = folder(dir);

        auto r = produce60(c.set);
        ASSERT_TRUE(ranThrough(r)) << r.err;
        auto m = messages();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back(), "Scene values out of range!");
        for (auto &line : m) EXPECT_NE(line, "Scene Production completed!");
        EXPECT_EQ(qt::readFile(project + ".lws"), before);
        EXPECT_EQ(folder(dir), files);  // no temporary beside it
        EXPECT_TRUE(qt::eventsOf(log(), "scene").empty());
        EXPECT_TRUE(qt::eventsOf(log(), "scene_error").empty());
    }
}

// Names a "LoadObject" line cannot carry (Layout reads the rest of the line, without the blanks
// at its ends, as the name) are refused before anything is written.
TEST_F(HostSceneValues, AnObjectNameTheSceneCannotCarryIsRefused) {
    writeProject({{1, 2, 3}});
    struct Case {
        Json set;
        const char *line;
    };
    const Case cases[] = {
        {{{"Object File:", ""}}, "No Object file name given!"},
        {{{"Object File:", "   "}}, "No Object file name given!"},
        {{{"Object File:", dir + "/p.lwo\nShowObject 0 0"}}, "Invalid Object file name!"},
        {{{"Morph Obj.:", "\t"}}, "Invalid Morph object file name!"},
        {{{"Morph Obj.:", dir + "/p.lwo\r\n"}}, "Invalid Morph object file name!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::filesystem::remove(project + ".lws");
        auto r = produce60(c.set);
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_EQ(messages(), (std::vector<std::string>{"Project has been loaded (1 Coordinates Sets)!", c.line}));
        EXPECT_FALSE(qt::fileExists(project + ".lws"));
        EXPECT_TRUE(qt::eventsOf(log(), "scene").empty());
    }
}

// Extreme but finite values everywhere a number lands in the scene: the largest doubles as
// coordinates and ranges, the smallest subnormal, the largest 32-bit floats in the motion and
// envelope keys.  Every scene is written in full and the host's own reader loads it.
TEST_F(HostSceneValues, ScenesAtExtremeFiniteValuesAreReadBack) {
    writeProject({{-kMax, kMax, 4.9e-324}, {kMax, -4.9e-324, -kMax}});
    std::filesystem::copy_file(qt::objectFile("LWO2_concave_polygon.lwo"), dir + "/morph.lwo");
    qt::writeFile(dir + "/walk.mot", "LWMO\n3\n9\n2\n3.4028234e38 -3.4028234e38 1e-45 0 0 0 1 1 1\n"
                                     "20 1 3.4028234e38 0 -3.4028234e38\n"
                                     "-1e-45 0 0 3.4028234e38 3.4028234e38 0 -3.4028234e38 1 1\n"
                                     "40 0 0 0 0\n");
    qt::writeFile(dir + "/m.env", "LWEN\n1\n1\n2\n-3.4028234e38 0 0 3.4028234e38 0 0\n"
                                  "3.4028234e38 30 1 0 -3.4028234e38 1e-45\n");
    const SettingsCase cases[] = {
        {"linear distribution at the largest doubles",
         {{"Placement option:", "Scattered"},
          {"Start Scaling (X,Y,Z):", {-kMax, kMax, 4.9e-324}},
          {"End Scaling (X,Y,Z):  ", {kMax, -kMax, -4.9e-324}},
          {"Start Orient (H,P,B): ", {kMax, 0, -kMax}},
          {"End Orient (H,P,B):   ", {-kMax, 0, kMax}},
          {"Start Velocity (T,C,B):", {kMax, -kMax, 0}},
          {"End Velocity (T,C,B): ", {-kMax, kMax, 0}}}},
        {"a variation ramp as wide as the doubles allow",
         {{"Placement option:", "Singular"},
          {"Distribution mode:", "Variation"},
          {"Start Coord (X,Y,Z):  ", {-kMax, kMax, 0}},
          {"Start Scaling (X,Y,Z):", {-kMax / 2, 0, 0}},
          {"End Scaling (X,Y,Z):  ", {kMax / 2, 0, 0}}}},
        {"random distribution and placement over the whole range",
         {{"Placement option:", "Random"},
          {"Distribution mode:", "Random"},
          {"Start Coord (X,Y,Z):  ", {-kMax, -kMax, -kMax}},
          {"End Coord (X,Y,Z):    ", {kMax, kMax, kMax}},
          {"Start Scaling (X,Y,Z):", {-kMax, -kMax, -kMax}},
          {"End Scaling (X,Y,Z):  ", {kMax, kMax, kMax}}}},
        {"motion and envelope keys at the largest floats, varied",
         {{"Placement option:", "Scattered"},
          {"Motion File:", dir + "/walk.mot"},
          {"Keep Motion Structure:", "No"},
          {"Position:", true},
          {"Velocity:", true},
          {"Morphing:", true},
          {"Start Coord (X,Y,Z):  ", {-kMax, 0, kMax}},
          {"End Coord (X,Y,Z):    ", {kMax, 0, -kMax}},
          {"Morph Obj.:", dir + "/morph.lwo"},
          {"Morph Env.:", dir + "/m.env"}}},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(project + ".lws");
        auto r = produce60(c.set);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(messages().back(), "Scene Production completed!");
        EXPECT_TRUE(qt::eventsOf(log(), "scene_error").empty()) << r.err;
        auto scenes = qt::eventsOf(log(), "scene");
        ASSERT_EQ(scenes.size(), 1u) << r.err;
        EXPECT_EQ(scenes[0]["file"], project + ".lws");
        // The longest number %f gives, 309 digits before the point, is in the file.
        if (c.set.contains("Start Scaling (X,Y,Z):") && c.set["Start Scaling (X,Y,Z):"][0] == -kMax) {
            char text[400];
            snprintf(text, sizeof text, "%f", -kMax);
            EXPECT_NE(qt::readFile(project + ".lws").find(text), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace pt
