// No scene the Layout host cannot read back is ever written: productions over settings drawn
// from extreme but finite values (the largest and smallest doubles, the 32-bit edges of the
// frames, motion and envelope keys at the largest floats), each either writes a scene that the
// host's own reader parses, or stops with one of the plug-in's failure lines and leaves the
// previous scene file byte for byte.
#include <gtest/gtest.h>

#include <float.h>
#include <stdint.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "headless/layout/failure_lines.h"
#include "headless/layout/scene_reader.h"
#include "pro/plugin.h"
#include "pro/settings.h"
#include "pro_fixture.h"

namespace pt {
namespace {

using namespace qpro;

// Drives one fixed random stream through 400 productions that share the global settings in gPro.
// Each round draws its settings again, puts a known text into the scene file and calls
// produceScene. The return code then decides which half of the promise is checked: the parsed
// scene's object count, or the untouched text and the last line shown. Tallies of both outcomes
// and of the refusal lines, checked after the loop, keep the test from passing on one kind of
// outcome alone.
class SceneReadBack : public ProTest {};

TEST_F(SceneReadBack, EveryProductionWritesAReadableSceneOrNothing) {
    // Each value is finite, but arithmetic on them need not be: DBL_MAX minus -DBL_MAX is
    // infinite, and three squares of 1e154 add up to 3e308, past DBL_MAX. 2147483648.0 and
    // -2147483649.0 lie one step outside the int32_t range.
    const double values[] = {0.0, 1.0, -1.0, 0.5, 1e-300, -4.9e-324, 2147483648.0, -2147483649.0,
                             1e12, -1e15, 1e154, 1e308, -1e308, DBL_MAX, -DBL_MAX, DBL_MAX / 3};
    // The range between two picks can itself leave 32 bits, as from INT32_MIN to INT32_MAX, and
    // the start may lie after the end.
    const int32_t frames[] = {0, 1, 30, 60, -60, 1000000, INT32_MAX, INT32_MIN, INT32_MAX - 1};
    // The three keys sit at frames 10, 2147483647 and -2147483648, so they are out of order as
    // well as extreme.
    qt::writeFile(path("m.mot"), "LWMO\n3\n9\n3\n3.4028234e38 -3.4028234e38 1 0 0 0 1 1 1\n10 0 1 1 1\n"
                                 "0 0 0 -3.4028234e38 3.4028234e38 1e-45 1 1 1\n2147483647 1 0 0 0\n"
                                 "1 2 3 4 5 6 7 8 9\n-2147483648 0 -3.4028234e38 0 0\n");
    qt::writeFile(path("m.env"), "LWEN\n1\n1\n3\n3.4028234e38 0 0 0 0 0\n-3.4028234e38 2147483647 1 1 1 1\n"
                                 "1 -2147483648 -5 3.4028234e38 0 -3.4028234e38\n");
    qt::writeFile(path("t.qdl"), projectHead({{DBL_MAX, -DBL_MAX, 0}, {4.9e-324, 1e308, -1e308}}, "t"));
    // The seed is fixed, so a failing round can be met again; the minimum counts at the end also
    // rest on this stream.
    std::mt19937 random(20261222);
    auto pick = [&](size_t n) { return (size_t)(random() % n); };
    auto value = [&] { return values[pick(std::size(values))]; };
    auto vec = [&](int slot) { setVec(slot, value(), value(), value()); };
    int written = 0, refused = 0;
    std::map<std::string, int> reasons;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<CoordinateSet> sets(1 + pick(4));
        for (auto &s : sets) s = {value(), value(), value()};
        useProject(sets);
        setInt(SLOT_START_FRAME, frames[pick(std::size(frames))]);
        setInt(SLOT_END_FRAME, frames[pick(std::size(frames))]);
        setInt(SLOT_PLACEMENT, (int32_t)pick(4));
        setName(gPro.targetFileName, path("t.qdl"));
        setInt(SLOT_BALANCING, (int32_t)pick(2));
        setInt(SLOT_TRANSITION, (int32_t)pick(4));
        setInt(SLOT_TRANSITION_VALUE, (int32_t)pick(3) * 10);
        setInt(SLOT_DISTRIBUTION, (int32_t)pick(3));
        setInt(SLOT_FILTER, (int32_t)pick(4));
        setInt(SLOT_DIRECTION, (int32_t)pick(2));
        setInt(SLOT_HIERARCHY, (int32_t)pick(4));
        setInt(SLOT_KEEP_MOTION, (int32_t)pick(2));
        setInt(SLOT_LINEAR_VELOCITY, (int32_t)pick(2));
        for (int slot : {SLOT_RANDOMIZE_SCALING, SLOT_RANDOMIZE_ORIENTATION, SLOT_RANDOMIZE_POSITION,
                         SLOT_RANDOMIZE_VELOCITY, SLOT_RANDOMIZE_MORPHING})
            setInt(slot, (int32_t)pick(2));
        for (int slot : {SLOT_SEED_SCALING, SLOT_SEED_ORIENTATION, SLOT_SEED_POSITION, SLOT_SEED_VELOCITY})
            setInt(slot, (int32_t)pick(3) * 7);
        for (int slot : {SLOT_START_COORD, SLOT_END_COORD, SLOT_START_SCALING, SLOT_END_SCALING,
                         SLOT_START_ORIENT, SLOT_END_ORIENT, SLOT_START_VELOCITY, SLOT_END_VELOCITY})
            vec(slot);
        setFloat(SLOT_MORPH_PERCENT_MIN, value());
        setFloat(SLOT_MORPH_PERCENT_MAX, value());
        setInt(SLOT_MORPH_FRAMES_MIN, frames[pick(std::size(frames))]);
        setInt(SLOT_MORPH_FRAMES_MAX, frames[pick(std::size(frames))]);
        gPro.motionFileGiven = (int32_t)pick(2);
        setName(gPro.motionFileName, gPro.motionFileGiven ? path("m.mot") : "");
        // One draw sets or clears both morph names together, because names from the previous round
        // would otherwise stay in gPro and the object count below would be wrong.
        bool morph = pick(2) != 0;
        setName(gPro.morphObjectFileName, morph ? path("morph.lwo") : "");
        setName(gPro.morphEnvelopeFileName, morph ? path("m.env") : "");

        // Written anew each round, since an earlier success has replaced the file and a refusal
        // could not be told from a stale scene.
        qt::writeFile(path("scene.lws"), "the previous scene");
        // Lines pile up over the rounds; the count taken here proves that the last line belongs to
        // this round.
        size_t before = infos().size();
        int produced = produceScene();
        std::string text = qt::readFile(path("scene.lws"));
        if (produced == PRO_OK) {
            ++written;
            ql::SceneInfo scene;
            std::string error;
            EXPECT_TRUE(ql::parseScene(text, scene, error)) << error;
            // One null object, the morph target if there is one, and a copy per coordinate set:
            // three sets with a morph give 1 + 1 + 3 = 5.
            EXPECT_EQ((int)scene.objects.size(), 1 + (morph ? 1 : 0) + (int)sets.size());
        } else {
            ++refused;
            EXPECT_EQ(text, "the previous scene");
            auto shown = infos();
            ASSERT_GT(shown.size(), before);
            EXPECT_TRUE(ql::isFailureLine(shown.back())) << shown.back();
            reasons[shown.back()]++;
        }
    }
    // Both outcomes are met often, the writer's own guard among the refusals.
    EXPECT_GT(written, 50);
    EXPECT_GT(refused, 50);
    // A line that was never shown is inserted with a count of 0, so the check fails cleanly.
    EXPECT_GT(reasons["Scene values out of range!"], 10);
}

}  // namespace
}  // namespace pt
