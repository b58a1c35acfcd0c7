// The scene file writer: every line of the header, the blocks, the keys and the trailers, and
// the frame bump that keeps two keys from sharing a frame.
#include <gtest/gtest.h>

#include "pro/plugin.h"
#include "pro/scene_writer.h"
#include "pro_fixture.h"

namespace pt {
namespace {

using namespace qpro;

// Checks the writer at two levels. Whole productions go through produceScene and are compared line
// by line or block by block, while WriterCalls opens a scene file itself and writes single blocks
// and keys into it. What ties the calls together is gPro.lastKeyFrame, which outlives a block: a
// key that falls on the frame of the key before it moves one frame on, even when that key belongs
// to another copy. The order of blocks and keys in a test is therefore part of what it expects.
class SceneWriterTest : public ProTest {};

TEST_F(SceneWriterTest, AllAtOnceScatteredSceneHasExactlyTheseLines) {
    useProject({{1, 2, 3}, {4, 5, 6}});
    setInt(SLOT_PLACEMENT, PLACEMENT_SCATTERED);
    setInt(SLOT_TRANSITION, TRANSITION_ALL_AT_ONCE);
    setInt(SLOT_HIERARCHY, HIERARCHY_BASIC);
    setVec(SLOT_START_SCALING, 1, 1, 1);
    setVec(SLOT_END_SCALING, 2, 2, 2);
    setVec(SLOT_END_ORIENT, 90, 0, 0);
    setVec(SLOT_END_VELOCITY, 0.5, 0, -0.5);
    setInt(SLOT_LINEAR_VELOCITY, LINEAR_ON);
    ASSERT_EQ(produceScene(), PRO_OK);
    std::string rock = "LoadObject " + path("rock.lwo");
    // Both keys of a copy hold its own coordinate set, so only rotation and scale change between
    // them. A key takes two lines: position and rotation, then scale, frame, linear flag and the
    // three velocity values. The end velocity 0.5, 0, -0.5 thus closes the line of frame 60.
    EXPECT_EQ(qt::readFile(path("scene.lws")),
              crlf({"LWSC", "1", "FirstFrame 0", "LastFrame 60", "FrameStep 1",
                    "FramesPerSecond 30.000000",
                    "AddNullObject Null", "ShowObject 0 0", "ObjectMotion (unnamed)", "9",
                    "EndBehavior 1", "ShadowOptions 7",
                    rock, "ShowObject 7 7", "ObjectMotion (unnamed)", "9", "2",
                    "1.000000 2.000000 3.000000 0.000000 0.000000 0.000000",
                    "1.000000 1.000000 1.000000 0 1 0.000000 0.000000 0.000000",
                    "1.000000 2.000000 3.000000 90.000000 0.000000 0.000000",
                    "2.000000 2.000000 2.000000 60 1 0.500000 0.000000 -0.500000",
                    "EndBehavior 1", "ParentObject 1", "ShadowOptions 7",
                    rock, "ShowObject 7 7", "ObjectMotion (unnamed)", "9", "2",
                    "4.000000 5.000000 6.000000 0.000000 0.000000 0.000000",
                    "1.000000 1.000000 1.000000 0 1 0.000000 0.000000 0.000000",
                    "4.000000 5.000000 6.000000 90.000000 0.000000 0.000000",
                    "2.000000 2.000000 2.000000 60 1 0.500000 0.000000 -0.500000",
                    "EndBehavior 1", "ParentObject 1", "ShadowOptions 7"}));
    EXPECT_EQ(infos(), (std::vector<std::string>{"Scene " + path("scene.lws") + " is being produced...",
                                                 "Scene Production completed!"}));
}

// The morph target (object 2) and every copy get the morph section; "Morph Behavior:" gives the
// end behaviour and "Morph Surfaces:" the surfaces flag.  Hierarchy "None": no parent lines.
struct MorphCase {
    // The first two are the settings put into the slots, the two strings the exact lines they must
    // produce.
    int behavior, surfaces;
    const char *endBehavior, *morphSurfaces;
};
class MorphSections : public ProTest, public ::testing::WithParamInterface<MorphCase> {};

TEST_P(MorphSections, MorphTargetAndCopiesCarryTheMorphLines) {
    const MorphCase &c = GetParam();
    useProject({{1, 0, 0}});
    // The closing line of this file must not reach the scene: with MORPH_REPEAT the section is
    // expected to end in "EndBehavior 2" although the file says 1. The key "1 30 1 0.5 0 0" comes
    // out as its value on one line and the frame, flag and three numbers on the next.
    qt::writeFile(path("m.env"), "LWEN\n1\n1\n2\n0 0 0 0 0 0\n1 30 1 0.5 0 0\nEndBehavior 1\n");
    setName(gPro.morphObjectFileName, path("morph.lwo"));
    setName(gPro.morphEnvelopeFileName, path("m.env"));
    setInt(SLOT_MORPH_BEHAVIOR, c.behavior);
    setInt(SLOT_MORPH_SURFACES, c.surfaces);
    setInt(SLOT_HIERARCHY, HIERARCHY_NONE);
    setInt(SLOT_TRANSITION, TRANSITION_ALL_AT_ONCE);
    // A start frame other than 0 gives the copy three keys: the start state at frame 0 and again
    // at 5, then the closing one at 60.
    setInt(SLOT_START_FRAME, 5);
    setVec(SLOT_START_COORD, 7, 8, 9);
    ASSERT_EQ(produceScene(), PRO_OK);
    // Kept apart because the same lines are expected twice, after the target's trailer and after
    // the copy's. The target is number 2 since the null object is loaded before it.
    std::vector<std::string> morph = {"Metamorph (envelope)", "1", " 2", "0.000000",
                                      " 0 0 0.000000 0.000000 0.000000", "1.000000",
                                      " 30 1 0.500000 0.000000 0.000000", c.endBehavior,
                                      "MorphTarget 2", c.morphSurfaces};
    std::vector<std::string> lines = {"LWSC", "1", "FirstFrame 5", "LastFrame 60", "FrameStep 1",
                                      "FramesPerSecond 30.000000", "AddNullObject Null",
                                      "ShowObject 0 0", "ObjectMotion (unnamed)", "9",
                                      "EndBehavior 1", "ShadowOptions 7",
                                      "LoadObject " + path("morph.lwo"), "ShowObject 0 0",
                                      "ObjectMotion (unnamed)", "9", "EndBehavior 1",
                                      "ShadowOptions 7"};
    lines.insert(lines.end(), morph.begin(), morph.end());
    // The first two keys stand at the start coordinate 7, 8, 9 and the last at the project's own
    // set 1, 0, 0.
    std::vector<std::string> copy = {
        "LoadObject " + path("rock.lwo"), "ShowObject 7 7", "ObjectMotion (unnamed)", "9", "3",
        "7.000000 8.000000 9.000000 0.000000 0.000000 0.000000",
        "0.000000 0.000000 0.000000 0 0 0.000000 0.000000 0.000000",
        "7.000000 8.000000 9.000000 0.000000 0.000000 0.000000",
        "0.000000 0.000000 0.000000 5 0 0.000000 0.000000 0.000000",
        "1.000000 0.000000 0.000000 0.000000 0.000000 0.000000",
        "0.000000 0.000000 0.000000 60 0 0.000000 0.000000 0.000000",
        "EndBehavior 1", "ShadowOptions 7"};
    lines.insert(lines.end(), copy.begin(), copy.end());
    lines.insert(lines.end(), morph.begin(), morph.end());
    EXPECT_EQ(qt::readFile(path("scene.lws")), crlf(lines));
}

// Each behaviour is paired with one surfaces value, not with both; ITEM_NO in the middle case
// covers the 0.
INSTANTIATE_TEST_SUITE_P(Behaviors, MorphSections,
                         ::testing::Values(MorphCase{MORPH_STOP, ITEM_YES, "EndBehavior 1", "MorphSurfaces 1"},
                                           MorphCase{MORPH_REPEAT, ITEM_NO, "EndBehavior 2", "MorphSurfaces 0"},
                                           MorphCase{MORPH_RESET, ITEM_YES, "EndBehavior 3", "MorphSurfaces 1"}));

// Direct writer calls on a scene file of the scratch folder.
class WriterCalls : public ProTest {
protected:
    void SetUp() override {
        ProTest::SetUp();
        setInt(SLOT_END_FRAME, 60);
        // No key of these tests has frame -1, so a first key at frame 0 stays there; with 0 here
        // it would count as a repeat and move to 1.
        gPro.lastKeyFrame = -1;
        settings = readSceneSettings();
        // A failed assertion in SetUp makes the test framework skip the test body, so no test
        // writes through a writer that did not open.
        ASSERT_EQ(openSceneFile(&writer, path("w.lws").c_str(), &settings, 0, 60), PRO_OK);
    }
    // A copy block and its trailer, with the settings as they are now.
    void block(const char *name, int start, int closing, int mode = DISTRIBUTION_LINEAR) {
        // Twelve different numbers, so that each one found in the file tells which argument it
        // came from: 7, 8, 9 is the scale and 10, 11, 12 the rotation handed over.
        const double open[3] = {1, 2, 3}, close[3] = {4, 5, 6}, vs[3] = {7, 8, 9}, vr[3] = {10, 11, 12};
        // Reads into the same object whose address openSceneFile was given, so slots that a test
        // sets after SetUp count for this block.
        settings = readSceneSettings();
        writeObjectBlock(&writer, BLOCK_COPY, name, start, closing, open, close, mode, vs, vr);
        writeObjectTrailer(&writer);
    }
    // Closes before reading, since text still held in a buffer would be missing from the blocks.
    // It ends the writer's work, so a test calls it once, after its last block.
    std::vector<Block> finish() {
        EXPECT_EQ(closeSceneFile(&writer), PRO_OK);
        return readScene(path("w.lws"));
    }
    // Keeps the order of the file and does not sort, as some tests expect a frame that goes back.
    std::vector<int> frames(const Block &b) {
        std::vector<int> f;
        for (auto &k : b.keys) f.push_back(k.frame);
        return f;
    }
    SceneSettings settings;
    SceneWriter writer;
};

// A start at 0 needs one opening key, a later start adds a second one at that frame. The second
// block's key at 0 is not moved, because the key before it was at 30.
TEST_F(WriterCalls, OpeningKeysDependOnTheStartFrame) {
    block("a.lwo", 0, 30);
    block("b.lwo", 5, 60);
    auto blocks = finish();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(frames(blocks[0]), (std::vector<int>{0, 30}));
    EXPECT_EQ(frames(blocks[1]), (std::vector<int>{0, 5, 60}));
}

// The opening keys are at 0 and 20; the closing key would repeat 20 and so lands on 21.
TEST_F(WriterCalls, ClosingKeyAtTheStartFrameMovesOneFrameOn) {
    block("a.lwo", 20, 20);
    auto blocks = finish();
    EXPECT_EQ(frames(blocks[0]), (std::vector<int>{0, 20, 21}));
}

// Within the first block the closing 0 follows 5, so it is no repeat and stays. The next copy
// opens at 0 right after it and is moved to 1; its closing key at 40 needs no change.
TEST_F(WriterCalls, FirstKeyOfACopyMovesPastThePreviousCopysLastKey) {
    block("a.lwo", 5, 0);  // keys 0, 5, 0: the last key is at 0
    block("b.lwo", 0, 40);
    auto blocks = finish();
    EXPECT_EQ(frames(blocks[0]), (std::vector<int>{0, 5, 0}));
    EXPECT_EQ(frames(blocks[1]), (std::vector<int>{1, 40}));
}

// Only the frame written last is remembered. The first key goes to 10, the second repeats it and
// goes to 11, and the third is compared with 11, not with the earlier 10, so it is written at 10
// again.
TEST_F(WriterCalls, TheBumpComparesWithTheBumpedFrameOnly) {
    SceneKey key = {};
    key.frame = 10;
    writeKey(&writer, key);
    writeKey(&writer, key);
    writeKey(&writer, key);
    EXPECT_EQ(gPro.lastKeyFrame, 10);
    closeSceneFile(&writer);
    std::string text = qt::readFile(path("w.lws"));
    // The searched text spans the end of one key and the whole of the next, so it proves that 10
    // is directly followed by 11; the second search proves 11 followed by 10.
    EXPECT_NE(text.find(" 10 0 0.000000 0.000000 0.000000\r\n0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\r\n0.000000 0.000000 0.000000 11 0"),
              std::string::npos);
    EXPECT_NE(text.find(" 11 0 0.000000 0.000000 0.000000\r\n0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\r\n0.000000 0.000000 0.000000 10 0"),
              std::string::npos);
}

TEST_F(WriterCalls, DistributionModesChooseTheClosingScaleAndRotation) {
    setVec(SLOT_START_SCALING, 1, 1, 1);
    setVec(SLOT_END_SCALING, 3, 3, 3);
    setVec(SLOT_END_ORIENT, 10, 20, 30);
    // The closing position 4, 5, 6 is the same in all three modes; the mode decides only where
    // scale and rotation come from.
    block("linear.lwo", 0, 30, DISTRIBUTION_LINEAR);
    block("variation.lwo", 0, 30, DISTRIBUTION_VARIATION);
    // Set right before the random block, so its six draws can be compared digit for digit; one
    // draw more, fewer or in another order changes the numbers.
    gPro.random.state = 1;
    block("random.lwo", 0, 30, DISTRIBUTION_RANDOM);
    closeSceneFile(&writer);
    std::string text = qt::readFile(path("w.lws"));
    // Linear: the end values; Variation: the values production handed over.
    EXPECT_NE(text.find("4.000000 5.000000 6.000000 10.000000 20.000000 30.000000\r\n"
                        "3.000000 3.000000 3.000000 30 0"), std::string::npos);
    EXPECT_NE(text.find("4.000000 5.000000 6.000000 10.000000 11.000000 12.000000\r\n"
                        "7.000000 8.000000 9.000000 30 0"), std::string::npos);
    // Random: heading, pitch, bank, then scale x, y, z, each between its start and end.
    EXPECT_NE(text.find("4.000000 5.000000 6.000000 1.563585 14.808741 29.479873\r\n"
                        "1.895962 1.746605 0.858943 30 0"), std::string::npos);
}

TEST_F(WriterCalls, HeaderCarriesTheFrameRange) {
    closeSceneFile(&writer);
    SceneWriter second;
    // The range is taken from the last two arguments, not from the settings, whose end frame is
    // still 60. With no block written, the file is the header alone.
    ASSERT_EQ(openSceneFile(&second, path("h.lws").c_str(), &settings, -5, 250), PRO_OK);
    closeSceneFile(&second);
    EXPECT_EQ(qt::readFile(path("h.lws")),
              crlf({"LWSC", "1", "FirstFrame -5", "LastFrame 250", "FrameStep 1",
                    "FramesPerSecond 30.000000"}));
}

TEST_F(SceneWriterTest, CopiesOfTheMorphObjectAreHiddenAndKeyless) {
    useProject({{1, 2, 3}, {4, 5, 6}});
    // The copies load this same file, which is what hides them and leaves them without keys. The
    // four blocks are the null, the target and two copies.
    setName(gPro.morphObjectFileName, path("rock.lwo"));
    // The file does not exist, yet production still succeeds; the morph section merely has no
    // envelope keys.
    setName(gPro.morphEnvelopeFileName, path("none.env"));
    setInt(SLOT_HIERARCHY, HIERARCHY_MOTION);
    ASSERT_EQ(produceScene(), PRO_OK);
    auto blocks = readScene(path("scene.lws"));
    ASSERT_EQ(blocks.size(), 4u);
    for (auto &b : blocks) {
        EXPECT_TRUE(b.hidden) << b.load;
        EXPECT_TRUE(b.keys.empty());
    }
    EXPECT_EQ(blocks[0].trailer, (std::vector<std::string>{"EndBehavior 1", "ShadowOptions 7"}));
    // Every other block: parent, then the morph lines with no envelope body (file missing).
    EXPECT_EQ(blocks[3].trailer,
              (std::vector<std::string>{"EndBehavior 1", "ParentObject 1", "ShadowOptions 7",
                                        "Metamorph (envelope)", "EndBehavior 1", "MorphTarget 2",
                                        "MorphSurfaces 1"}));
    // One "Invalid Envelope file!" per block with a morph section: the target and two copies.
    int invalid = 0;
    // Each comparison adds 0 or 1, so this counts the matching lines.
    for (auto &m : infos()) invalid += m == "Invalid Envelope file!";
    EXPECT_EQ(invalid, 3);
}

// The null block is known by its kind, not by its name: copies of an object file named NULL are
// ordinary visible copies that load it.
TEST_F(SceneWriterTest, AnObjectFileNamedNullIsLoadedLikeAnyOther) {
    useProject({{1, 2, 3}});
    setName(gPro.objectFileName, "NULL");
    ASSERT_EQ(produceScene(), PRO_OK);
    auto blocks = readScene(path("scene.lws"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].load, "AddNullObject Null");
    EXPECT_EQ(blocks[1].load, "LoadObject NULL");
    EXPECT_FALSE(blocks[1].hidden);
    EXPECT_EQ(blocks[1].keys.size(), 2u);
}

TEST_F(SceneWriterTest, HierarchyNoneWritesNoParentLines) {
    useProject({{1, 2, 3}, {4, 5, 6}});
    setInt(SLOT_HIERARCHY, HIERARCHY_NONE);
    ASSERT_EQ(produceScene(), PRO_OK);
    EXPECT_EQ(qt::readFile(path("scene.lws")).find("ParentObject"), std::string::npos);
    // The second production replaces the scene of the first, so the file is read again for the
    // blocks below.
    setInt(SLOT_HIERARCHY, HIERARCHY_RANDOM);
    ASSERT_EQ(produceScene(), PRO_OK);
    auto blocks = readScene(path("scene.lws"));
    // The two lines are the end behaviour and the shadow options; in a copy the parent line stands
    // between them, hence index 1 below.
    EXPECT_EQ(blocks[0].trailer.size(), 2u);  // the null never has a parent
    EXPECT_EQ(blocks[1].trailer[1], "ParentObject 1");
}

}  // namespace
}  // namespace pt
