// Motion files: which keys a copy receives, their re-timing, the variations and reseeds under
// the "Randomize :" settings and seeds, and files that do not read whole.
#include <gtest/gtest.h>

#include "pro/motion_file.h"
#include "pro/plugin.h"
#include "pro/scene_writer.h"
#include "pro_fixture.h"

namespace pt {
namespace {

using namespace qpro;

// One key of a motion file: position, rotation, scale, then frame, linear, tension,
// continuity, bias.
std::string motionKey(const std::string &values, int frame, const std::string &velocity = "0 0 0") {
    return values + "\n" + std::to_string(frame) + " 0 " + velocity + "\n";
}

std::string motionFile(const std::vector<std::string> &keys, int count = INT32_MIN) {
    std::string text = "LWMO\n3\n9\n" + std::to_string(count == INT32_MIN ? (int)keys.size() : count) + "\n";
    for (auto &k : keys) text += k;
    return text;
}

class MotionTest : public ProTest {
protected:
    void SetUp() override {
        ProTest::SetUp();
        setInt(SLOT_TRANSITION, TRANSITION_ALL_AT_ONCE);
        setInt(SLOT_KEEP_MOTION, ITEM_NO);
    }
    void useMotion(const std::string &text, int copies = 1) {
        std::vector<CoordinateSet> sets(copies, CoordinateSet{50, 50, 50});
        useProject(sets);
        qt::writeFile(path("m.mot"), text);
        setName(gPro.motionFileName, path("m.mot"));
        gPro.motionFileGiven = 1;
    }
    std::vector<Block> copiesOf() {
        EXPECT_EQ(produceScene(), PRO_OK);
        std::vector<Block> out;
        for (auto &b : readScene(path("scene.lws")))
            if (!b.hidden) out.push_back(b);
        return out;
    }
    // The motion keys of a copy: all keys but the opening ones and the closing one.
    static std::vector<Key> motionKeys(const Block &b, int opening = 1) {
        return std::vector<Key>(b.keys.begin() + opening, b.keys.end() - 1);
    }
    static std::vector<int> frames(const std::vector<Key> &keys) {
        std::vector<int> f;
        for (auto &k : keys) f.push_back(k.frame);
        return f;
    }
    std::string scene() { return qt::readFile(path("scene.lws")); }
};

const std::string kPlain = "1 2 3 4 5 6 1 1 1";

TEST_F(MotionTest, KeysLaterThanTheStartFrameAreWritten) {
    useMotion(motionFile({motionKey(kPlain, 0), motionKey(kPlain, 10), motionKey(kPlain, 20),
                          motionKey(kPlain, 30)}));
    auto copies = copiesOf();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(frames(copies[0].keys), (std::vector<int>{0, 10, 20, 30, 60}));

    setInt(SLOT_START_FRAME, 20);
    copies = copiesOf();
    EXPECT_EQ(frames(copies[0].keys), (std::vector<int>{0, 20, 30, 60}));
}

struct RetimeCase {
    int end, closing;
    std::vector<int> frames;
};
class Retiming : public MotionTest, public ::testing::WithParamInterface<RetimeCase> {};

// Direct writer calls so the closing frame can be chosen freely.
TEST_P(Retiming, FramesScaleByClosingOverEndingFrame) {
    const RetimeCase &c = GetParam();
    useMotion(motionFile({motionKey(kPlain, 10), motionKey(kPlain, 20), motionKey(kPlain, 30)}));
    setInt(SLOT_END_FRAME, c.end);
    gPro.lastKeyFrame = -1;
    SceneSettings s = readSceneSettings();
    MotionCursor cursor;
    ASSERT_EQ(beginMotionKeys(&cursor, &s.motion, 0, c.closing), KEYFILE_OK);
    std::vector<int> got;
    SceneKey key;
    for (int32_t previous = -1; nextMotionKey(&cursor, previous, &key);) got.push_back(previous = key.frame);
    EXPECT_EQ(got, c.frames);
    EXPECT_EQ(countMotionKeys(&s.motion, 0, c.closing, -1), (int)c.frames.size());
}

INSTANTIATE_TEST_SUITE_P(Ratios, Retiming,
                         ::testing::Values(RetimeCase{60, 30, {5, 10, 15}},
                                           RetimeCase{60, 60, {10, 20, 30}},
                                           // ratio 0 becomes 1, and every key then lands
                                           // at or after the closing frame 0: all skipped
                                           RetimeCase{60, 0, {}},
                                           RetimeCase{40, 30, {7, 15, 22}}));

// A closing frame of 0 gives the ratio 0, which becomes 1: keys before frame 0 keep their frames.
TEST_F(MotionTest, ClosingAtFrameZeroDoesNotRetime) {
    useMotion(motionFile({motionKey(kPlain, -20), motionKey(kPlain, -10), motionKey(kPlain, 0)}));
    setInt(SLOT_END_FRAME, 60);
    SceneSettings s = readSceneSettings();
    EXPECT_EQ(countMotionKeys(&s.motion, -30, 0, -100), 2);
    MotionCursor cursor;
    ASSERT_EQ(beginMotionKeys(&cursor, &s.motion, -30, 0), KEYFILE_OK);
    std::vector<int> got;
    SceneKey key;
    for (int32_t previous = -100; nextMotionKey(&cursor, previous, &key);) got.push_back(previous = key.frame);
    EXPECT_EQ(got, (std::vector<int>{-20, -10}));
}

// A skipped key draws nothing: with a seed set, the keys written take the same draws whether
// or not a key that lands past the closing frame stands between them.
TEST_F(MotionTest, ASkippedKeyDrawsNothing) {
    setInt(SLOT_RANDOMIZE_ORIENTATION, 1);
    setInt(SLOT_SEED_ORIENTATION, 7);
    setVec(SLOT_END_ORIENT, 90, 90, 90);
    useMotion(motionFile({motionKey(kPlain, 10), motionKey(kPlain, 60), motionKey(kPlain, 70)}), 2);
    auto copies = copiesOf();
    ASSERT_EQ(copies.size(), 2u);
    useMotion(motionFile({motionKey(kPlain, 10)}), 2);
    auto alone = copiesOf();
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(copies[c].keys.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(copies[c].keys[1].r[i], alone[c].keys[1].r[i]);
        EXPECT_EQ(frames(copies[c].keys), (std::vector<int>{0, 10, 60}));
    }
}

TEST_F(MotionTest, EverythingOffWritesTheFileValuesWithTheSceneLinearFlag) {
    useMotion(motionFile({"1.5 -2 3 4 5 6 0.5 0.25 2\n10 0 0.1 0.2 -0.3\n"}));
    setInt(SLOT_LINEAR_VELOCITY, LINEAR_ON);
    copiesOf();
    EXPECT_NE(scene().find("\r\n1.500000 -2.000000 3.000000 4.000000 5.000000 6.000000\r\n"
                           "0.500000 0.250000 2.000000 10 1 0.100000 0.200000 -0.300000\r\n"),
              std::string::npos);
}

TEST_F(MotionTest, KeepStructureAddsOneOffsetPerCopyOnDifferingAxesOnly) {
    // y is -0 in the file: adding offset × 0 still turns it into +0.
    useMotion(motionFile({motionKey("1 -0 3 0 0 0 1 1 1", 10)}));
    setInt(SLOT_KEEP_MOTION, ITEM_YES);
    setInt(SLOT_RANDOMIZE_POSITION, 1);
    setInt(SLOT_RANDOMIZE_SCALING, 1);
    setInt(SLOT_SEED_POSITION, 5);
    setVec(SLOT_END_COORD, 10, 0, 0);
    copiesOf();
    // Position seed 5 × counter 0: seeded with 0, offset from randomBetween(0, 10), added to x.
    // Equal scale ends: no scale reseed, scale unchanged.
    EXPECT_NE(scene().find("\r\n9.235572 0.000000 3.000000 0.000000 0.000000 0.000000\r\n"
                           "1.000000 1.000000 1.000000 10 0"),
              std::string::npos);
    EXPECT_EQ(gPro.seedCounter, 1);
}

TEST_F(MotionTest, KeepStructureWithEqualRangesDrawsNothing) {
    useMotion(motionFile({motionKey(kPlain, 10)}));
    setInt(SLOT_KEEP_MOTION, ITEM_YES);
    setInt(SLOT_RANDOMIZE_POSITION, 1);
    setVec(SLOT_START_COORD, 4, 4, 4);
    setVec(SLOT_END_COORD, 4, 4, 4);
    gPro.random.state = 77;
    copiesOf();
    EXPECT_EQ(gPro.seedCounter, 0);
    EXPECT_EQ(gPro.random.state, 77u);
    EXPECT_NE(scene().find("\r\n1.000000 2.000000 3.000000 4.000000 5.000000 6.000000\r\n"),
              std::string::npos);
}

TEST_F(MotionTest, EachReseedUsesSeedTimesTheProductionsCounter) {
    useMotion(motionFile({motionKey(kPlain, 10), motionKey(kPlain, 20), motionKey(kPlain, 30)}), 2);
    setInt(SLOT_RANDOMIZE_ORIENTATION, 1);
    setInt(SLOT_SEED_ORIENTATION, 7);
    setVec(SLOT_END_ORIENT, 90, 45, 10);
    auto copies = copiesOf();
    ASSERT_EQ(copies.size(), 2u);
    // Seeds 0, 7, 14 for the first copy's keys, 21, 28, 35 for the second's; each key's
    // rotation is replaced by fresh draws.
    const char *expected[6][3] = {{"38.235572", "43.074374", "5.360027"},
                                  {"61.531693", "5.214850", "1.198859"},
                                  {"84.827815", "12.355327", "7.037690"},
                                  {"17.123905", "19.495804", "3.876553"},
                                  {"40.419996", "35.636280", "1.715384"},
                                  {"62.716117", "42.776788", "7.554216"}};
    for (auto &e : expected)
        EXPECT_NE(scene().find(std::string("1.000000 2.000000 3.000000 ") + e[0] + " " + e[1] + " " + e[2] + "\r\n"),
                  std::string::npos) << e[0];
    EXPECT_EQ(gPro.seedCounter, 6);
    // A new production starts the counter again.
    copiesOf();
    EXPECT_NE(scene().find("38.235572 43.074374 5.360027"), std::string::npos);
}

TEST_F(MotionTest, SeedZeroReseedsFromTheClockAndAddsTheDraws) {
    useMotion(motionFile({motionKey(kPlain, 10), motionKey(kPlain, 20)}));
    setInt(SLOT_RANDOMIZE_POSITION, 1);
    setVec(SLOT_END_COORD, 5, 5, 5);
    copiesOf();
    // Seeds 2026-01-01 00:00:00 × 0, then × 1 (wrapping), added to the file's (1, 2, 3).
    EXPECT_NE(scene().find("\r\n4.235572 5.074374 3.360027 4.000000"), std::string::npos);
    EXPECT_NE(scene().find("\r\n1.510361 2.862941 4.798151 4.000000"), std::string::npos);
}

TEST_F(MotionTest, FourVariationsReseedInPositionScaleRotationVelocityOrder) {
    useMotion(motionFile({motionKey(kPlain, 10)}));
    for (int slot : {SLOT_RANDOMIZE_POSITION, SLOT_RANDOMIZE_SCALING, SLOT_RANDOMIZE_ORIENTATION,
                     SLOT_RANDOMIZE_VELOCITY})
        setInt(slot, 1);
    setInt(SLOT_SEED_POSITION, 2);
    setInt(SLOT_SEED_SCALING, 3);
    setInt(SLOT_SEED_ORIENTATION, 4);
    setInt(SLOT_SEED_VELOCITY, 5);
    setVec(SLOT_END_COORD, 10, 10, 10);
    setVec(SLOT_START_SCALING, 1, 1, 1);
    setVec(SLOT_END_SCALING, 3, 3, 3);
    setVec(SLOT_END_ORIENT, 90, 90, 90);
    setVec(SLOT_START_VELOCITY, -1, -1, -1);
    setVec(SLOT_END_VELOCITY, 1, 1, 1);
    copiesOf();
    EXPECT_NE(scene().find("\r\n8.235572 8.074374 5.360027 64.859706 41.949217 5.318705\r\n"
                           "-0.780389 1.277444 2.719535 10 0 0.155797 -0.910337 0.157537\r\n"),
              std::string::npos);
    EXPECT_EQ(gPro.seedCounter, 4);
}

TEST_F(MotionTest, FloatTokensRoundDirectlyToSinglePrecision) {
    // Through a double this text would round to 1048576.25.
    useMotion(motionFile({motionKey("1048576.18749999999999999 0 0 0 0 0 1 1 1", 10)}));
    copiesOf();
    EXPECT_NE(scene().find("\r\n1048576.125000 0.000000 0.000000"), std::string::npos);
}

// Files read strictly: every token whole, finite and in range for its kind, the counts not
// negative, and every announced key there.  A file that breaks this gives no keys and is
// reported, once per copy, exactly as a file that cannot be opened; a good one gives all its
// keys, whatever follows the last of them.
struct BrokenCase {
    const char *name;
    std::string text;
    std::vector<int> frames;  // of the motion keys written to each copy
    bool invalid;             // "Invalid Motion file!" once per copy
};
class BrokenMotion : public MotionTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenMotion, AFileThatDoesNotReadWholeGivesNoKeys) {
    useMotion(GetParam().text, 2);
    auto copies = copiesOf();
    ASSERT_EQ(copies.size(), 2u);
    for (auto &c : copies) EXPECT_EQ(frames(motionKeys(c)), GetParam().frames);
    int invalid = 0;
    for (auto &m : infos()) invalid += m == "Invalid Motion file!";
    EXPECT_EQ(invalid, GetParam().invalid ? 2 : 0);
    EXPECT_EQ(infos().back(), "Scene Production completed!");
}

const std::string kTwoKeys = motionKey(kPlain, 10) + motionKey(kPlain, 20);

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenMotion,
    ::testing::Values(
        BrokenCase{"EndsInsideAKey", motionFile({kTwoKeys, "1 2 3 4\n"}, 3), {}, true},
        BrokenCase{"FewerKeysThanCounted", motionFile({motionKey(kPlain, 10)}, 1000000000), {}, true},
        BrokenCase{"TokenDoesNotParse", motionFile({motionKey(kPlain, 10), motionKey("1 2 x 4 5 6 1 1 1", 20)}), {}, true},
        BrokenCase{"TokenWithATail", motionFile({motionKey(kPlain, 10), motionKey("1 2 3.5f 4 5 6 1 1 1", 20)}), {}, true},
        BrokenCase{"FrameIsNotAnInteger", motionFile({motionKey(kPlain, 10), "1 2 3 4 5 6 1 1 1\n20.5 0 0 0 0\n"}), {}, true},
        BrokenCase{"FrameBeyond32Bits", motionFile({motionKey(kPlain, 10), "1 2 3 4 5 6 1 1 1\n2147483648 0 0 0 0\n"}), {}, true},
        BrokenCase{"LinearFlagIsNotAnInteger", motionFile({"1 2 3 4 5 6 1 1 1\n10 yes 0 0 0\n"}), {}, true},
        BrokenCase{"NotANumber", motionFile({motionKey("1 2 nan 4 5 6 1 1 1", 10)}), {}, true},
        BrokenCase{"Infinite", motionFile({motionKey("1 2 3 4 5 6 1 -inf 1", 10)}), {}, true},
        BrokenCase{"BeyondTheFloatRange", motionFile({motionKey("1e39 2 3 4 5 6 1 1 1", 10)}), {}, true},
        BrokenCase{"VelocityBeyondTheFloatRange", motionFile({motionKey(kPlain, 10, "0 -1e39 0")}), {}, true},
        BrokenCase{"NegativeKeyCount", motionFile({motionKey(kPlain, 10)}, -4), {}, true},
        BrokenCase{"NegativeChannelCount", "LWMO\n3\n-9\n1\n" + motionKey(kPlain, 10), {}, true},
        BrokenCase{"VersionIsNotAnInteger", "LWMO\n3.0\n9\n1\n" + motionKey(kPlain, 10), {}, true},
        BrokenCase{"HeaderOnly", "LWMO\n3\n", {}, true},
        BrokenCase{"WrongTag", "LWMX\n3\n9\n1\n" + motionKey(kPlain, 10), {}, false},
        BrokenCase{"NoKeys", motionFile({}), {}, false},
        BrokenCase{"CrLfLines", "LWMO\r\n3\r\n9\r\n1\r\n1 2 3 4 5 6 1 1 1\r\n10 0 0 0 0\r\n", {10}, false},
        BrokenCase{"TextAfterTheLastKey", motionFile({kTwoKeys, "EndBehavior x\n"}, 2), {10, 20}, false},
        BrokenCase{"LargestFloatAndTinyValues", motionFile({motionKey("3.4028234e38 1e-50 -1e-40 0 0 0 1 1 1", 10)}), {10}, false}),
    [](const ::testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

TEST_F(MotionTest, ExtremeFloatTokensAreWrittenAsRead) {
    useMotion(motionFile({motionKey("3.4028234e38 1e-50 -1e-40 0 0 0 1 1 1", 10)}));
    copiesOf();
    EXPECT_NE(scene().find("\r\n340282346638528859811704183484516925440.000000 0.000000 -0.000000 "
                           "0.000000 0.000000 0.000000\r\n"),
              std::string::npos);
}

TEST_F(MotionTest, MissingFileIsReportedOncePerCopy) {
    useMotion("", 3);
    setName(gPro.motionFileName, path("missing.mot"));
    auto copies = copiesOf();
    ASSERT_EQ(copies.size(), 3u);
    for (auto &c : copies) EXPECT_EQ(c.keys.size(), 2u);
    int invalid = 0;
    for (auto &m : infos()) invalid += m == "Invalid Motion file!";
    EXPECT_EQ(invalid, 3);
}

TEST_F(MotionTest, TheFlagNotTheNameDecidesWhetherAMotionFileIsUsed) {
    useMotion(motionFile({motionKey(kPlain, 10)}));
    gPro.motionFileGiven = 0;
    auto copies = copiesOf();
    EXPECT_EQ(copies[0].keys.size(), 2u);
}

TEST_F(MotionTest, EachProductionReadsTheFileAfresh) {
    useMotion(motionFile({motionKey(kPlain, 10)}));
    EXPECT_EQ(copiesOf()[0].keys.size(), 3u);
    qt::writeFile(path("m.mot"), motionFile({motionKey(kPlain, 10), motionKey(kPlain, 20)}));
    EXPECT_EQ(copiesOf()[0].keys.size(), 4u);
}

}  // namespace
}  // namespace pt
