// Coordinates the object files cannot hold, through the real Modeler host: a point whose 32-bit
// float would be infinite (or a NaN) is refused by --save-model, --preview and SAVE before
// anything is written, with the point and the layer named as the model counts them, from 1.
// --save-model and --preview end the host with exit 1 and keep the old file; SAVE answers 3, as
// a write that failed.  A model without polygons still draws its empty picture.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using qt::Json;
using ::testing::HasSubstr;

const char kPrevious[] = "the previous file\n";

// The real plug-in puts three rocks on the terrain with an Offset of
// [X, 0, 0], X finite as a double and beyond the float range.
TEST(ModelerCoordinates, CopiesOffsetBeyondTheFloatsAreNotSavedNorDrawn) {
    if (!qt::fileExists(qt::bin("quendal.so"))) GTEST_SKIP() << "the plug-in is not built";
    for (double x : {1e39, 1e308}) {
        SCOPED_TRACE(x);
        std::string dir = qt::scratchDir();
        const std::string main = "QuendalLite/Pro";
        Json offset = Json::array({x, 0, 0});
        qt::writeJson(dir + "/s.json",
                      Json{{"runs", Json::array({{{"dialogs", Json::array({
                          {{"title", main}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
                          {{"title", "QuendalLite/Pro Global Settings"},
                           {"set", {{"Number Of Copies:", 3}, {"Create Surfacing Template:", "No"}}}},
                          {{"title", main}, {"set", {{"Settings:", "Offset"}, {" ", "Continue"}}}},
                          {{"title", "QuendalLite/Pro Offset Settings"},
                           {"set", {{"Offset:", "Yes"}, {"Offset Min. Factor:", offset}, {"Offset Max. Factor:", offset}}}},
                          {{"title", main}, {"set", {{"Project filename:", dir + "/rocks"}, {"", "Save"}, {" ", "Completed"}}}}})}}})}});
        qt::writeFile(dir + "/model.lwo", kPrevious);
        qt::writeFile(dir + "/picture.png", kPrevious);
        std::string examples = qt::sourceDir() + "/examples/";
        qt::RunResult r = qt::run("quendal-modeler", {"--template", examples + "terrain.obj", "--clipboard",
                                                      examples + "rock.obj", "--script", dir + "/s.json",
                                                      "--save-model", dir + "/model.lwo", "--preview",
                                                      dir + "/picture.png"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "quendal-modeler: cannot save the model: point 1 of layer 1 has a coordinate that does not fit a 32-bit float\n"
                  "quendal-modeler: preview: point 1 of layer 1 has a coordinate that does not fit a 32-bit float\n");
        EXPECT_EQ(qt::readFile(dir + "/model.lwo"), kPrevious);
        EXPECT_EQ(qt::readFile(dir + "/picture.png"), kPrevious);
        // The project holds doubles: it is saved, and the run itself succeeded.
        EXPECT_TRUE(qt::fileExists(dir + "/rocks.qdl"));
    }
}

// The check plug-in, following a plan, over a model whose edited layer is layer 3.
struct Planned {
    qt::RunResult result;
    std::vector<std::string> infos;
};

Planned runPlan(const std::string &dir, const std::string &clipboard, const std::vector<std::string> &plan,
                const std::vector<std::string> &extra) {
    std::string text;
    for (const std::string &line : plan) text += line + "\n";
    qt::writeFile(dir + "/plan.txt", text);
    qt::writeFile(dir + "/clip.obj", clipboard);
    qt::writeJson(dir + "/s.json", Json{{"runs", Json::array({Json::object()})}});
    std::vector<std::string> args = {"--plugin", qt::bin("modeler_check_plugin.so"), "--script", dir + "/s.json",
                                     "--log", dir + "/l.jsonl", "--edit-layers", "3", "--clipboard", dir + "/clip.obj"};
    args.insert(args.end(), extra.begin(), extra.end());
    Planned p;
    p.result = qt::run("quendal-modeler", args, {"QDL_CHECK_PLAN=" + dir + "/plan.txt"});
    for (const Json &e : qt::eventsOf(qt::readLog(dir + "/l.jsonl"), "message"))
        if (e["kind"] == "info") p.infos.push_back(e["text"]);
    return p;
}

const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST(ModelerCoordinates, SaveFailsAsAWriteThatFailedNamingThePointAndTheLayer) {
    struct Case {
        const char *clipboard;
        std::vector<std::string> moves;  // before the SAVE
        const char *why;
    } cases[] = {
        // The fifth point of layer 3; the OBJ's double holds it, a float cannot.
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 2 2 -1e39\nf 1 2 3\n", {}, "point 5 of layer 3 has a coordinate that does not fit a 32-bit float"},
        // Moved twice by 1e308: no longer a finite double either.
        {kTriangle, {"cmd MOVE 0 v:1e308,0,0", "cmd MOVE 0 v:1e308,0,0"},
         "point 1 of layer 3 has a coordinate that does not fit a 32-bit float"},
        {kTriangle, {"cmd MOVE 0 v:0,nan,0"}, "point 1 of layer 3 has a coordinate that is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string dir = qt::scratchDir();
        qt::writeFile(dir + "/saved.lwo", kPrevious);
        std::vector<std::string> plan = {"cmd PASTE 1"};
        plan.insert(plan.end(), c.moves.begin(), c.moves.end());
        plan.push_back("cmd SAVE 0 s:" + dir + "/saved.lwo");
        Planned p = runPlan(dir, c.clipboard, plan, {});
        EXPECT_EQ(p.result.exitCode, 0) << p.result.err;  // the check plug-in does not fail its run
        EXPECT_EQ(p.result.err, std::string("quendal-modeler: warning: command SAVE gave 3: ") + c.why + "\n");
        EXPECT_EQ(p.infos.back(), "SAVE -> 3");
        EXPECT_EQ(qt::readFile(dir + "/saved.lwo"), kPrevious);
    }
}

// Points without polygons are not drawn: the picture is the empty one, while the model itself
// cannot be saved.
TEST(ModelerCoordinates, AModelWithoutPolygonsStillDrawsItsEmptyPicture) {
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/model.lwo", kPrevious);
    Planned p = runPlan(dir, "v 1e39 0 0\nv 0 1 0\n", {"cmd PASTE 1"},
                        {"--save-model", dir + "/model.lwo", "--preview", dir + "/picture.png", "--preview-size", "64x40"});
    EXPECT_EQ(p.result.exitCode, 1);
    EXPECT_EQ(p.result.err,
              "quendal-modeler: cannot save the model: point 1 of layer 3 has a coordinate that does not fit a 32-bit float\n");
    EXPECT_EQ(qt::readFile(dir + "/model.lwo"), kPrevious);
    EXPECT_EQ(qt::readFile(dir + "/picture.png").substr(1, 3), "PNG");
}

}  // namespace
