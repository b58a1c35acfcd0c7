// Motion and envelope files read strictly, through the real host: a file that does not read
// whole (a token that is not a whole, finite, in-range value of its kind, a negative count, an
// end before the last announced key) is reported once per object that would use it, exactly as
// a file that cannot be opened, and gives no keys; production goes on.
#include <gtest/gtest.h>

#include <filesystem>

#include "host_run.h"

namespace pt {
namespace {

using qt::Json;

using HostKeyFiles = LayoutHostRun;

// The run went through all its dialogs; a failure line may set the exit status to 5.
bool ranThrough(const qt::RunResult &r) { return r.exitCode == 0 || r.exitCode == 5; }

int count(const std::vector<std::string> &messages, const std::string &text) {
    int n = 0;
    for (auto &m : messages) n += m == text;
    return n;
}

const std::string kGoodMotion = "LWMO\n3\n9\n2\n1 2 3 0 0 0 1 1 1\n20 0 0 0 0\n"
                                "4 5 6 0 0 0 1 1 1\n40 0 0 0 0\n";

TEST_F(HostKeyFiles, AMotionFileThatDoesNotReadWholeGivesNoKeys) {
    writeProject({{1, 2, 3}, {4, 5, 6}});
    struct Case {
        const char *what;
        std::string text;
        std::vector<int> frames;  // each copy's key frames
        int invalid;              // "Invalid Motion file!" lines
    };
    const Case cases[] = {
        {"a good file", kGoodMotion, {0, 20, 40, 60}, 0},
        {"a good file with text after its last key", kGoodMotion + "junk 1e999 nan\n", {0, 20, 40, 60}, 0},
        {"a missing file", "", {0, 60}, 2},
        {"1e39", "LWMO\n3\n9\n1\n1e39 0 0 0 0 0 1 1 1\n20 0 0 0 0\n", {0, 60}, 2},
        {"nan", "LWMO\n3\n9\n1\n0 0 0 0 0 0 1 nan 1\n20 0 0 0 0\n", {0, 60}, 2},
        {"inf as a tension", "LWMO\n3\n9\n1\n0 0 0 0 0 0 1 1 1\n20 0 inf 0 0\n", {0, 60}, 2},
        {"a frame that is not an integer", "LWMO\n3\n9\n1\n0 0 0 0 0 0 1 1 1\n20.0 0 0 0 0\n", {0, 60}, 2},
        {"a word for a value", "LWMO\n3\n9\n1\n0 0 zero 0 0 0 1 1 1\n20 0 0 0 0\n", {0, 60}, 2},
        {"a negative key count", "LWMO\n3\n9\n-2\n", {0, 60}, 2},
        {"a negative channel count", "LWMO\n3\n-9\n1\n0 0 0 0 0 0 1 1 1\n20 0 0 0 0\n", {0, 60}, 2},
        {"an end before the second key", "LWMO\n3\n9\n2\n0 0 0 0 0 0 1 1 1\n20 0 0 0 0\n", {0, 60}, 2},
        {"a wrong first word", "LWMX\n3\n9\n1\n0 0 0 0 0 0 1 1 1\n20 0 0 0 0\n", {0, 60}, 0},
    };
    // The scene of a motion file that cannot be opened, which every refused file must give.
    auto unopened = host(produceRun({{"Ending frame:    ", 60}, {"Motion File:", dir + "/m.mot"}}));
    ASSERT_TRUE(ranThrough(unopened)) << unopened.err;
    const std::string unopenedScene = qt::readFile(project + ".lws");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir + "/m.mot");
        if (!c.text.empty()) qt::writeFile(dir + "/m.mot", c.text);
        auto r = host(produceRun({{"Ending frame:    ", 60}, {"Motion File:", dir + "/m.mot"}}));
        ASSERT_TRUE(ranThrough(r)) << r.err;
        EXPECT_EQ(keyFrames(), (std::vector<std::vector<int>>{c.frames, c.frames}));
        auto m = messages();
        EXPECT_EQ(count(m, "Invalid Motion file!"), c.invalid);
        if (c.invalid) {
            EXPECT_EQ(qt::readFile(project + ".lws"), unopenedScene);
        }
        EXPECT_EQ(m.back(), "Scene Production completed!");
        EXPECT_EQ(qt::eventsOf(log(), "scene").size(), 1u);
    }
}

TEST_F(HostKeyFiles, AnEnvelopeFileThatDoesNotReadWholeGivesNoBody) {
    writeProject({{1, 2, 3}, {4, 5, 6}});
    std::filesystem::copy_file(qt::objectFile("LWO2_concave_polygon.lwo"), dir + "/morph.lwo");
    struct Case {
        const char *what;
        std::string text;
        bool body;
    };
    const Case cases[] = {
        {"a good file", "LWEN\n1\n1\n2\n0 0 0 0 0 0\n1 30 0 0 0 0\nEndBehavior 1\n", true},
        {"-1e39", "LWEN\n1\n1\n2\n0 0 0 0 0 0\n-1e39 30 0 0 0 0\n", false},
        {"infinity", "LWEN\n1\n1\n1\n1 30 0 0 infinity 0\n", false},
        {"a frame beyond 32 bits", "LWEN\n1\n1\n1\n1 3000000000 0 0 0 0\n", false},
        {"a negative key count", "LWEN\n1\n1\n-1\n", false},
        {"a negative channel count", "LWEN\n1\n-1\n1\n1 30 0 0 0 0\n", false},
        {"fewer keys than counted", "LWEN\n1\n1\n3\n0 0 0 0 0 0\n1 30 0 0 0 0\n", false},
    };
    Json set = {{"Ending frame:    ", 60}, {"Morph Obj.:", dir + "/morph.lwo"}, {"Morph Env.:", dir + "/m.env"}};
    auto unopened = host(produceRun(set));
    ASSERT_TRUE(ranThrough(unopened)) << unopened.err;
    const std::string unopenedScene = qt::readFile(project + ".lws");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qt::writeFile(dir + "/m.env", c.text);
        auto r = host(produceRun(set));
        ASSERT_TRUE(ranThrough(r)) << r.err;
        auto blocks = readScene(project + ".lws");
        ASSERT_EQ(blocks.size(), 4u);  // the null, the morph target and two copies
        for (size_t b = 1; b < blocks.size(); ++b) {
            const auto &t = blocks[b].trailer;
            auto at = std::find(t.begin(), t.end(), "Metamorph (envelope)");
            ASSERT_NE(at, t.end());
            // A body begins with the channel count; without one the end behaviour follows.
            EXPECT_EQ(*(at + 1) == "1", c.body) << b;
            EXPECT_EQ(t.back(), "MorphSurfaces 1") << b;
        }
        auto m = messages();
        EXPECT_EQ(count(m, "Invalid Envelope file!"), c.body ? 0 : 3);
        if (!c.body) {
            EXPECT_EQ(qt::readFile(project + ".lws"), unopenedScene);
        }
        EXPECT_EQ(m.back(), "Scene Production completed!");
    }
}

}  // namespace
}  // namespace pt
