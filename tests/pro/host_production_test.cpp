// Production rules checked through the real host: the real plug-in inside `quendal-layout`,
// driven by scripts, with the scene files it writes read back.  Each rule is a table of cases.
#include <gtest/gtest.h>

#include <algorithm>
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
    std::filesystem::copy_file(qt::objectFile("LWO2_concave_polygon.lwo"), dir + "/morph.lwo");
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


std::string motionFile(const std::vector<int> &frames) {
    std::string text = "LWMO\n3\n9\n" + std::to_string(frames.size()) + "\n";
    for (int f : frames) text += "1 2 3 0 0 0 1 1 1\n" + std::to_string(f) + " 0 0 0 0\n";
    return text;
}

// A motion key is written only when its re-timed frame does not run back before the copy's
// previous key and the frame it lands on (after the bump) comes before the closing key; the
// key count always matches.
TEST_F(HostProduction, MotionKeysStayInsideTheirCopysSpan) {
    struct Case {
        const char *what;
        int copies;
        std::vector<int> motion;
        Json set;
        std::vector<std::vector<int>> frames;
    };
    const std::vector<Case> cases = {
        {"closing key not pushed past the last frame", 3, {25, 40, 60},
         {{"Transition option:", "All at once"}},
         {{0, 25, 40, 60}, {0, 25, 40, 60}, {0, 25, 40, 60}}},
        {"keys never run backwards", 3, {25, 40, 60},
         {{"Transition option:", "One by one"}, {"Transition value:", 10}, {"Starting frame:   ", 20}},
         {{0, 20, 21, 33, 50}, {0, 20, 26, 40}, {0, 20, 21, 30}}},
        {"F, F, F gives F, F + 1 and skips the third", 1, {20, 21, 21},
         {{"Transition option:", "One by one"}, {"Transition value:", 30}},  // closes at 30
         {{0, 10, 11, 30}}},
        {"nothing skipped, nothing changed", 2, {0, 10, 20, 30},
         {{"Transition option:", "All at once"}},
         {{0, 10, 20, 30, 60}, {0, 10, 20, 30, 60}}},
    };
    qt::writeFile(dir + "/walk.mot", "");
    for (const Case &c : cases) {
        writeProject(std::vector<CoordinateSet>((size_t)c.copies, CoordinateSet{1, 2, 3}));
        qt::writeFile(dir + "/walk.mot", motionFile(c.motion));
        Json set = c.set;
        set["Ending frame:    "] = 60;
        set["Motion File:"] = dir + "/walk.mot";
        auto r = host(produceRun(set));
        ASSERT_EQ(r.exitCode, 0) << c.what << r.err;
        EXPECT_EQ(keyFrames(), c.frames) << c.what;
        auto scenes = qt::eventsOf(log(), "scene");
        ASSERT_EQ(scenes.size(), 1u) << c.what;
        size_t keys = 0;
        for (auto &f : c.frames) keys += f.size();
        EXPECT_EQ(scenes[0]["keys"], keys) << c.what;
    }
}

// With "Keep Motion Structure:" "Yes" a Position or Scaling seed of 0 reseeds the per-copy
// offsets from the calendar time, so copies no longer repeat each other's draws.  The clock
// stands still at 2026-01-01 00:00:00 UTC.
TEST_F(HostProduction, StructureOffsetsWithSeedZeroVaryFromCopyToCopy) {
    writeProject(std::vector<CoordinateSet>(6, CoordinateSet{0, 0, 0}));
    qt::writeFile(dir + "/walk.mot", motionFile({20, 40}));
    struct Case {
        Json set;
        // The copies' start frames and opening x, from the generator seeded with the clock by the
        // "Random" transition and reseeded with 1767225600 x the counter before each offset.
        std::vector<int> starts;
        std::vector<std::string> opening;
    };
    const Case cases[] = {
        {{{"Start Coord (X,Y,Z):  ", {-100, -100, -100}}, {"End Coord (X,Y,Z):    ", {100, 100, 100}}},
         {5, 58, 35, 5, 42, 20},
         {"-84.137059", "-44.639973", "-23.201849", "-1.763787", "19.674337", "40.112430"}},
        {{{"Start Scaling (X,Y,Z):", {1, 1, 1}}, {"End Scaling (X,Y,Z):  ", {3, 3, 3}},
          {"Start Coord (X,Y,Z):  ", {-100, -100, -100}}, {"End Coord (X,Y,Z):    ", {100, 100, 100}}},
         {5, 35, 42, 49, 4, 11},
         {"-84.137059", "-23.201849", "19.674337", "62.550554", "-94.573229", "-20.697043"}},
    };
    for (const Case &c : cases) {
        Json set = c.set;
        set["Ending frame:    "] = 60;
        set["Motion File:"] = dir + "/walk.mot";
        set["Placement option:"] = "Random";
        set["Transition option:"] = "Random";
        auto r = host(produceRun(set), {}, true);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<int> starts;
        std::vector<std::string> opening;
        for (auto &b : readScene(project + ".lws")) {
            if (b.hidden) continue;
            starts.push_back(b.keys.size() > 1 ? b.keys[1].frame : -1);
            char x[64];
            snprintf(x, sizeof x, "%f", b.keys[0].p[0]);
            opening.push_back(x);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(opening, c.opening);
    }
}

// "Random" and "Chunks" draw each copy's start frame from -|S| to |E|.  With a negative Ending
// frame a draw can pass E: such a copy opens at E, never after it closes (when the copy before
// it closed at E, its opening key moves one frame on, as every key on the frame of the key just
// written does).  For E >= 0 no draw passes E.  (-100, 50) draws from the same range as (-100, -50), so its
// start frames are the draws themselves: -64, -34, -23, -77 and 27 from the clock's seed, of
// which the three past -50 open at -50 there.  The clock stands still at 2026-01-01 00:00 UTC.
TEST_F(HostProduction, DrawnStartFramesNeverPassTheEndingFrame) {
    writeProject(std::vector<CoordinateSet>(5, CoordinateSet{0, 0, 0}));
    using Frames = std::vector<std::vector<int>>;
    struct Case {
        int start, end;
        const char *transition;
        Frames frames;  // every copy's key frames
    };
    const Case cases[] = {
        {-100, -50, "Random", {{-64, -50}, {-49, -50}, {-49, -50}, {-77, -50}, {-49, -50}}},
        {-100, 50, "Random", {{-64, 50}, {-34, 50}, {-23, 50}, {-77, 50}, {0, 27, 50}}},
        {-100, -50, "Chunks", {{-58, -50}, {-65, -50}, {-49, -50}, {-49, -50}, {-49, -50}}},
        {-30, -10, "Chunks", {{-28, -10}, {-15, -10}, {-20, -10}, {-9, -10}, {-27, -10}}},
        {10, 60, "Random", {{0, 5, 60}, {0, 45, 60}, {0, 26, 60}, {0, 42, 60}, {0, 37, 60}}},
        {10, 60, "Chunks", {{0, 31, 60}, {0, 24, 60}, {0, 49, 60}, {0, 58, 60}, {0, 2, 60}}},
    };
    for (const Case &c : cases) {
        auto r = host(produceRun({{"Starting frame:   ", c.start},
                                  {"Ending frame:    ", c.end},
                                  {"Transition option:", c.transition}}),
                      {}, true);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(keyFrames(), c.frames) << c.start << " to " << c.end << ", " << c.transition;
    }
}

// "One by one": the table of group sizes the guide gives, worked out by the real host.  A
// group is a run of copies, in the order they are written, that close on the same frame.
TEST_F(HostProduction, OneByOneGroupsAreTheGuidesTable) {
    struct Case {
        int copies, start, end, value;
        std::vector<int> sizes, closing;
    };
    const Case cases[] = {
        {60, 0, 60, 10, {10, 11, 11, 11, 11, 6}, {60, 50, 40, 30, 20, 10}},
        {12, 0, 60, 10, {2, 3, 3, 3, 1}, {60, 50, 40, 30, 20}},
        {3, 0, 60, 10, {1, 1, 1}, {50, 40, 30}},
        {20, 10, 70, 20, {6, 7, 7}, {70, 50, 30}},
        {12, 0, 60, 0, {2, 3, 3, 3, 1}, {60, 58, 56, 54, 52}},
        {10, 0, 60, 0, {3, 4, 3}, {60, 57, 54}},
        {40, 0, 60, 0, {40}, {60}},
        {400, 0, 120, 10, {33, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 27},
         {120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10}},
    };
    for (const Case &c : cases) {
        writeProject(std::vector<CoordinateSet>(size_t(c.copies), CoordinateSet{0, 0, 0}));
        auto r = host(produceRun({{"Placement option:", "Scattered"},
                                  {"Transition option:", "One by one"},
                                  {"Transition value:", c.value},
                                  {"Starting frame:   ", c.start},
                                  {"Ending frame:    ", c.end},
                                  {"Filter Coordinates :", "None"}}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<int> sizes, closing;
        for (const std::vector<int> &frames : keyFrames()) {
            if (closing.empty() || closing.back() != frames.back()) {
                closing.push_back(frames.back());
                sizes.push_back(0);
            }
            ++sizes.back();
        }
        EXPECT_EQ(sizes, c.sizes) << c.copies << " copies, " << c.start << " to " << c.end << ", value " << c.value;
        EXPECT_EQ(closing, c.closing) << c.copies << " copies, " << c.start << " to " << c.end << ", value "
                                      << c.value;
    }
}

// A "Random" placement box wider than 32 768 units is reached end to end.
TEST_F(HostProduction, RandomPlacementReachesAllOfAWideBox) {
    writeProject(std::vector<CoordinateSet>(300, CoordinateSet{0, 0, 0}));
    auto r = host(produceRun({{"Ending frame:    ", 60},
                              {"Placement option:", "Random"},
                              {"Transition option:", "All at once"},
                              {"Start Coord (X,Y,Z):  ", {-50000, -50000, 0}},
                              {"End Coord (X,Y,Z):    ", {50000, 50000, 0}}}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto blocks = readScene(project + ".lws");
    ASSERT_EQ(blocks.size(), 301u);
    double low = 1e9, high = -1e9;
    for (auto &b : blocks) {
        if (b.hidden) continue;
        for (const Key *k : {&b.keys.front(), &b.keys.back()})
            for (int a = 0; a < 2; ++a) {
                low = std::min(low, k->p[a]);
                high = std::max(high, k->p[a]);
            }
    }
    EXPECT_GE(low, -50000.0);
    EXPECT_LT(low, -49500.0);
    EXPECT_LT(high, 50000.0);
    EXPECT_GT(high, 49500.0);
    // The generator starts at 1: draws 41 and 18467 give (41 x 32768 + 18467) x 100000 / 2^30 - 50000.
    char first[64];
    snprintf(first, sizeof first, "%f", blocks[1].keys[0].p[0]);
    EXPECT_STREQ(first, "-49873.158056");
}

// Frame ranges that run backwards are refused with one line, and nothing is written.
TEST_F(HostProduction, BackwardFrameRangesAreRefused) {
    writeProject({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    struct Case {
        Json set;
        const char *refusal;  // null: produced
    };
    const Case cases[] = {
        {{{"Starting frame:   ", 60}, {"Ending frame:    ", 30}}, "Ending frame must not be before Starting frame!"},
        {{{"Starting frame:   ", 60}, {"Ending frame:    ", 30}, {"Transition value:", -10}},
         "Ending frame must not be before Starting frame!"},
        {{{"Ending frame:    ", 60}, {"Transition value:", -10}}, "Transition value must not be negative!"},
        {{{"Ending frame:    ", 60}, {"Transition value:", -100}}, "Transition value must not be negative!"},
        {{{"Ending frame:    ", 60}, {"Transition value:", -10}, {"Transition option:", "All at once"}}, nullptr},
        {{{"Starting frame:   ", 30}, {"Ending frame:    ", 30}}, nullptr},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(project + ".lws");
        auto r = host(produceRun(c.set));
        ASSERT_EQ(r.exitCode, c.refusal ? 5 : 0) << r.err;  // a refusal is a failure line
        auto msgs = messages();
        if (c.refusal) {
            EXPECT_EQ(msgs, (std::vector<std::string>{"Project has been loaded (3 Coordinates Sets)!", c.refusal}));
            EXPECT_FALSE(qt::fileExists(project + ".lws"));
            EXPECT_TRUE(qt::eventsOf(log(), "scene").empty());
        } else {
            EXPECT_EQ(msgs.back(), "Scene Production completed!");
            EXPECT_EQ(qt::eventsOf(log(), "scene").size(), 1u);
        }
    }
}

// Save with an emptied project field writes nothing and keeps the project's name.
TEST_F(HostProduction, SaveNeedsAName) {
    writeProject({{1, 2, 3}});
    std::string before = qt::readFile(project + ".qdl");
    bool hiddenBefore = qt::fileExists(".qdl");
    struct Case {
        std::string typed;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"", {"Project has been loaded (1 Coordinates Sets)!", "No Project file name given!"}},
        {dir + "/other", {"Project has been loaded (1 Coordinates Sets)!", "Project has been saved!"}},
    };
    for (const Case &c : cases) {
        // The settings panel's title shows that the project's name is the one saved under.
        std::string kept = c.typed.empty() ? project : c.typed;
        auto r = host(Json::array(
            {{{"dialogs", {main("Load", project), {{"title", kMain}, {"set", {{"Project File:", c.typed}, {"", "Save"}}}},
                           main("Configure"),
                           {{"title", "Quendal3DPro Settings for " + kept}, {"set", Json::object()}},
                           main("DONE")}}}}));
        ASSERT_EQ(r.exitCode, c.typed.empty() ? 5 : 0) << r.err;
        EXPECT_EQ(messages(), c.messages);
    }
    EXPECT_EQ(qt::readFile(project + ".qdl"), before);
    EXPECT_EQ(qt::fileExists(".qdl"), hiddenBefore);
    EXPECT_TRUE(qt::fileExists(dir + "/other.qdl"));
}

}  // namespace
}  // namespace pt
