// quendal-layout --html from end to end: the example's page holds exactly the glb --gltf writes
// and the same bytes on every run; in Debian's Chromium (headless, WebGL in software, the network
// off) it opens from the file, becomes ready, draws each object file's copies in one call, puts
// every copy at the scene's keys at each key frame, moves them when the slider is scrubbed, plays
// and pauses; a screenshot shows red copies on a green ground; the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "headless/gltf/gltf_writer.h"
#include "headless/layout/scene_html.h"
#include "headless/layout/scene_reader.h"
#include "headless/objects/object_io.h"
#include "tests/support/test_support.h"

namespace {

bool have(const std::string &tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string examples() { return qt::sourceDir() + "/examples"; }

std::string pageUnavailable() {
    qt::RunResult r = qt::run("quendal-layout", {"--html", "x.html", "--help"});
    return r.exitCode == 2 && r.err.find("--html: this build has no page") != std::string::npos ? r.err : "";
}

// The example's Modeler run in `dir`, then its Layout run with `layoutArgs`.
void runExample(const std::string &dir, const std::string &layoutArgs) {
    for (const char *f : {"rock_morph.obj", "swoop.mot", "swell.env"})
        qt::writeFile(dir + "/" + f, qt::readFile(examples() + "/" + f));
    qt::RunResult m = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-modeler") + "' --template '" +
                                               examples() + "/terrain.obj' --clipboard '" + examples() +
                                               "/rock.obj' --script '" + examples() + "/modeler.json'"});
    ASSERT_EQ(m.exitCode, 0) << m.err;
    qt::RunResult l = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") + "' --script '" +
                                               examples() + "/layout.json' " + layoutArgs});
    ASSERT_EQ(l.exitCode, 0) << l.err;
}

// The bytes the page embeds: the base64 of every scene element, in order, decoded.
std::string embeddedGlb(const std::string &page, int *elements) {
    const std::string open = "<script type=\"application/octet-stream\" class=\"quendal-glb\">", close = "</script>";
    std::string text;
    *elements = 0;
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        size_t from = at + open.size(), to = page.find(close, from);
        if (to == std::string::npos) return "";
        text += page.substr(from, to - from);
        ++*elements;
        at = to;
    }
    auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string bytes;
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == '=') break;
        int d = digit(c);
        if (d < 0) return "";
        bits = bits << 6 | uint32_t(d);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += char((bits >> held) & 0xFF);
        }
    }
    return bytes;
}

// Runs tests/web/page_check.js on `job`; skips the test when Chromium or puppeteer-core is missing.
struct Check {
    bool skipped = false;
    std::string why;
    qt::Json result;
};

Check checkPage(const std::string &dir, const qt::Json &job) {
    Check c;
    if (!have("node")) {
        c.skipped = true;
        c.why = "node is not installed (scripts/setup.sh installs it)";
        return c;
    }
    qt::writeJson(dir + "/job.json", job);
    qt::RunResult r = qt::run("/usr/bin/env", {"node", qt::sourceDir() + "/tests/web/page_check.js", dir + "/job.json",
                                               dir + "/result.json"});
    if (r.exitCode == 77) {
        c.skipped = true;
        c.why = r.err;
        return c;
    }
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    c.result = qt::Json::parse(qt::readFile(dir + "/result.json"), nullptr, false);
    return c;
}

#define SKIP_WITHOUT_PAGE()                                                              \
    if (std::string why = pageUnavailable(); !why.empty()) GTEST_SKIP() << why

TEST(ScenePage, TheExamplesPageHoldsTheGlbAndTheSameBytesEveryRun) {
    SKIP_WITHOUT_PAGE();
    std::string dir = qt::scratchDir();
    std::string ground = "--ground '" + examples() + "/terrain.obj'";
    runExample(dir, "--html rocks.html --gltf rocks.glb " + ground);
    std::string page = qt::readFile(dir + "/rocks.html");
    ASSERT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    int elements = 0;
    std::string glb = embeddedGlb(page, &elements);
    EXPECT_EQ(elements, 1);
    EXPECT_TRUE(glb == qt::readFile(dir + "/rocks.glb")) << "the page's glb differs from --gltf's";
    // One inline script besides the scene, no script or style from a file or the network.
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);

    std::string again = dir + "/again";
    std::system(("mkdir -p '" + again + "'").c_str());
    runExample(again, "--html rocks.html " + ground);
    EXPECT_TRUE(qt::readFile(again + "/rocks.html") == page);
}

TEST(ScenePage, OpensOfflineWithEveryCopyAtTheScenesKeysAndScrubsAndPlays) {
    SKIP_WITHOUT_PAGE();
    std::string dir = qt::scratchDir();
    runExample(dir, "--html rocks.html --ground '" + examples() + "/terrain.obj'");

    ql::SceneInfo scene;
    std::string error;
    ASSERT_TRUE(ql::readSceneFile((dir + "/rocks.lws").c_str(), scene, error, true)) << error;
    ASSERT_EQ(scene.objects.size(), 402u);  // the null, the morph target, 400 rocks
    qt::Json names = qt::Json::array();
    std::set<int> frames;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        names.push_back("object-" + std::to_string(i + 1));
        for (const ql::SceneKey &k : scene.objects[i].motion) frames.insert(k.frame);
    }
    ASSERT_TRUE(scene.objects[0].motion.empty());  // the null every rock hangs from stays at the origin
    Check c = checkPage(dir, {{"page", dir + "/rocks.html"}, {"names", names}, {"frames", frames},
                              {"screenshot", nullptr}});
    if (c.skipped) GTEST_SKIP() << c.why;
    const qt::Json &r = c.result;
    ASSERT_TRUE(r.is_object());
    ASSERT_EQ(r["ready"], true) << r.dump();
    EXPECT_EQ(r["frames"], qt::Json::parse("[0,120]"));
    EXPECT_EQ(r["errors"], qt::Json::array());
    // Nothing but the page itself was asked for, and nothing had to be refused.
    EXPECT_EQ(r["blocked"], qt::Json::array());
    EXPECT_EQ(r["requests"], qt::Json::array({"file://" + dir + "/rocks.html"}));
    // 400 rocks in one draw call, the ground in another.
    EXPECT_EQ(r["drawCalls"], 2);
    EXPECT_TRUE(r["unknownName"].is_null());

    // Every copy at every one of its keys, in the scene's own axes.
    double extent = 0;
    for (const auto &o : scene.objects)
        for (const auto &k : o.motion)
            for (int a = 0; a < 3; ++a) extent = std::max(extent, std::fabs(k.values[a]));
    int checked = 0;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        for (const ql::SceneKey &k : scene.objects[i].motion) {
            const qt::Json &p = r["positions"][std::to_string(k.frame)][i];
            ASSERT_TRUE(p.is_array()) << names[i] << " at frame " << k.frame;
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(p[a].get<double>(), k.values[a], 1e-6 * extent) << names[i] << " at frame " << k.frame;
            ++checked;
        }
        if (scene.objects[i].motion.empty()) {
            for (int f : frames) EXPECT_EQ(r["positions"][std::to_string(f)][i], qt::Json::parse("[0,0,0]"));
        }
    }
    EXPECT_EQ(checked, 2000);

    // Scrubbing: the slider moved to its end shows frame 120 and every rock elsewhere; back home,
    // frame 0 and every rock where it started.
    const qt::Json &s = r["scrub"];
    EXPECT_EQ(s["before"]["label"], "0");
    EXPECT_EQ(s["atEnd"]["frame"], 120);
    EXPECT_EQ(s["atEnd"]["label"], "120");
    EXPECT_EQ(s["atEnd"]["slider"], "120");
    int moved = 0;
    for (size_t i = 2; i < scene.objects.size(); ++i) moved += s["atEnd"]["positions"][i] != s["before"]["positions"][i];
    EXPECT_EQ(moved, 400);
    EXPECT_EQ(s["atStart"]["frame"], 0);
    EXPECT_EQ(s["atStart"]["positions"], s["before"]["positions"]);

    // Playing goes forward no faster than 30 frames a second, and pausing stops it.
    const qt::Json &play = r["play"];
    EXPECT_EQ(play["playing"], "Pause");
    EXPECT_EQ(play["paused"], "Play");
    int played = play["frame"];
    EXPECT_GE(played, 1);
    EXPECT_LE(played, int(std::ceil(play["elapsed"].get<double>() * 30)) + 1);
    EXPECT_EQ(play["later"], played);
    EXPECT_EQ(play["label"], std::to_string(played));
}

// The example with red rocks on a green ground, at its last frame, where the rocks have landed.
TEST(ScenePage, AScreenshotShowsTheCopiesColourOnTheGround) {
    SKIP_WITHOUT_PAGE();
    std::string dir = qt::scratchDir();
    runExample(dir, "");
    // The rock red: its surface's COLR (three big-endian floats after the 14-byte size), which the
    // Modeler plug-in's template writes grey.
    std::string rock = qt::readFile(dir + "/rocks.lwo");
    const std::string colr("COLR\0\x0e", 6);
    size_t at = rock.find(colr);
    ASSERT_NE(at, std::string::npos);
    for (float v : {0.8f, 0.04f, 0.03f}) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int b = 0; b < 4; ++b) rock[at + 6 + size_t(b)] = char(bits >> (24 - 8 * b));
        at += 4;
    }
    qt::writeFile(dir + "/rocks.lwo", rock);
    // The ground green: the terrain with a material file giving its surface a colour.
    qt::writeFile(dir + "/ground.obj", "mtllib ground.mtl\n" + qt::readFile(examples() + "/terrain.obj"));
    qt::writeFile(dir + "/ground.mtl", "newmtl Ground\nKd 0.1 0.45 0.08\n");
    qt::RunResult l = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") + "' --script '" +
                                               examples() + "/layout.json' --html rocks.html --ground ground.obj"});
    ASSERT_EQ(l.exitCode, 0) << l.err;

    Check c = checkPage(dir, {{"page", dir + "/rocks.html"}, {"names", qt::Json::array()}, {"frames", qt::Json::array()},
                              {"screenshot", dir + "/shot.png"}, {"shotFrame", 120}});
    if (c.skipped) GTEST_SKIP() << c.why;
    const qt::Json &r = c.result;
    ASSERT_EQ(r["ready"], true) << r.dump();
    const qt::Json &red = r["shot"]["red"], &green = r["shot"]["green"];
    // Many rocks and much more ground, and the rocks where the ground is.
    EXPECT_GT(red["count"].get<int>(), 2000) << r["shot"].dump();
    EXPECT_GT(green["count"].get<int>(), 5 * red["count"].get<int>()) << r["shot"].dump();
    EXPECT_GE(red["left"].get<int>(), green["left"].get<int>());
    EXPECT_LE(red["right"].get<int>(), green["right"].get<int>());
    EXPECT_GE(red["top"].get<int>(), green["top"].get<int>() - 20);  // rocks stand up from the ground's far edge
    EXPECT_LE(red["bottom"].get<int>(), green["bottom"].get<int>());
}

// A glb larger than one element: its pieces of odd sizes (so groups of three bytes straddle them)
// and its binary chunk spread over three elements, which decode to the glb's bytes.
TEST(ScenePage, ALargeGlbSpansElementsThatDecodeToItsBytes) {
    SKIP_WITHOUT_PAGE();
    std::string dir = qt::scratchDir();
    qg::Glb glb;
    glb.json = {"{\"asset\":", "{\"version\":\"2.0\"}", "}", "   "};
    uint32_t x = 12345;
    glb.bin.resize(ql::kPageChunk * 2 + 1000);
    for (char &c : glb.bin) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    std::string error;
    ASSERT_TRUE(ql::savePage(dir + "/big.html", glb, error)) << error;
    std::string page = qt::readFile(dir + "/big.html");
    int elements = 0;
    EXPECT_TRUE(embeddedGlb(page, &elements) == qg::glbBytes(glb));
    EXPECT_EQ(elements, 3);
    // Every element but the last holds exactly kPageChunk bytes, unpadded.
    const std::string open = "class=\"quendal-glb\">";
    size_t first = page.find(open) + open.size();
    EXPECT_EQ(page.find("</script>", first) - first, ql::kPageChunk / 3 * 4);
}

// The flight with 10 000 copies: a page whose glb spans two elements opens, draws every copy in one
// call and puts the first and the last copy at their keys.
TEST(ScenePage, TenThousandCopiesInOneDrawCall) {
    SKIP_WITHOUT_PAGE();
    std::string dir = qt::scratchDir();
    qt::Json modeler = qt::Json::parse(qt::readFile(examples() + "/modeler.json"));
    modeler["runs"][0]["dialogs"][1]["set"]["Number Of Copies:"] = 10000;
    qt::Json layout = qt::Json::parse(qt::readFile(examples() + "/layout.json"));
    for (const char *off : {"Morph Obj.:", "Morph Env.:", "Motion File:"}) layout["runs"][0]["dialogs"][2]["set"][off] = "";
    qt::writeJson(dir + "/modeler.json", modeler);
    qt::writeJson(dir + "/layout.json", layout);
    qt::RunResult r = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-modeler") + "' --template '" +
                                               examples() + "/terrain.obj' --clipboard '" + examples() +
                                               "/rock.obj' --script modeler.json && '" + qt::bin("quendal-layout") +
                                               "' --script layout.json --html rocks.html"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int elements = 0;
    embeddedGlb(qt::readFile(dir + "/rocks.html"), &elements);
    EXPECT_EQ(elements, 2);

    ql::SceneInfo scene;
    std::string error;
    ASSERT_TRUE(ql::readSceneFile((dir + "/rocks.lws").c_str(), scene, error, true)) << error;
    ASSERT_EQ(scene.objects.size(), 10001u);  // the null and the copies
    std::set<int> frames;
    for (size_t i : {size_t(1), size_t(10000)})
        for (const ql::SceneKey &k : scene.objects[i].motion) frames.insert(k.frame);
    Check c = checkPage(dir, {{"page", dir + "/rocks.html"}, {"names", {"object-2", "object-10001"}}, {"frames", frames},
                              {"screenshot", nullptr}});
    if (c.skipped) GTEST_SKIP() << c.why;
    const qt::Json &res = c.result;
    ASSERT_EQ(res["ready"], true) << res.dump();
    EXPECT_EQ(res["drawCalls"], 1);
    EXPECT_EQ(res["errors"], qt::Json::array());
    int column = 0;
    for (size_t i : {size_t(1), size_t(10000)}) {
        for (const ql::SceneKey &k : scene.objects[i].motion)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(res["positions"][std::to_string(k.frame)][column][a].get<double>(), k.values[a], 1e-4)
                    << "object-" << i + 1 << " at frame " << k.frame;
        ++column;
    }
}

// A ground of a triangle, a polygon of two points and one of a single point: a draw for each kind,
// each compiled and drawn without an error.
TEST(ScenePage, LinesAndPointsAreDrawnToo) {
    SKIP_WITHOUT_PAGE();
    std::string dir = qt::scratchDir();
    runExample(dir, "");
    qh::ObjectData ground;
    ground.layers.resize(1);
    ground.layers[0].points = {{-40, 0, -40}, {40, 0, -40}, {40, 0, 40}, {-40, 5, 40}, {40, 5, 40}, {0, 8, 0}};
    ground.layers[0].polygons = {{{0, 1, 2}, "Ground"}, {{3, 4}, "Ground"}, {{5}, "Ground"}};
    std::string error;
    ASSERT_TRUE(qh::writeLwo2Layers(dir + "/ground.lwo", ground, error)) << error;
    qt::RunResult l = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") + "' --script '" +
                                               examples() + "/layout.json' --html rocks.html --ground ground.lwo"});
    ASSERT_EQ(l.exitCode, 0) << l.err;
    Check c = checkPage(dir, {{"page", dir + "/rocks.html"}, {"names", {"ground"}}, {"frames", {0, 120}},
                              {"screenshot", nullptr}});
    if (c.skipped) GTEST_SKIP() << c.why;
    const qt::Json &r = c.result;
    ASSERT_EQ(r["ready"], true) << r.dump();
    EXPECT_EQ(r["drawCalls"], 4);  // the rocks; the ground's triangles, lines and points
    EXPECT_EQ(r["errors"], qt::Json::array());
    EXPECT_EQ(r["positions"]["120"][0], qt::Json::parse("[0,0,0]"));
}

// What the host refuses: each case one line on standard error and its exit status.
TEST(ScenePage, Refusals) {
    SKIP_WITHOUT_PAGE();
    std::string dir = qt::scratchDir();
    runExample(dir, "");
    qt::writeJson(dir + "/none.json", {{"runs", {{{"dialogs", {{{"title", "Quendal3DPro Layout Plug-in (V1.0)"},
                                                               {"set", {{"", "DONE"}}}}}}}}}});
    std::system(("mkdir -p '" + dir + "/folder.html'").c_str());
    struct Case {
        std::string name, args;
        int status;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no value", "--html", 2, "quendal-layout: --html needs a value (see --help)\n"},
        {"no scene loaded", "--script none.json --html page.html", 1, "quendal-layout: html: no scene was loaded\n"},
        // Told at start-up, before the plug-in runs.
        {"a folder that does not exist", "--script '" + examples() + "/layout.json' --html missing/page.html", 1,
         "quendal-layout: html: cannot write missing/page.html: the folder missing does not exist\n"},
        {"a ground that is not an object file", "--script '" + examples() + "/layout.json' --html page.html --ground rocks.qdl",
         2, "quendal-layout: cannot read the ground: rocks.qdl: not an object file (LWO2, LWOB or OBJ)\n"},
        {"a folder in the page's place", "--script '" + examples() + "/layout.json' --html folder.html", 1,
         "quendal-layout: html: cannot write folder.html: Is a directory\n"},
    };
    for (const Case &c : cases) {
        qt::RunResult r = qt::run("/bin/sh", {"-c", "cd '" + dir + "' && '" + qt::bin("quendal-layout") + "' " + c.args});
        EXPECT_EQ(r.exitCode, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, c.line) << c.name;
        EXPECT_FALSE(qt::fileExists(dir + "/page.html")) << c.name;
    }
}

}  // namespace
