// Production rules checked through the real host: the real plug-in inside `quendal-layout`,
// driven by scripts, with the scene files it writes read back.  Each rule is a table of cases.
#include <gtest/gtest.h>

#include <filesystem>

#include "host_run.h"

namespace pt {
namespace {

using qt::Json;

using HostProduction = LayoutHostRun;

// The frame lines of the morph section bodies: block by block, the fitted frame of each key.
std::vector<std::vector<int>> envelopeFrames(const std::vector<Block> &blocks) {
    std::vector<std::vector<int>> out;
    for (auto &b : blocks) {
        std::vector<int> frames;
        bool body = false;
        int skip = 0;
        for (auto &line : b.trailer) {
            if (line == "Metamorph (envelope)") {
                body = true;
                skip = 2;  // the channel count and the key count
                continue;
            }
            if (!body) continue;
            if (line.rfind("EndBehavior", 0) == 0) break;
            if (skip > 0) {
                --skip;
                continue;
            }
            if (line[0] == ' ') frames.push_back(std::stoi(line.substr(1)));
        }
        out.push_back(frames);
    }
    return out;
}

// Envelope keys are fitted into the span of the block they close: t = frame x timeScale in
// 32-bit floats, clamped to the block's last key; the file's frame only when t is 0 or less
// before truncation.
TEST_F(HostProduction, EnvelopeFramesFitByTheUntruncatedProduct) {
    writeProject({{1, 2, 3}});
    std::filesystem::copy_file(qt::objectsDir() + "/LWO2_concave_polygon.lwo", dir + "/morph.lwo");
    qt::writeFile(dir + "/m.env",
                  "LWEN\n1\n1\n4\n1 0 0 0 0 0\n1 1 0 0 0 0\n1 2 0 0 0 0\n1 80 0 0 0 0\n");
    struct Case {
        int transitionValue;  // "One by one" with one copy closes at 60 - value
        std::vector<int> copyFrames;
    };
    const Case cases[] = {
        {15, {0, 0, 1, 45}},   // timeScale 0.75: 0.75 is written at 0, 1.5 at 1, 60 clamped to 45
        {30, {0, 0, 1, 30}},   // 0.5: 0.5 at 0, 1 at 1
        {0, {0, 1, 2, 60}},    // "One by one" value 0 with one copy: closes at 60, timeScale 1
    };
    for (const Case &c : cases) {
        auto r = host(produceRun({{"Ending frame:    ", 60},
                                  {"Transition option:", "One by one"},
                                  {"Transition value:", c.transitionValue},
                                  {"Morph Obj.:", dir + "/morph.lwo"},
                                  {"Morph Env.:", dir + "/m.env"}}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto frames = envelopeFrames(readScene(project + ".lws"));
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_TRUE(frames[0].empty());                               // the null has no section
        EXPECT_EQ(frames[1], (std::vector<int>{0, 1, 2, 80})) << c.transitionValue;  // morph target
        EXPECT_EQ(frames[2], c.copyFrames) << c.transitionValue;
    }
}

// The motion flag follows a successful Load: the name the project stores, or the name kept
// when a Modeler-written project stores none.
TEST_F(HostProduction, LoadDecidesWhetherTheMotionFileIsUsed) {
    writeProject({{1, 2, 3}});
    qt::writeFile(dir + "/walk.mot", "LWMO\n3\n9\n2\n1 1 1 0 0 0 1 1 1\n20 0 0 0 0\n"
                                     "2 2 2 0 0 0 1 1 1\n40 0 0 0 0\n");
    // A Modeler-written project m, and two Layout-written ones that the first run saves: p names
    // the motion file, q names none.
    qt::writeFile(dir + "/m.qdl", projectHead({{4, 5, 6}}, "m"));
    qt::writeFile(dir + "/q.qdl", projectHead({{7, 8, 9}}, "q"));
    for (const char *name : {"/m.lwo", "/q.lwo"}) std::filesystem::copy_file(project + ".lwo", dir + name);
    Json runs = Json::array(
        {{{"dialogs", {main("Load", project), main("Configure"),
                       settings({{"Ending frame:    ", 60}, {"Motion File:", dir + "/walk.mot"}}),
                       main("Save"), main("Load", dir + "/q"), main("Configure"),
                       {{"title", "Quendal3DPro Settings for " + dir + "/q"},
                        {"set", {{"Ending frame:    ", 60}, {"Motion File:", ""}}}},
                       main("Save"), main("DONE")}}}});
    auto r = host(runs);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    struct Case {
        const char *what;
        std::vector<std::string> loads;  // projects loaded in turn before Produce
        std::vector<int> frames;         // the copy's key frames
    };
    const Case cases[] = {
        {"a project naming a motion file", {"p"}, {0, 20, 40, 60}},
        {"one naming none, after one that did", {"p", "q"}, {0, 60}},
        {"a Modeler file keeps the name before it", {"p", "m"}, {0, 20, 40, 60}},
    };
    for (const Case &c : cases) {
        Json dialogs = Json::array();
        for (auto &name : c.loads) dialogs.push_back(main("Load", dir + "/" + name));
        dialogs.push_back(main("Produce"));
        dialogs.push_back(main("DONE"));
        std::filesystem::remove(dir + "/" + c.loads.back() + ".lws");
        r = host(Json::array({{{"dialogs", dialogs}}}));
        ASSERT_EQ(r.exitCode, 0) << c.what << r.err;
        auto blocks = readScene(dir + "/" + c.loads.back() + ".lws");
        ASSERT_EQ(blocks.size(), 2u) << c.what;
        std::vector<int> frames;
        for (auto &k : blocks[1].keys) frames.push_back(k.frame);
        EXPECT_EQ(frames, c.frames) << c.what;
        for (auto &m : messages()) EXPECT_NE(m, "Invalid Motion file!") << c.what;
    }
}

}  // namespace
}  // namespace pt
