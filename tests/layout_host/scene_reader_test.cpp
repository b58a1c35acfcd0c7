// The Layout host's scene reader on hand-written scene texts: what it counts in good scenes and
// how it names the fault in bad ones.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/layout/scene_reader.h"
#include "scene_text.h"
#include "tests/support/test_support.h"

namespace {

using lt::SceneText;
using ::testing::HasSubstr;

// The cube that other programs wrote, found when a test asks for it.
std::string cubeFile() { return qt::objectFile("LWS_simple_cube.lwo"); }

// One row of the table below: a scene text and the totals the parser has to find in it. `name`
// only labels the trace of a failing row.
struct GoodScene {
    const char *name;
    SceneText scene;
    // `objects` includes the null, which counts as hidden too, so `hidden` is at least 1 in these
    // rows. `keys` adds up motion keys alone; keys of a morph envelope are not part of it.
    int objects, hidden, keys, first, last;
};

// Each of these scenes must parse. In the second row the copies have 2, 3 and 2 frames, hence 7
// keys, and an object file loaded three times counts as three objects. In the morph row only the
// two visible copies have motion keys, 2 each, so the total is 4 whatever the envelopes hold.
std::vector<GoodScene> goodScenes() {
    return {
        {"null only", SceneText().header(0, 30).null(), 1, 1, 0, 0, 30},
        {"null and three copies",
         SceneText().header(0, 60).null().copy("a.lwo", {0, 60}).copy("a.lwo", {0, 5, 60}).copy("a.lwo", {1, 61}),
         4, 1, 7, 0, 60},
        {"no hierarchy", SceneText().header(5, 90).null().copy("a.lwo", {5, 90}, false), 2, 1, 2, 5, 90},
        {"morph target and copies with and without an envelope body",
         SceneText().header().null().hidden("target.lwo").morph(2).copy("a.lwo", {0, 60}).morph(3)
             .copy("a.lwo", {0, 30}).morph(-1),
         4, 2, 4, 0, 60},
        {"copies of the morph target are hidden and keyless",
         SceneText().header().null().hidden("m.lwo").morph(0).hidden("m.lwo").morph(1), 3, 3, 0, 0, 60},
        {"object name with spaces", SceneText().header().null().copy("my rocks/rock one.lwo", {0, 60}), 2, 1, 2, 0,
         60},
        {"negative frames and a key count of zero", SceneText().header(-10, -1).null().copy("a.lwo", {}), 2, 1, 0,
         -10, -1},
    };
}

TEST(SceneReader, CountsObjectsHiddenBlocksAndKeysOfGoodScenes) {
    for (const auto &c : goodScenes()) {
        SCOPED_TRACE(c.name);
        ql::SceneInfo scene;
        std::string error;
        // ASSERT ends the test at the first scene that does not parse, because the totals of a
        // failed parse mean nothing; the streamed error then tells which line was refused.
        ASSERT_TRUE(ql::parseScene(c.scene.text(), scene, error)) << error;
        EXPECT_EQ(int(scene.objects.size()), c.objects);
        EXPECT_EQ(scene.hiddenCount(), c.hidden);
        EXPECT_EQ(scene.keyCount(), c.keys);
        EXPECT_EQ(scene.firstFrame, c.first);
        EXPECT_EQ(scene.lastFrame, c.last);
        // The rows vary only the frame range of the header, so the step and the rate are the same
        // for all of them.
        EXPECT_EQ(scene.frameStep, 1);
        EXPECT_EQ(scene.framesPerSecond, 30.0);
    }
}

TEST(SceneReader, KeepsEachBlocksDetails) {
    SceneText t;
    // Objects are numbered from 1 in the text: the null is 1, target.lwo is 2 and my rock.lwo is
    // 3, so objects[i] is object i + 1. morph(2) gives an envelope with two keys, morph(-1) a
    // morph without an envelope body.
    t.header().null().hidden("target.lwo").morph(2).copy("my rock.lwo", {0, 5, 60}).morph(-1);
    ql::SceneInfo scene;
    std::string error;
    ASSERT_TRUE(ql::parseScene(t.text(), scene, error)) << error;
    ASSERT_EQ(scene.objects.size(), 3u);

    const auto &null = scene.objects[0];
    EXPECT_TRUE(null.isNull);
    EXPECT_EQ(null.name, "Null");
    // 0 means no parent. It cannot be mistaken for an object, since numbering starts at 1.
    EXPECT_EQ(null.parent, 0);
    EXPECT_FALSE(null.morph);
    EXPECT_EQ(null.line, 7);

    const auto &target = scene.objects[1];
    EXPECT_FALSE(target.isNull);
    EXPECT_TRUE(target.hidden);
    EXPECT_EQ(target.parent, 1);
    EXPECT_TRUE(target.morph);
    EXPECT_TRUE(target.morphBody);
    EXPECT_EQ(target.morphKeys, 2);
    // objects[1] is object 2, so this block names itself as its morph target. That is accepted,
    // whereas a parent has to be an earlier object.
    EXPECT_EQ(target.morphTarget, 2);

    const auto &copy = scene.objects[2];
    // The name runs to the end of the LoadObject line, so the space inside it does not cut it
    // short.
    EXPECT_EQ(copy.name, "my rock.lwo");
    EXPECT_FALSE(copy.hidden);
    EXPECT_EQ(copy.keys, 3);
    EXPECT_TRUE(copy.morph);
    EXPECT_FALSE(copy.morphBody);
}

// A copy with two keys whose every number differs, as the plug-in writes them.
SceneText twoKeyScene() {
    SceneText t;
    // Each key takes two lines. The first holds values 0 to 5; the second holds values 6 to 8,
    // then frame, linear flag, tension, continuity and bias. Since no two neighbouring numbers
    // agree, a reader that shifts or swaps fields gives a wrong result in the test below.
    t.header().null().line("LoadObject a.lwo").line("ShowObject 7 7").line("ObjectMotion (unnamed)").line("9")
        .line("2")
        .line("1.500000 -2.250000 3.000000 -0.000000 90.000000 -45.125000")
        .line("0.500000 0.750000 2.000000 5 1 0.100000 -0.200000 0.300000")
        .line("-100.000000 0.000001 12345678.900000 180.000000 -90.000000 360.000000")
        .line("1e-3 2E+2 .5 60 0 -1.000000 1.000000 0.000000")
        .line("EndBehavior 1").line("ParentObject 1").line("ShadowOptions 7");
    return t;
}

TEST(SceneReader, KeepsMotionKeysOnlyWhenAskedFor) {
    ql::SceneInfo scene;
    std::string error;
    // The last argument asks for the keys themselves; without it the parser only counts them.
    ASSERT_TRUE(ql::parseScene(twoKeyScene().text(), scene, error, true)) << error;
    ASSERT_EQ(scene.objects.size(), 2u);
    EXPECT_TRUE(scene.objects[0].motion.empty());
    const auto &motion = scene.objects[1].motion;
    ASSERT_EQ(motion.size(), 2u);
    EXPECT_EQ(scene.objects[1].keys, 2);

    // The comparison is exact, with no tolerance: the reader must arrive at the same double as the
    // compiler does for the literal. The last three numbers of the second key are written as 1e-3,
    // 2E+2 and .5, so exponents and a missing leading digit are covered as well.
    const double first[9] = {1.5, -2.25, 3.0, -0.0, 90.0, -45.125, 0.5, 0.75, 2.0};
    const double second[9] = {-100.0, 0.000001, 12345678.9, 180.0, -90.0, 360.0, 0.001, 200.0, 0.5};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(motion[0].values[i], first[i]);
        EXPECT_EQ(motion[1].values[i], second[i]);
    }
    // 0.0 == -0.0 holds, so the loop above would not notice a lost minus sign; only the sign bit
    // shows it.
    EXPECT_TRUE(std::signbit(motion[0].values[3]));
    EXPECT_EQ(motion[0].frame, 5);
    EXPECT_EQ(motion[0].linear, 1);
    EXPECT_EQ(motion[0].tension, 0.1);
    EXPECT_EQ(motion[0].continuity, -0.2);
    EXPECT_EQ(motion[0].bias, 0.3);
    EXPECT_EQ(motion[1].frame, 60);
    EXPECT_EQ(motion[1].linear, 0);
    EXPECT_EQ(motion[1].tension, -1.0);
    EXPECT_EQ(motion[1].continuity, 1.0);
    EXPECT_EQ(motion[1].bias, 0.0);

    // The same `scene` is parsed into again, this time without keys. The motion left from the
    // first parse has to be gone while the count stays 2, so a parse replaces what the structure
    // held instead of adding to it.
    ASSERT_TRUE(ql::parseScene(twoKeyScene().text(), scene, error)) << error;
    EXPECT_EQ(scene.objects[1].keys, 2);
    EXPECT_TRUE(scene.objects[1].motion.empty());
}

TEST(SceneReader, ReadSceneFileReadsAndParsesAFile) {
    std::string dir = qt::scratchDir();
    std::string file = dir + "/keys.lws";
    qt::writeFile(file, twoKeyScene().text());
    ql::SceneInfo scene;
    std::string error;
    // The text goes through a file here, with the same outcome expected as from the parser
    // directly: two objects and the second one's keys.
    ASSERT_TRUE(ql::readSceneFile(file.c_str(), scene, error, true)) << error;
    ASSERT_EQ(scene.objects.size(), 2u);
    ASSERT_EQ(scene.objects[1].motion.size(), 2u);
    EXPECT_EQ(scene.objects[1].motion[1].values[2], 12345678.9);

    qt::writeFile(dir + "/lf.lws", twoKeyScene().text("\n"));
    qt::writeFile(dir + "/empty.lws", "");
    std::filesystem::create_directory(dir + "/folder.lws");
    // Opening and reading fail separately: a directory can be opened for reading, but reading from
    // it fails, so it gets a different reason from the absent file. The other two files are read
    // in full and refused for what they hold.
    struct {
        std::string file;
        const char *reason;
    } bad[] = {
        {dir + "/absent.lws", "the file cannot be opened"},
        {dir + "/lf.lws", "line 1 ends with LF alone, not CR LF"},
        {dir + "/empty.lws", "the file is empty"},
        {dir + "/folder.lws", "the file cannot be read"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.file);
        EXPECT_FALSE(ql::readSceneFile(b.file.c_str(), scene, error, true));
        // The whole message is compared, so nothing left in `error` from the previous file may
        // remain in it.
        EXPECT_EQ(error, b.reason);
    }
}

TEST(SceneReader, ReadSceneFileReadsAFileItMayOnlyRead) {
    std::string file = qt::scratchDir() + "/read-only.lws";
    qt::writeFile(file, twoKeyScene().text());
    // With mode 0444 an ordinary user cannot open the file for writing, so a reader that asked for
    // more than read access would fail here. Permission bits do not stop root, for whom this test
    // proves less.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ql::SceneInfo scene;
    std::string error;
    EXPECT_TRUE(ql::readSceneFile(file.c_str(), scene, error, true)) << error;
    EXPECT_EQ(scene.objects.size(), 2u);
}

// A scene of many copies, so that a pipe delivers it in many pieces.
SceneText manyCopies(int copies) {
    SceneText t;
    t.header().null();
    // Seven names are used in turn, so copy i loads "rock (i % 7).lwo". With the null in front,
    // copy i becomes objects[i + 1]. Each copy has 3 keys and takes 14 lines: 8 fixed ones and 2
    // for each key.
    for (int i = 0; i < copies; ++i) t.copy("rock " + std::to_string(i % 7) + ".lwo", {0, 5, 60});
    return t;
}

TEST(SceneReader, ReadSceneFileReadsAPipeToItsEnd) {
    std::string fifo = qt::scratchDir() + "/scene.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = manyCopies(3000).text();
    ASSERT_GT(text.size(), 1000000u);
    // The writer needs its own thread: opening a FIFO for writing blocks until somebody opens it
    // for reading, and a write blocks once the pipe is full. In a single thread the test would
    // hang.
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        for (size_t at = 0; at < text.size();) {  // in uneven pieces
            // write may take fewer bytes than offered, so `at` advances by what was really
            // written. The piece size is no divisor of a usual buffer size, so pieces end in the
            // middle of lines and of the reader's blocks.
            ssize_t n = ::write(fd, text.data() + at, std::min<size_t>(text.size() - at, 70001));
            if (n <= 0) break;
            at += size_t(n);
        }
        ::close(fd);
    });
    ql::SceneInfo scene;
    std::string error;
    bool good = ql::readSceneFile(fifo.c_str(), scene, error, true);
    // Join before any ASSERT: a failing ASSERT returns from the test, and destroying a thread that
    // is still joinable ends the whole process.
    writer.join();
    ASSERT_TRUE(good) << error;
    ASSERT_EQ(scene.objects.size(), 3001u);
    // 3000 copies with 3 keys each; the null adds none.
    EXPECT_EQ(scene.keyCount(), 9000);
    // 2999 % 7 is 3.
    EXPECT_EQ(scene.objects[3000].name, "rock 3.lwo");  // copy 2999
    ASSERT_EQ(scene.objects[3000].motion.size(), 3u);
    EXPECT_EQ(scene.objects[3000].motion[2].frame, 60);
}

TEST(SceneReader, ReadSceneFileGivesTheSameSceneAsTheTextParser) {
    // Large enough that the reader hands back pages behind it while it parses.
    std::string file = qt::scratchDir() + "/large.lws";
    // One scene object serves both halves of the test: its text is parsed from the file and from
    // memory, and a changed copy of it is used for the fault below.
    SceneText t = manyCopies(60000);
    const std::string text = t.text();
    // Guards the purpose of the test: should the blocks become shorter, the file could drop below
    // the size at which the reader behaves differently, and the test would pass without trying
    // that.
    ASSERT_GT(text.size(), size_t(20) << 20);
    qt::writeFile(file, text);
    ql::SceneInfo fromFile, fromText;
    std::string error;
    ASSERT_TRUE(ql::readSceneFile(file.c_str(), fromFile, error)) << error;
    ASSERT_TRUE(ql::parseScene(text, fromText, error)) << error;
    ASSERT_EQ(fromFile.objects.size(), 60001u);
    ASSERT_EQ(fromFile.objects.size(), fromText.objects.size());
    // Every 997th object is compared, 61 in all, to keep the test short. As 997 is no multiple of
    // 7, the samples go through all seven names.
    for (size_t i = 0; i < fromFile.objects.size(); i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fromFile.objects[i].name, fromText.objects[i].name);
        EXPECT_EQ(fromFile.objects[i].line, fromText.objects[i].line);
        EXPECT_EQ(fromFile.objects[i].keys, fromText.objects[i].keys);
    }
    EXPECT_EQ(fromFile.objects.back().line, 6 + 6 + 59999 * 14 + 1);

    // A fault near the end of a large file is still found and placed.
    SceneText bad = t;
    bad.lines[bad.lines.size() - 3] = "EndBehavior x";
    qt::writeFile(file, bad.text());
    EXPECT_FALSE(ql::readSceneFile(file.c_str(), fromFile, error));
    EXPECT_EQ(error, "line " + std::to_string(bad.lines.size() - 2) + ": EndBehavior value \"x\" is not an integer");
}

// Reads /dev/zero, which never ends, with 1 GB of address space; exits 0 when the reader gave
// up with a reason, after writing the reason on standard error.
void readEndlessStream() {
    struct rlimit limit;
    // Both the soft and the hard limit are lowered for the whole process, which cannot raise them
    // again without privileges. This function must therefore run only in the child process of a
    // death test.
    limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
    ::setrlimit(RLIMIT_AS, &limit);
    ql::SceneInfo scene;
    std::string error;
    bool good = ql::readSceneFile("/dev/zero", scene, error);
    std::fprintf(stderr, "%s\n", error.c_str());
    // The status is the reverse of the reader's answer: accepting an endless stream is the
    // failure. The function never returns, as EXPECT_EXIT requires.
    std::exit(good ? 1 : 0);
}

// GoogleTest runs suites whose name ends in DeathTest before the others, which keeps the fork away
// from tests that start threads.
TEST(SceneReaderDeathTest, AStreamWithoutEndRunsOutOfMemoryWithAMessage) {
    if (!qt::kAddressSpaceLimits) GTEST_SKIP() << "address space limits do not work under the sanitizer";
    // The pattern is matched against the child's standard error, where the reason was printed. A
    // child killed by a signal or by an uncaught bad_alloc does not exit with 0 and fails the
    // test.
    EXPECT_EXIT(readEndlessStream(), ::testing::ExitedWithCode(0), "there is not enough memory for the scene");
}

// Replaces the first line equal to `from` (the scene's own lines, without line ends).
SceneText replaced(SceneText t, const std::string &from, const std::string &to) {
    for (auto &l : t.lines)
        if (l == from) {
            l = to;
            return t;
        }
    // Without this failure a `from` that no longer occurs would hand back the good scene, and the
    // case would test something else than its name says.
    ADD_FAILURE() << "no line " << from;
    return t;
}

// Keeps the text up to and including the first occurrence of `marker`, which has to be present.
// Unless the marker itself ends with CR LF, the last line is left without its line end.
std::string truncatedAfter(const std::string &text, const std::string &marker) {
    return text.substr(0, text.find(marker) + marker.size());
}

TEST(SceneReader, NamesTheFaultOfBadScenes) {
    SceneText good;
    good.header().null().copy("a.lwo", {0, 60}).morph(1);
    const std::string text = good.text();

    struct Bad {
        const char *name;
        std::string text;
        // Need only be a part of the message, as some rows leave out its beginning or end.
        const char *reason;
    } cases[] = {
        {"empty file", "", "the file is empty"},
        {"blank file", "\r\n\r\n", "the file is empty"},
        {"wrong tag", replaced(good, "LWSC", "LWSX").text(), "not a scene file: it does not begin with LWSC"},
        {"an object file instead", std::string("FORM\0\0\0\x10LWO2", 12), "not a scene file"},
        {"wrong version", replaced(good, "1", "2").text(), "line 2: scene version 2 is not supported (1 expected)"},
        {"missing header line", replaced(good, "FrameStep 1", "").text(), "line 6: \"FrameStep\" expected, found \"FramesPerSecond\""},
        {"LF line ends", good.text("\n"), "line 1 ends with LF alone, not CR LF"},
        {"one LF line end", replaced(good, "ShowObject 7 7", "ShowObject 7 7\n").text(), "line 14 ends with LF alone"},
        {"CR inside a line", replaced(good, "FrameStep 1", "FrameStep\r1").text(), "line 5 holds a CR that does not end the line"},
        {"last line without CR LF", text.substr(0, text.size() - 2), "line 32 (the last) does not end with CR LF"},
        {"last line ends with CR only", text.substr(0, text.size() - 1), "(the last) does not end with CR LF"},
        {"truncated inside a key", truncatedAfter(text, "1.000000 1.000000 1.000000 0 0"),
         "the file ends early after line 19: motion key 1 velocity value expected"},
        {"truncated before the morph lines", truncatedAfter(text, "Metamorph (envelope)\r\n"),
         "the file ends early after line 25: envelope channel count expected"},
        {"truncated after the header", truncatedAfter(text, "FramesPerSecond 30.000000\r\n") + "AddNullObject Null\r\n",
         "the file ends early after line 7: \"ShowObject\" expected"},
        {"visible block without a key count", replaced(good, "2", "").text(),
         "line 18: motion key count \"1.000000\" is not an integer"},
        {"hidden block with a key count", replaced(good, "ShowObject 7 7", "ShowObject 0 0").text(),
         "line 17: a hidden object has no motion keys: \"EndBehavior\" expected, found \"2\""},
        {"negative key count", replaced(good, "2", "-2").text(), "line 17: motion key count -2 is negative"},
        {"not a number in a key", replaced(good, "1.000000 -2.500000 3.000000 0.000000 90.000000 0.000000",
                                           "1.000000 nan 3.000000 0.000000 90.000000 0.000000").text(),
         "line 18: motion key 1 value \"nan\" is not a number"},
        {"fractional frame", replaced(good, "1.000000 1.000000 1.000000 60 0 0.000000 0.000000 0.000000",
                                      "1.000000 1.000000 1.000000 60.5 0 0.000000 0.000000 0.000000").text(),
         "line 21: motion key 2 frame \"60.5\" is not an integer"},
        {"eight channels", replaced(good, "9", "8").text(), "line 10: the motion has 8 channels (9 expected)"},
        {"parent not earlier", replaced(good, "ParentObject 1", "ParentObject 2").text(),
         "line 23: ParentObject 2 of object 2 names no earlier object"},
        {"unknown morph target", replaced(good, "MorphTarget 2", "MorphTarget 3").text(),
         "line 13: MorphTarget 3 names no object of the scene"},
        {"stray line after the last block", good.text() + "Camera\r\n", "line 33: LoadObject or AddNullObject expected, found \"Camera\""},
        {"load line without a name", replaced(good, "LoadObject a.lwo", "LoadObject").text(), "line 13: LoadObject without a name"},
        {"frame out of range", replaced(good, "FirstFrame 0", "FirstFrame 99999999999").text(),
         "line 3: FirstFrame value 99999999999 is out of range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ql::SceneInfo scene;
        std::string error;
        EXPECT_FALSE(ql::parseScene(c.text, scene, error));
        EXPECT_THAT(error, HasSubstr(c.reason));
    }
}

TEST(SceneReader, TakesDecimalNumbersOnlyInKeys) {
    const std::string keyLine = "1.000000 -2.500000 3.000000 0.000000 90.000000 0.000000";
    // 300 sevens are about 7.8e299 and still fit a double. A 1 with 399 zeros is 1e399, beyond the
    // largest double (about 1.8e308), and must be refused. In the other direction 1e-400 is
    // accepted and becomes 0.
    const std::string digits300(300, '7'), digits400 = "1" + std::string(399, '0');
    struct {
        std::string value;
        bool good;
        double read;  // the value kept when keys are asked for
    } cases[] = {{"-0.000000", true, -0.0}, {"+1.5", true, 1.5},      {"1e-3", true, 0.001},
                 {"2E+10", true, 2e10},     {".5", true, 0.5},        {"5.", true, 5.0},
                 {"7", true, 7.0},          {"-.25", true, -0.25},    {"1e-400", true, 0.0},
                 {digits300, true, 7.7777777777777777e299},           {digits400, false, 0},
                 {"1.5e", false, 0},        {".", false, 0},          {"-", false, 0},
                 {"0x10", false, 0},        {"inf", false, 0},        {"-nan", false, 0},
                 {"1,5", false, 0},         {"1e999", false, 0},      {"+-1", false, 0},
                 {"1.2.3", false, 0},       {"--1", false, 0},
                 // Digits and a point, as the plug-in writes them, up to 15 digits and beyond: the
                 // nearest double each time.
                 {"-59.999847", true, -59.999847},                     {"0.1", true, 0.1},
                 {"123456789.012345", true, 123456789.012345},         {"999999999999999", true, 999999999999999.0},
                 {"0.000000000000001", true, 1e-15},                   {"1234567890.123456", true, 1234567890.123456},
                 {"9007199254740993", true, 9007199254740992.0},       {"-000012.500000", true, -12.5}};
    // Both modes must give the same verdict: numbers are checked even when the keys are only
    // counted and then dropped.
    for (bool withKeys : {false, true})
        for (const auto &c : cases) {
            // Only 20 characters go into the trace, or the values of 300 and 400 digits would
            // flood it.
            SCOPED_TRACE(c.value.substr(0, 20) + (withKeys ? " with keys" : " without keys"));
            SceneText t;
            t.header().null().copy("a.lwo", {0, 60});
            SceneText changed = replaced(t, keyLine, c.value + " -2.500000 3.000000 0.000000 90.000000 0.000000");
            ql::SceneInfo scene;
            std::string error;
            EXPECT_EQ(ql::parseScene(changed.text(), scene, error, withKeys), c.good) << error;
            if (!c.good) {
                // The message stops here because its end differs: a malformed number and one out
                // of range get different wording.
                EXPECT_THAT(error, HasSubstr("line 18: motion key 1 value"));
            } else if (withKeys) {
                // An exact comparison again. 9007199254740993 is 2^53 + 1, which no double can
                // hold; the tie goes to the even neighbour, 9007199254740992. The sign of -0.0 is
                // not seen by this check.
                EXPECT_EQ(scene.objects[1].motion[0].values[0], c.read);
            }
        }
}

TEST(SceneReader, NamesTheFaultOfNumbersInEnvelopesAndVelocities) {
    SceneText good;
    good.header().null().copy("a.lwo", {0, 60}).morph(1);
    struct {
        const char *name;
        // `from` must match a line completely, including the leading space of the envelope's
        // second line. The frame -2147483649 is one below the smallest 32-bit integer.
        std::string from, to;
        const char *reason;
    } cases[] = {
        {"envelope value", "0.500000", "nan", "line 28: envelope key 1 value \"nan\" is not a number"},
        {"envelope value too large", "0.500000", "1e400", "line 28: envelope key 1 value 1e400 is out of range"},
        {"envelope velocity", " 0 0 0.000000 0.000000 0.000000", " 0 0 0.000000 x 0.000000",
         "line 29: envelope key 1 velocity value \"x\" is not a number"},
        {"envelope frame", " 0 0 0.000000 0.000000 0.000000", " 0.5 0 0.000000 0.000000 0.000000",
         "line 29: envelope key 1 frame \"0.5\" is not an integer"},
        {"key velocity", "1.000000 1.000000 1.000000 0 0 0.000000 0.000000 0.000000",
         "1.000000 1.000000 1.000000 0 0 0.000000 0.000000 1e999", "line 19: motion key 1 velocity value 1e999 is out of range"},
        {"key linear flag", "1.000000 1.000000 1.000000 0 0 0.000000 0.000000 0.000000",
         "1.000000 1.000000 1.000000 0 +1x 0.000000 0.000000 0.000000", "line 19: motion key 1 linear flag \"+1x\" is not an integer"},
        {"key frame beyond 32 bits", "1.000000 1.000000 1.000000 0 0 0.000000 0.000000 0.000000",
         "1.000000 1.000000 1.000000 -2147483649 0 0.000000 0.000000 0.000000",
         "line 19: motion key 1 frame -2147483649 is out of range"},
    };
    for (bool withKeys : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withKeys ? " with keys" : " without keys"));
            ql::SceneInfo scene;
            std::string error;
            EXPECT_FALSE(ql::parseScene(replaced(good, c.from, c.to).text(), scene, error, withKeys));
            // Here the complete message is compared, so line, key number, field name and wording
            // are all fixed, with and without keys.
            EXPECT_EQ(error, c.reason);
        }
}

TEST(SceneReader, KeepsEachDistinctNameOnceAndTheNamesOutliveTheFirstCopy) {
    SceneText t;
    t.header().null().copy("rocks/a long name for a rock.lwo", {0, 60}).copy("b.lwo", {0, 60})
        .copy("rocks/a long name for a rock.lwo", {0, 60}).copy("b.lwo", {0, 60});
    // Declared outside the inner block so that it outlives `scene`, the structure the names were
    // parsed into.
    ql::SceneInfo copy;
    {
        ql::SceneInfo scene;
        std::string error;
        ASSERT_TRUE(ql::parseScene(t.text(), scene, error)) << error;
        ASSERT_NE(scene.names, nullptr);
        EXPECT_EQ(scene.names->size(), 3u);  // "Null" and the two object files
        // The same address, not merely equal text: both copies of the rock share one stored name.
        EXPECT_EQ(scene.objects[1].name.data(), scene.objects[3].name.data());
        // After the block ends only `copy` is left, so it has to keep the name store alive by
        // itself; otherwise the names read below would point into freed memory. One long and one
        // short name are used, as strings may store the two differently.
        copy = scene;
    }
    ASSERT_EQ(copy.objects.size(), 5u);
    EXPECT_EQ(copy.objects[0].name, "Null");
    EXPECT_EQ(copy.objects[3].name, "rocks/a long name for a rock.lwo");
    EXPECT_EQ(copy.objects[4].name, "b.lwo");
}

TEST(SceneReader, KeyCountsBeyondTheTextAreRefusedWithoutReservingForThem) {
    SceneText good;
    good.header().null().copy("a.lwo", {0, 60});
    // 2147483647 is the largest 32-bit integer, so it passes as a count. Reserving for it would
    // take over 150 GB for nine doubles a key; the parser must find out from the text instead.
    for (const char *count : {"2147483647", "100000000"}) {
        SCOPED_TRACE(count);
        ql::SceneInfo scene;
        std::string error;
        EXPECT_FALSE(ql::parseScene(replaced(good, "2", count).text(), scene, error, true));
        EXPECT_EQ(error, "line 22: motion key 3 value \"EndBehavior\" is not a number");
    }
}

TEST(SceneReader, ChecksEveryObjectFileItLoads) {
    SceneText t;
    t.header().null().copy(cubeFile(), {0, 60}).copy(qt::objectFile("LWOB_ConcavePolygon.lwo"), {0, 60})
        .copy(cubeFile(), {0, 60});
    ql::SceneInfo scene;
    std::string error;
    ASSERT_TRUE(ql::parseScene(t.text(), scene, error)) << error;
    // Parsing does not open the object files; that is a separate step, which needs the names and
    // line numbers the parse collected.
    EXPECT_TRUE(ql::checkSceneObjects(scene, error)) << error;

    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/notes.lwo", "just some text\n");
    struct {
        std::string object;
        const char *reason;
    } bad[] = {
        {dir + "/missing.lwo", "line 49: object file "},
        {dir + "/notes.lwo", "line 49: object file "},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.object);
        SceneText withBad = t;
        withBad.copy(b.object, {0, 60});
        // The parse succeeds even though the object file is bad; only the check that follows may
        // refuse the scene.
        ASSERT_TRUE(ql::parseScene(withBad.text(), scene, error)) << error;
        EXPECT_FALSE(ql::checkSceneObjects(scene, error));
        EXPECT_THAT(error, HasSubstr(std::string(b.reason) + b.object + " cannot be read: "));
    }
}

TEST(SceneReader, LoadSceneSummarisesAGoodSceneOnStandardOutput) {
    std::string dir = qt::scratchDir();
    std::string file = dir + "/good.lws";
    // A real object file is needed, because loadScene also refuses a scene whose objects cannot be
    // read. The copies have 3 and 2 keys, hence the 5 keys in the summary, and the null makes the
    // third object.
    qt::writeFile(file, SceneText().header(0, 60).null().copy(cubeFile(), {0, 5, 60}).copy(cubeFile(), {0, 60}).text());
    ::testing::internal::CaptureStdout();
    int result = ql::loadScene(file.c_str(), file.c_str());
    // The capture ends before the first expectation, so that a failure message reaches the real
    // standard output and not the captured text.
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, "scene " + file + ": 3 objects (1 hidden), 5 keys, frames 0 to 60\n");
}

TEST(SceneReader, LoadSceneReportsAnUnreadableSceneInOneLine) {
    std::string dir = qt::scratchDir();
    struct {
        std::string file;
        std::string bytes;  // "" = do not create
        std::string reason;
    } cases[] = {
        {dir + "/absent.lws", "", "the file cannot be opened"},
        {dir + "/lf.lws", SceneText().header().null().text("\n"), "line 1 ends with LF alone, not CR LF"},
        {dir + "/object.lws", SceneText().header().null().copy(dir + "/none.lwo", {0, 60}).text(),
         "line 13: object file " + dir + "/none.lwo cannot be read: "},
    };
    // The three files fail at different stages: opening, parsing and checking the objects. Each
    // time the result is 0 and standard output stays empty, so a caller never sees a summary of a
    // scene that was refused.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty()) qt::writeFile(c.file, c.bytes);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int result = ql::loadScene(c.file.c_str(), c.file.c_str());
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "");
        EXPECT_THAT(err, HasSubstr("cannot load scene " + c.file + ": " + c.reason));
        // Exactly one line end: the reason must not be spread over several lines or reported twice
        // by the stages involved.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    ::testing::internal::CaptureStderr();
    // A null name is answered like any other failure, with 0 and a message.
    EXPECT_EQ(ql::loadScene(nullptr, nullptr), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("no scene file named"));
}

}  // namespace
