// Both hosts' --gltf from end to end: the example's files (structure, the copies at their keys,
// the same bytes on every run), the Khronos validator on them and on a table of scenes, Blender's
// importer and assimp reading them back, the Modeler's model, and the scenes refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "headless/layout/scene_gltf.h"
#include "headless/layout/scene_preview.h"
#include "tests/gltf/gltf_reader.h"
#include "tests/support/test_support.h"

#ifdef QDL_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

// Runs the built hosts as child processes in a scratch folder and checks the .glb files they
// leave, then checks the writer and the object readers directly in memory. runExample makes the
// example's files; the tests on them take the .lws scene of the same run as the reference for
// every position. Variations on the scene come from layoutScript, which turns a few changed
// settings into a full dialog script. Tests that need an outside tool skip themselves when it is
// not installed. The writer's tests fill a qg::Scene by hand and call buildGlb, with no process or
// file involved.
bool have(const std::string &tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string examples() { return qt::sourceDir() + "/examples"; }

// The example in `dir`: the Modeler run, then the Layout run with --gltf and the terrain as the
// ground; the Modeler's model as a glTF too.
void runExample(const std::string &dir) {
    // These three go into the working folder, while the scripts, the terrain and the clipboard
    // object are passed by full path. The hosts run after a cd, so the relative output names land
    // in `dir` too.
    for (const char *f : {"rock_morph.obj", "swoop.mot", "swell.env"})
        qt::writeFile(dir + "/" + f, qt::readFile(examples() + "/" + f));
    qt::RunResult m = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-modeler") + "' --template '" +
                                               examples() + "/terrain.obj' --clipboard '" + examples() +
                                               "/rock.obj' --script '" + examples() + "/modeler.json' --gltf model.glb"});
    // A failed ASSERT returns from this helper only: the Layout run is not started, but the
    // calling test goes on and fails again on the files it misses.
    ASSERT_EQ(m.exitCode, 0) << m.err;
    qt::RunResult l = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") + "' --script '" +
                                               examples() + "/layout.json' --gltf rocks.glb --ground '" + examples() +
                                               "/terrain.obj'"});
    ASSERT_EQ(l.exitCode, 0) << l.err;
}

TEST(HostGltf, TheExamplesSceneWithItsStructureAndEveryCopyAtItsKeys) {
    std::string dir = qt::scratchDir();
    runExample(dir);
    gt::GlbFile f = gt::parseGlb(qt::readFile(dir + "/rocks.glb"));
    ASSERT_TRUE(f.ok);
    const auto &nodes = f.json["nodes"];
    ASSERT_EQ(nodes.size(), 403u);  // the null, the morph target, 400 rocks, the ground
    // Node k carries the name of object k + 1, so nodes stand in the order of the scene's objects.
    // The key check further down relies on this when it uses one index for both.
    for (size_t k = 0; k < 402; ++k) EXPECT_EQ(nodes[k]["name"], "object-" + std::to_string(k + 1));
    EXPECT_EQ(nodes[402]["name"], "ground");
    EXPECT_FALSE(nodes[0].contains("mesh"));  // the null
    // A hidden object still takes a node, without a mesh, which keeps the numbering of the rocks
    // after it in step with the scene.
    EXPECT_FALSE(nodes[1].contains("mesh"));  // the hidden morph target
    EXPECT_EQ(nodes[0]["children"].size(), 401u);  // everything but the ground is parented to it
    // Two roots: the null with everything parented to it, and the ground, which is no object of
    // the scene and hangs from nothing.
    EXPECT_EQ(f.json["scenes"][0]["nodes"], gt::Json::parse("[0,402]"));
    ASSERT_EQ(f.json["meshes"].size(), 2u);  // rocks.lwo, shared by every rock, and the terrain
    EXPECT_EQ(f.json["meshes"][0]["name"], "rocks.lwo");
    EXPECT_EQ(f.json["meshes"][0]["extras"]["targetNames"], gt::Json::parse("[\"rock_morph.obj\"]"));
    for (size_t k = 2; k < 402; ++k) EXPECT_EQ(nodes[k]["mesh"], 0);
    // The rock's surface carries the grey the hosts' object writer gives it.
    EXPECT_EQ(f.json["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"],
              gt::Json::parse("[0.784314,0.784314,0.784314,1]"));

    // Every rock at every one of its keys: the key's position with z negated.
    ql::SceneInfo scene;
    std::string error;
    // The .lws comes from the same Layout run as the .glb, so it shows what the glTF should hold.
    // The last argument asks for the keys themselves, which the loops below walk through.
    ASSERT_TRUE(ql::readSceneFile((dir + "/rocks.lws").c_str(), scene, error, true)) << error;
    // The tolerance grows with the largest coordinate, since the rounding error of a 32-bit float
    // grows with its size: an extent of 50 allows 5e-5.
    double extent = 0;
    for (const auto &o : scene.objects)
        for (const auto &k : o.motion)
            for (int a = 0; a < 3; ++a) extent = std::max(extent, std::fabs(k.values[a]));
    int checked = 0;
    // Starts at 2 to pass over the null and the morph target; the rest are rocks.
    for (size_t i = 2; i < scene.objects.size(); ++i)
        for (const ql::SceneKey &k : scene.objects[i].motion) {
            // Times are stored as 32-bit floats, so the frame's time is rounded the same way to
            // fall exactly on the key: frame 10 is asked for at float(0.3333...), not beside it.
            // No starting frame is subtracted, so this needs the scene's time zero to be frame 0.
            gt::NodeState s = gt::nodeAt(f, int(i), double(float(k.frame / 30.0)));
            EXPECT_NEAR(s.t[0], k.values[0], 1e-6 * extent);
            EXPECT_NEAR(s.t[1], k.values[1], 1e-6 * extent);
            EXPECT_NEAR(s.t[2], -k.values[2], 1e-6 * extent);
            ++checked;
        }
    // 400 rocks with five keys each on average. The count keeps the loops from passing when the
    // scene was read back with no keys.
    EXPECT_EQ(checked, 2000);

    // The same inputs, the same bytes.
    std::string again = dir + "/again";
    std::system(("mkdir -p '" + again + "'").c_str());
    // The second run works in another folder, so a folder name that found its way into the output
    // would show as a difference, just as a changing order or number would.
    runExample(again);
    // Compared as a plain truth value, so a mismatch does not print two whole binary files.
    EXPECT_TRUE(qt::readFile(again + "/rocks.glb") == qt::readFile(dir + "/rocks.glb"));
    EXPECT_TRUE(qt::readFile(again + "/model.glb") == qt::readFile(dir + "/model.glb"));
    std::system(("rm -rf '" + again + "'").c_str());

    // The Modeler's model: one node per layer that holds points, static.
    gt::GlbFile model = gt::parseGlb(qt::readFile(dir + "/model.glb"));
    ASSERT_TRUE(model.ok);
    std::vector<std::string> names;
    for (const auto &n : model.json["nodes"]) names.push_back(n["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"layer-1", "layer-2", "layer-3"}));
    EXPECT_FALSE(model.json.contains("animations"));
}

// Project files and scripts for the validator's table: 12 copies on a small grid.
struct ValidatorCase {
    // Becomes the name of the script and of the .glb, and goes into a shell command without
    // quotes, so it must hold no spaces or shell characters.
    std::string name;
    gt::Json settings;
};

// Gives one run of five dialogs: load the project, open the settings, fill them in, produce,
// leave. The project is called grid, so a caller has to put grid.qdl and grid.lwo in the working
// folder before the host starts.
gt::Json layoutScript(const gt::Json &settings) {
    // The keys are labels spelled to the last space and colon. An override has to repeat that
    // spelling exactly; otherwise it is added beside the default instead of replacing it.
    gt::Json set = {{"Placement option:", "Singular"}, {"Transition option:", "One by one"},
                    {"Transition value:", 0}, {"Starting frame:   ", 0}, {"Ending frame:    ", 48},
                    {"Start Coord (X,Y,Z):  ", {-5, 12, -5}}, {"End Coord (X,Y,Z):    ", {5, 12, 5}},
                    {"Start Scaling (X,Y,Z):", {1, 1, 1}}, {"End Scaling (X,Y,Z):  ", {2, 2, 2}},
                    {"End Orient (H,P,B):   ", {360, 30, 10}}, {"Distribution mode:", "Variation"},
                    {"Hierarchy mode:", "Basic"}, {"#40", 3}, {"#41", 4}, {"#42", 5}, {"#43", 6}, {"#44", 7}};
    // Empty settings, as in the singular case, have nothing to walk through and leave the defaults
    // as they are.
    for (auto it = settings.begin(); it != settings.end(); ++it) set[it.key()] = it.value();
    const char *main = "Quendal3DPro Layout Plug-in (V1.0)";
    // In nlohmann's brace lists, a list made up of pairs that start with a string becomes an
    // object and other lists become arrays. The extra braces round "dialogs" are what make "runs"
    // an array with one object in it; dropping a pair changes the shape of the script without a
    // compile error.
    return {{"runs",
             {{{"dialogs",
                {{{"title", main}, {"set", {{"Project File:", "grid"}, {"", "Load"}}}},
                 {{"title", main}, {"set", {{"", "Configure"}}}},
                 {{"title", "Quendal3DPro Settings for *"}, {"set", set}},
                 {{"title", main}, {"set", {{"", "Produce"}}}},
                 {{"title", main}, {"set", {{"", "DONE"}}}}}}}}}};
}

TEST(HostGltf, TheValidatorFindsNoErrorAndNoWarning) {
    // Both tools are looked for before the example is run, so a machine without them skips at
    // once.
    if (!have("node")) GTEST_SKIP() << "node is not installed (scripts/setup.sh installs it)";
    if (!qt::fileExists(qt::sourceDir() + "/node_modules/gltf-validator/package.json"))
        GTEST_SKIP() << "the glTF validator is not installed (npm ci at the top of the tree)";
    std::string dir = qt::scratchDir();
    runExample(dir);
    // Twelve positions and as many goals, so that the transform case has a goal for each copy.
    // Copy 7 stands at (9, 1, 3), as 7 % 4 = 3, 7 % 3 = 1 and 7 / 4 = 1 in whole numbers, and its
    // goal is (-18, 1, 1).
    std::vector<std::array<double, 3>> grid, targets;
    for (int i = 0; i < 12; ++i) {
        grid.push_back({double(i % 4) * 3, double(i % 3), double(i / 4) * 3});
        targets.push_back({double(i % 3) * 2 - 20, 1, double(i) - 6});
    }
    qt::writeFile(dir + "/grid.qdl", qt::projectFile(grid, "grid"));
    qt::writeFile(dir + "/goals.qdl", qt::projectFile(targets, "goals"));
    // The copies use the example's rock, so runExample has to come first. The morph cases need it:
    // a morph target must have as many points as its object, and rock_morph.obj already serves as
    // the target of this rock in the example. The envelope and the motion file are also left over
    // from that run.
    qt::writeFile(dir + "/grid.lwo", qt::readFile(dir + "/rocks.lwo"));
    const std::vector<ValidatorCase> cases = {
        {"singular", {}},
        {"scattered", {{"Placement option:", "Scattered"}}},
        {"random-placement", {{"Placement option:", "Random"}}},
        {"transform", {{"Placement option:", "Transform"}, {"Target File:", "goals"}}},
        {"one-by-one-value", {{"Transition value:", 8}}},
        {"all-at-once", {{"Transition option:", "All at once"}}},
        {"random-transition", {{"Transition option:", "Random"}}},
        {"chunks", {{"Transition option:", "Chunks"}}},
        {"linear", {{"Linear Velocity:", "ON"}}},
        {"spline", {{"End Velocity (T,C,B): ", {0.5, -0.3, 0.2}}}},
        {"morph", {{"Morph Obj.:", "rock_morph.obj"}, {"Morph Env.:", "swell.env"}, {"Morph Behavior:", "Repeat"}}},
        {"morph-reset", {{"Morph Obj.:", "rock_morph.obj"}, {"Morph Env.:", "swell.env"}, {"Morph Behavior:", "Reset"}}},
        {"motion-file", {{"Motion File:", "swoop.mot"}, {"Orientation:", true}, {"Position:", true}}},
    };
    std::vector<std::string> files = {dir + "/rocks.glb", dir + "/model.glb"};
    // The Modeler's model with nothing in it: a scene without nodes.
    qt::writeJson(dir + "/nothing.json", {{"runs", gt::Json::array()}});
    // A Modeler script without runs still succeeds and writes a file, unlike the Layout host,
    // which fails when it has no scene.
    qt::RunResult empty = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-modeler") +
                                                   "' --script nothing.json --gltf empty.glb"});
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    files.push_back(dir + "/empty.glb");
    for (const ValidatorCase &c : cases) {
        qt::writeJson(dir + "/" + c.name + ".json", layoutScript(c.settings));
        qt::RunResult r = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") + "' --script " +
                                                   c.name + ".json --gltf " + c.name + ".glb"});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        files.push_back(dir + "/" + c.name + ".glb");
    }
    // One validator process takes the whole list. The names are full paths and are looked for in
    // its output exactly as given here.
    std::vector<std::string> args = {"node", qt::sourceDir() + "/tests/gltf/validate.js"};
    args.insert(args.end(), files.begin(), files.end());
    qt::RunResult v = qt::run("/usr/bin/env", args);
    EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
    // Besides the exit code, each file must have its own line in the output, so a file that was
    // passed over fails the test too.
    for (const std::string &file : files) EXPECT_NE(v.out.find(file + ": 0 errors, 0 warnings"), std::string::npos) << v.out;
}

// Blender's own glTF importer, run headless: each rock's world position at every key frame of the
// example, against the key's position converted (glTF's z negated, then Blender's Z up).
TEST(HostGltf, BlenderImportsTheExampleWithEveryCopyAtItsKeys) {
    if (!have("blender")) GTEST_SKIP() << "blender is not installed (scripts/setup.sh installs it)";
    std::string dir = qt::scratchDir();
    runExample(dir);
    ql::SceneInfo scene;
    std::string error;
    ASSERT_TRUE(ql::readSceneFile((dir + "/rocks.lws").c_str(), scene, error, true)) << error;
    // The frame rate is set before the import because the importer turns seconds into frames with
    // the scene's rate: at Blender's default of 24, a key at one second would land on frame 24 and
    // not 30. The script takes its last two arguments, the .glb and the frame list, and writes its
    // answer beside the .glb with .json added. Only objects named object-... are kept, which
    // leaves out the ground.
    std::string script =
        "import bpy, json, sys\n"
        "import numpy\n"
        "numpy.bool = bool\n"
        "bpy.context.scene.render.fps = 30\n"
        "bpy.ops.import_scene.gltf(filepath=sys.argv[-2])\n"
        "out = {}\n"
        "frames = sorted(set(int(f) for f in sys.argv[-1].split(',')))\n"
        "for f in frames:\n"
        "    bpy.context.scene.frame_set(f)\n"
        "    for o in bpy.data.objects:\n"
        "        if o.name.startswith('object-'):\n"
        "            out.setdefault(o.name, {})[str(f)] = list(o.matrix_world.translation)\n"
        "json.dump(out, open(sys.argv[-2] + '.json', 'w'))\n";
    qt::writeFile(dir + "/read.py", script);
    // One entry for each key of each object, so most frames come up many times; the script's set()
    // reduces them to one visit each.
    std::string frames;
    for (const auto &o : scene.objects)
        for (const auto &k : o.motion) frames += (frames.empty() ? "" : ",") + std::to_string(k.frame);
    // Blender stops reading options at "--", which leaves the two arguments after it to the
    // script. --factory-startup keeps the user's own settings and add-ons out of the result.
    qt::RunResult b = qt::run("/usr/bin/env", {"blender", "-b", "--factory-startup", "-noaudio", "--python", dir + "/read.py", "--",
                                          dir + "/rocks.glb", frames});
    ASSERT_EQ(b.exitCode, 0) << b.out << b.err;
    gt::Json got = gt::Json::parse(qt::readFile(dir + "/rocks.glb.json"));
    double extent = 0;
    for (const auto &o : scene.objects)
        for (const auto &k : o.motion)
            for (int a = 0; a < 3; ++a) extent = std::max(extent, std::fabs(k.values[a]));
    int checked = 0;
    for (size_t i = 2; i < scene.objects.size(); ++i) {
        std::string name = "object-" + std::to_string(i + 1);
        ASSERT_TRUE(got.contains(name)) << name;
        // A key is a position relative to the parent, while the script reports world positions.
        // The two agree only as long as the null above the rocks stays at the origin, unturned and
        // unscaled.
        for (const ql::SceneKey &k : scene.objects[i].motion) {
            const auto &p = got[name][std::to_string(k.frame)];
            // glTF (x, y, -z) is Blender's (x, z, y).
            EXPECT_NEAR(p[0].get<double>(), k.values[0], 1e-4 * extent) << name << " frame " << k.frame;
            // A key at (1, 2, 3) is (1, 2, -3) in the glTF and (1, 3, 2) in Blender, so the second
            // coordinate is compared with the key's z and the third with its y.
            EXPECT_NEAR(p[1].get<double>(), k.values[2], 1e-4 * extent) << name << " frame " << k.frame;
            EXPECT_NEAR(p[2].get<double>(), k.values[1], 1e-4 * extent) << name << " frame " << k.frame;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2000);
}

#ifdef QDL_HAVE_ASSIMP
TEST(HostGltf, AssimpReadsTheMeshesAndTheNodeTree) {
    std::string dir = qt::scratchDir();
    runExample(dir);
    Assimp::Importer importer;
    // No post-processing flags, so meshes and nodes are counted as the file has them. The scene
    // belongs to the importer, and the pointers below are good only while it lives.
    const aiScene *s = importer.ReadFile(dir + "/rocks.glb", 0);
    ASSERT_TRUE(s) << importer.GetErrorString();
    EXPECT_EQ(s->mNumMeshes, 2u);  // a primitive each
    const aiNode *null = s->mRootNode->FindNode("object-1");
    ASSERT_TRUE(null);
    EXPECT_EQ(null->mNumChildren, 401u);
    EXPECT_TRUE(s->mRootNode->FindNode("ground"));
    // Searching from the null, not from the root, finds the last rock only if it lies below the
    // null; the parent check then shows that it hangs from it directly.
    EXPECT_EQ(null->FindNode("object-402")->mParent, null);
    EXPECT_GE(s->mNumAnimations, 1u);
}
#endif

TEST(HostGltf, WithoutASceneOrWithValuesBeyondFloatsNothingIsWritten) {
    std::string dir = qt::scratchDir();
    // No scene loaded: exit 1, one line, no file.
    qt::writeJson(dir + "/none.json", {{"runs", {{{"dialogs", {{{"title", "Quendal3DPro Layout Plug-in (V1.0)"},
                                                                 {"set", {{"", "DONE"}}}}}}}}}});
    qt::RunResult r = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") +
                                               "' --script none.json --gltf none.glb"});
    EXPECT_EQ(r.exitCode, 1);
    // The whole error output is compared, so a second line or a changed word fails.
    EXPECT_EQ(r.err, "quendal-layout: gltf: no scene was loaded\n");
    EXPECT_FALSE(qt::fileExists(dir + "/none.glb"));

    // A scene whose positions do not fit 32-bit floats: refused, the earlier file kept.
    qt::writeFile(dir + "/grid.qdl", qt::projectFile({{1e39, 0, 0}, {0, 0, 0}}, "grid"));
    qt::writeFile(dir + "/grid.lwo", qt::readFile(qt::objectFile("LWO2_boxuv.lwo")));
    qt::writeJson(dir + "/big.json", layoutScript({{"Placement option:", "Scattered"}}));
    // Stands in for the output of an earlier run; the refused run has to leave these bytes alone.
    qt::writeFile(dir + "/big.glb", "earlier");
    r = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") + "' --script big.json --gltf big.glb"});
    EXPECT_EQ(r.exitCode, 1);
    // The text is cut before the line number, so a change in the scene's layout does not break the
    // test.
    EXPECT_NE(r.err.find("quendal-layout: gltf: cannot write big.glb: object-3 (line "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("does not fit a 32-bit float"), std::string::npos) << r.err;
    EXPECT_EQ(qt::readFile(dir + "/big.glb"), "earlier");
}

// The writer's refusals, each named in one line.
TEST(GltfWriter, RefusesWhatGltfCannotHold) {
    qh::ObjectData rock, other;
    rock.layers.emplace_back().points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    rock.layers[0].polygons.push_back({{0, 1, 2}, ""});
    other.layers.emplace_back().points = {{0, 0, 0}};
    struct Case {
        const char *what;
        double fps;
        // The x of every key except one at frame 0, which stays at 0.
        double x;
        bool mismatchedTarget;
        std::vector<int> frames;
        const char *reason;
    };
    // The second case names a slope because the keys run from 0 to 1e39 in 10 frames, a third of a
    // second at 30 frames per second, which makes 3e39 per second. In the last case the times are
    // about 6666666.667 and 6666666.700 seconds; floats of that size are 0.5 apart, so both become
    // 6666666.5, and two keys of a sampler cannot share a time.
    const Case cases[] = {
        {"no frames per second", 0, 1, false, {0, 10}, "the scene's frames per second, 0.000000, is not a positive number"},
        {"a position beyond floats", 30, 1e39, false, {0, 10}, "object-1: a position's slope 3e+39 does not fit a 32-bit float"},
        {"a morph target of other points", 30, 1, true, {0, 10},
         "the morph target other.obj has 1 points, its object rock.lwo 3"},
        {"frames too far apart for float times", 30, 1, false, {0, 200000000, 200000001},
         "frames 200000000 and 200000001 fall on the same 32-bit time"},
    };
    for (const Case &c : cases) {
        qg::Scene s;
        s.framesPerSecond = c.fps;
        s.meshes.push_back({"rock.lwo", &rock, {}, {}});
        if (c.mismatchedTarget) {
            // Names and targets are two lists matched by position, so they are filled together.
            s.meshes[0].targetNames.push_back("other.obj");
            s.meshes[0].targets.push_back(&other);
        }
        qg::Node &n = s.nodes.emplace_back();
        n.name = "object-1";
        n.mesh = 0;
        for (int f : c.frames) {
            qg::MotionKey k;
            k.frame = f;
            k.values[0] = f == 0 ? 0 : c.x;
            s.keys.push_back(k);
        }
        // n.keys is a view of s.keys and not a copy. It is set after the last push_back, because a
        // vector that grows moves its elements and would leave the view pointing at freed memory.
        n.keys = s.keys;
        qg::Glb glb;
        std::string error;
        EXPECT_FALSE(qg::buildGlb(s, glb, error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        // A refused build must leave nothing half made in glb.
        EXPECT_TRUE(glb.json.empty() && glb.bin.empty()) << c.what;
    }
}

TEST(GltfWriter, NamesAreValidUtf8WithEachBadByteAReplacement) {
    // Two-, three- and four-byte characters stay; a byte that starts no sequence (0xF5 to 0xFF),
    // a stray continuation and a cut sequence each become U+FFFD.
    qh::ObjectData rock;
    rock.layers.emplace_back().points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    rock.layers[0].polygons.push_back({{0, 1, 2}, ""});
    qg::Scene s;
    s.framesPerSecond = 30;
    s.meshes.push_back({"rock.lwo", &rock, {}, {}});
    qg::Node &n = s.nodes.emplace_back();
    // The bars separate the cases and also end the escapes: \x takes in every hex digit that
    // follows, so a letter from a to f or a digit in that place would become part of the byte's
    // number.
    n.name = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|\xF5\x80\x80|\xFF|\x80|\xE2\x82";
    n.mesh = 0;
    qg::Glb glb;
    std::string error;
    ASSERT_TRUE(qg::buildGlb(s, glb, error)) << error;
    nlohmann::json json = nlohmann::json::parse(glb.jsonText());  // throws on invalid UTF-8
    const std::string bad = "\xEF\xBF\xBD";
    // Replacements are counted by byte and not by sequence: three for F5 80 80, one for FF, one
    // for the lone 80, and two for E2 82, which lacks its third byte.
    EXPECT_EQ(json["nodes"][0]["name"], "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|" + bad + bad + bad + "|" + bad +
                                            "|" + bad + "|" + bad + bad);
}

// The readers keep the surfaces' colours: LWOB's bytes, LWO2's floats, an OBJ's Kd.
TEST(SurfaceColours, TheReadersKeepThem) {
    qh::ObjectData lwob;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(qt::objectFile("LWOB_sphere_with_mat_gloss_10pc.lwo"), lwob, error)) << error;
    ASSERT_FALSE(lwob.surfaces.empty());
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/tinted.mtl", "newmtl Moss\nKd 0.25 0.5 0.125\n");
    qt::writeFile(dir + "/tinted.obj", "mtllib tinted.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Moss\nf 1 2 3\n");
    qh::ObjectData obj;
    ASSERT_TRUE(qh::readObjectFile(dir + "/tinted.obj", obj, error)) << error;
    std::array<double, 3> color;
    ASSERT_TRUE(qh::surfaceColor(obj, "Moss", color));
    // These fractions are exact in binary, so the colours can be compared without a tolerance.
    EXPECT_EQ(color, (std::array<double, 3>{0.25, 0.5, 0.125}));
    // The library is the one beside the OBJ file, in a folder whose name holds a colon too.
    std::string colon = dir + "/a:b";
    std::filesystem::create_directory(colon);
    // tinyobjloader takes its material search path as a list split at colons, so the folder a:b
    // passed as it stands would be searched for as a and b. The colour differs from the first
    // library's, so picking up the tinted.mtl one folder above would show.
    qt::writeFile(colon + "/tinted.mtl", "newmtl Moss\nKd 0.5 0.125 0.25\n");
    qt::writeFile(colon + "/tinted.obj", qt::readFile(dir + "/tinted.obj"));
    qh::ObjectData beside;
    ASSERT_TRUE(qh::readObjectFile(colon + "/tinted.obj", beside, error)) << error;
    ASSERT_TRUE(qh::surfaceColor(beside, "Moss", color));
    EXPECT_EQ(color, (std::array<double, 3>{0.5, 0.125, 0.25}));
    // The hosts' own writer describes every surface in the default grey, as float COLR.
    qh::ObjectLayer layer = obj.layers[0];
    // The writer is given the layer alone, which carries the surface's name; the colour read from
    // the library stays behind in obj. So Moss comes back grey and not in its earlier tint.
    ASSERT_TRUE(qh::writeLwo2File(dir + "/grey.lwo", layer, error)) << error;
    qh::ObjectData grey;
    ASSERT_TRUE(qh::readObjectFile(dir + "/grey.lwo", grey, error)) << error;
    ASSERT_TRUE(qh::surfaceColor(grey, "Moss", color));
    // The colour has been through a 32-bit float, and 0.784314 as a float, widened again, is not
    // the double 0.784314. The expected value is rounded the same way.
    EXPECT_EQ(color[0], double(0.784314f));
}

}  // namespace
