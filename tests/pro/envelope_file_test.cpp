// Morph envelope files: the body copied into each morph section, the value and frame
// variations, and the fitting of the frames into the span of the block being closed.
#include <gtest/gtest.h>

#include "pro/envelope_file.h"
#include "pro/plugin.h"
#include "pro/scene_writer.h"
#include "pro_fixture.h"

namespace pt {
namespace {

using namespace qpro;

// value, frame, linear, tension, continuity, bias per key.
std::string envelopeFile(const std::vector<std::string> &keys, int count = INT32_MIN) {
    std::string text = "LWEN\n1\n1\n" + std::to_string(count == INT32_MIN ? (int)keys.size() : count) + "\n";
    for (auto &k : keys) text += k + "\n";
    return text + "EndBehavior 2\n";
}

class EnvelopeTest : public ProTest {
protected:
    void SetUp() override {
        ProTest::SetUp();
        setInt(SLOT_END_FRAME, 60);
        setName(gPro.morphObjectFileName, path("morph.lwo"));
        setName(gPro.morphEnvelopeFileName, path("m.env"));
        gPro.lastKeyFrame = -1;
        settings = readSceneSettings();
        ASSERT_EQ(openSceneFile(&writer, path("e.lws").c_str(), &settings, 0, 60), PRO_OK);
        const double z[3] = {0, 0, 0};
        writeObjectBlock(&writer, BLOCK_NULL, "", 0, 60, z, z, 0, z, z);
        writeObjectTrailer(&writer);
    }
    void envelope(const std::string &text) { qt::writeFile(path("m.env"), text); }
    // Writes a block (the morph target when `name` is the morph object) and its trailer, and
    // answers the lines of its morph section's body.
    std::vector<std::string> block(const std::string &name, int start, int closing) {
        const double z[3] = {0, 0, 0};
        settings = readSceneSettings();
        BlockKind kind = name == gPro.morphObjectFileName ? BLOCK_MORPH_TARGET : BLOCK_COPY;
        writeObjectBlock(&writer, kind, name.c_str(), start, closing, z, z, 0, z, z);
        flushSceneFile(&writer);
        size_t at = qt::readFile(writer.out.temporary).size();
        writeObjectTrailer(&writer);
        flushSceneFile(&writer);
        std::string all = qt::readFile(writer.out.temporary);
        std::string tail = all.substr(at);
        std::vector<std::string> lines;
        for (size_t p = 0, e; (e = tail.find("\r\n", p)) != std::string::npos; p = e + 2)
            lines.push_back(tail.substr(p, e - p));
        // EndBehavior, [ParentObject], ShadowOptions, Metamorph ... body ... 3 morph lines.
        size_t m = 0;
        while (m < lines.size() && lines[m] != "Metamorph (envelope)") ++m;
        if (m + 4 > lines.size()) return {};
        return std::vector<std::string>(lines.begin() + (long)m + 1, lines.end() - 3);
    }
    void TearDown() override {
        closeSceneFile(&writer);
        ProTest::TearDown();
    }
    SceneSettings settings;
    SceneWriter writer;
};

TEST_F(EnvelopeTest, BodyHoldsCountsAndTwoLinesPerKey) {
    envelope(envelopeFile({"0 0 0 0.1 0.2 0.3", "1 30 1 0 0 0"}));
    EXPECT_EQ(block("rock.lwo", 0, 60),
              (std::vector<std::string>{"1", " 2", "0.000000", " 0 0 0.100000 0.200000 0.300000",
                                        "1.000000", " 30 1 0.000000 0.000000 0.000000"}));
}

TEST_F(EnvelopeTest, FramesScaleWithTheCopysClosingFrameAndClampToItsLastKey) {
    envelope(envelopeFile({"1 10 0 0 0 0", "1 40 0 0 0 0", "1 80 0 0 0 0"}));
    auto body = block("rock.lwo", 0, 30);  // timeScale 30 / 60
    ASSERT_EQ(body.size(), 8u);
    EXPECT_EQ(body[3], " 5 0 0.000000 0.000000 0.000000");
    EXPECT_EQ(body[5], " 20 0 0.000000 0.000000 0.000000");
    EXPECT_EQ(body[7], " 30 0 0.000000 0.000000 0.000000");
}

TEST_F(EnvelopeTest, ABumpedClosingKeyRaisesTheClampButNotTheScale) {
    envelope(envelopeFile({"1 10 0 0 0 0", "1 80 0 0 0 0"}));
    auto body = block("rock.lwo", 30, 30);  // closing key written at 31
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body[3], " 5 0 0.000000 0.000000 0.000000");
    EXPECT_EQ(body[5], " 31 0 0.000000 0.000000 0.000000");
}

TEST_F(EnvelopeTest, LastKeyAtFrameZeroFitsIntoTheWholeScene) {
    envelope(envelopeFile({"1 10 0 0 0 0", "1 80 0 0 0 0"}));
    auto body = block("rock.lwo", 5, 0);  // keys 0, 5, 0
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body[3], " 10 0 0.000000 0.000000 0.000000");
    EXPECT_EQ(body[5], " 60 0 0.000000 0.000000 0.000000");
    EXPECT_EQ(gPro.lastKeyFrame, 60);  // kept for the next key's bump test
}

TEST_F(EnvelopeTest, MorphTargetKeepsFileFramesWhileValuesVary) {
    envelope(envelopeFile({"0.5 10 0 0 0 0", "0 0 0 0 0 0", "1 40 0 0 0 0"}));
    setInt(SLOT_RANDOMIZE_MORPHING, 1);
    setFloat(SLOT_MORPH_PERCENT_MIN, 0.1);
    setFloat(SLOT_MORPH_PERCENT_MAX, 0.5);
    setInt(SLOT_MORPH_FRAMES_MIN, 2);
    setInt(SLOT_MORPH_FRAMES_MAX, 5);
    gPro.random.state = 1;
    auto body = block(gPro.morphObjectFileName, 0, 60);  // hidden: lastKeyFrame stays -1
    EXPECT_EQ(body, (std::vector<std::string>{"1", " 3", "0.404156", " 10 0 0.000000 0.000000 0.000000",
                                              "0.000000", " 0 0 0.000000 0.000000 0.000000",
                                              "1.016948", " 40 0 0.000000 0.000000 0.000000"}));
    // The same draws on a copy closing at the end: the varied frames (14 and 43) stand, and a
    // zero value and frame 0 draw nothing.
    gPro.random.state = 1;
    body = block("rock.lwo", 0, 60);
    EXPECT_EQ(body, (std::vector<std::string>{"1", " 3", "0.404156", " 14 0 0.000000 0.000000 0.000000",
                                              "0.000000", " 0 0 0.000000 0.000000 0.000000",
                                              "1.016948", " 43 0 0.000000 0.000000 0.000000"}));
}

TEST_F(EnvelopeTest, FrameVariationTruncatesTheWholeSum) {
    envelope(envelopeFile({"0 10 0 0 0 0"}));
    setInt(SLOT_RANDOMIZE_MORPHING, 1);
    setInt(SLOT_MORPH_FRAMES_MIN, -2);
    setInt(SLOT_MORPH_FRAMES_MAX, 2);
    gPro.random.state = 1;  // draws -0.436...: 10 - 0.436 truncates to 9
    auto body = block("rock.lwo", 0, 60);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body[3], " 9 0 0.000000 0.000000 0.000000");
}

TEST_F(EnvelopeTest, FittingMultipliesInSinglePrecision) {
    envelope(envelopeFile({"1 10 0 0 0 0"}));
    // 42 / 60 = 0.7 as a 32-bit float is 0.69999999; 10 × it rounds to 7 in 32-bit arithmetic
    // (6.9999998 in 64-bit).
    auto body = block("rock.lwo", 0, 42);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body[3], " 7 0 0.000000 0.000000 0.000000");
}

// The "0 or less" test looks at t before truncation; only the clamp and the written frame
// truncate it.
TEST_F(EnvelopeTest, TheFallBackToTheFileFrameTestsTheUntruncatedProduct) {
    struct Case {
        int closing;      // the copy's closing frame ("Ending frame:    " 60)
        int fileFrame;
        const char *written;
    };
    const Case cases[] = {
        {45, 1, " 0"},     // 1 x 0.75 = 0.75 is more than 0: written truncated, at 0
        {45, 2, " 1"},     // 1.5
        {45, 0, " 0"},     // 0 is 0 or less: the file frame, 0
        {30, 1, " 0"},     // 0.5
        {45, 80, " 45"},   // 60 is clamped to the closing key
        {6, 9, " 0"},      // 0.9
        {12, 5, " 1"},     // 5 x 0.2f rounds to 1 in 32-bit floats
    };
    for (const Case &c : cases) {
        envelope(envelopeFile({"1 " + std::to_string(c.fileFrame) + " 0 0 0 0"}));
        releaseKeyFiles();
        auto body = block("rock.lwo", 0, c.closing);
        ASSERT_EQ(body.size(), 4u) << c.closing << " " << c.fileFrame;
        EXPECT_EQ(body[3], std::string(c.written) + " 0 0.000000 0.000000 0.000000")
            << c.closing << " " << c.fileFrame;
    }
}

// A file whose header or keys do not read whole (a token that is not a whole, finite, in-range
// value of its kind, a negative count, an end before the last key) gives the section no body
// and "Invalid Envelope file!", exactly as a file that cannot be opened.
TEST_F(EnvelopeTest, AFileThatDoesNotReadWholeGivesNoBody) {
    struct Case {
        const char *name;
        std::string text;
    };
    const Case cases[] = {
        {"a token that does not parse", "LWEN\n1\n2\n2\n0.5 10 0 0 0 0\n0.25 20 0 0 0 x\n"},
        {"an end inside a key", "LWEN\n1\n2\n2\n0.5 10 0 0 0 0\n0.25 20"},
        {"fewer keys than counted", "LWEN\n1\n2\n5\n0.5 10 0 0 0 0\n"},
        {"a value that is not a number", "LWEN\n1\n1\n1\nnan 10 0 0 0 0\n"},
        {"an infinite tension", "LWEN\n1\n1\n1\n0.5 10 0 inf 0 0\n"},
        {"a value beyond the float range", "LWEN\n1\n1\n1\n-1e39 10 0 0 0 0\n"},
        {"a frame that is not an integer", "LWEN\n1\n1\n1\n0.5 1e1 0 0 0 0\n"},
        {"a linear flag beyond 32 bits", "LWEN\n1\n1\n1\n0.5 10 4294967296 0 0 0\n"},
        {"a negative key count", "LWEN\n1\n1\n-1\n"},
        {"a negative channel count", "LWEN\n1\n-1\n1\n0.5 10 0 0 0 0\n"},
        {"a header that ends early", "LWEN\n1\n1\n"},
    };
    for (const Case &c : cases) {
        envelope(c.text);
        releaseKeyFiles();
        size_t before = infos().size();
        EXPECT_TRUE(block("rock.lwo", 0, 60).empty()) << c.name;
        auto after = infos();
        ASSERT_EQ(after.size(), before + 1) << c.name;
        EXPECT_EQ(after.back(), "Invalid Envelope file!") << c.name;
    }
}

TEST_F(EnvelopeTest, AGoodFileGivesAllItsKeysWhateverFollowsThem) {
    envelope("LWEN\n1\n2\n2\n0.5 10 0 0 0 0\n3.4028234e38 20 1 1e-50 -1 0\nEndBehavior x y\n");
    EXPECT_EQ(block("rock.lwo", 0, 60),
              (std::vector<std::string>{"2", " 2", "0.500000", " 10 0 0.000000 0.000000 0.000000",
                                        "340282346638528859811704183484516925440.000000",
                                        " 20 1 0.000000 -1.000000 0.000000"}));
    EXPECT_TRUE(infos().empty());
}

TEST_F(EnvelopeTest, WrongTagGivesAnEmptySectionSilently) {
    envelope("LWMO\n1\n1\n1\n1 10 0 0 0 0\n");
    EXPECT_TRUE(block("rock.lwo", 0, 60).empty());
    EXPECT_TRUE(infos().empty());
}

TEST_F(EnvelopeTest, MissingFileIsReportedForEveryMorphSection) {
    block(gPro.morphObjectFileName, 0, 60);
    block("rock.lwo", 0, 60);
    EXPECT_EQ(infos(), (std::vector<std::string>{"Invalid Envelope file!", "Invalid Envelope file!"}));
}

}  // namespace
}  // namespace pt
