// Scene production: the order of the copies, their frames under each transition option, their
// positions under each placement option, the variation ramps, and the checks that stop a
// production before it writes anything.
#include <gtest/gtest.h>

#include <float.h>

#include <filesystem>
#include <limits>

#include "pro/plugin.h"
#include "pro_fixture.h"

namespace pt {
namespace {

using namespace qpro;

// Shared base of the production tests. produce() writes the scene, reads it back and fills copies;
// the helpers below turn copies into plain vectors, so that one EXPECT_EQ can compare a whole
// production. They describe the last produce() call only.
class ProductionTest : public ProTest {
protected:
    // A failed production is recorded by EXPECT_EQ without stopping, so the reading still runs.
    // The result holds the null object's block as well, while copies keeps only the blocks whose
    // load line names rock.lwo.
    std::vector<Block> produce() {
        EXPECT_EQ(produceScene(), PRO_OK);
        auto blocks = readScene(path("scene.lws"));
        // A test may produce twice; without this the second scene's copies would be appended to
        // those of the first.
        copies.clear();
        for (auto &b : blocks)
            if (b.load == "LoadObject " + path("rock.lwo")) copies.push_back(b);
        return blocks;
    }
    // The last key closes a copy's motion, however many keys come before it. back() needs at least
    // one key in each copy.
    std::vector<int> closingFrames() const {
        std::vector<int> f;
        for (auto &c : copies) f.push_back(c.keys.back().frame);
        return f;
    }
    // In a copy with three keys the opening is the second key; with any other number it is the
    // first.
    std::vector<int> startFrames() const {
        std::vector<int> f;
        for (auto &c : copies) f.push_back(c.keys.size() == 3 ? c.keys[1].frame : c.keys[0].frame);
        return f;
    }
    std::vector<double> closingX() const {
        std::vector<double> x;
        for (auto &c : copies) x.push_back(c.keys.back().p[0]);
        return x;
    }
    // Set i lies at x = i, so line(3) gives x = 0, 1, 2 with y and z at 0. The sets are already in
    // ascending x order.
    static std::vector<CoordinateSet> line(int n) {
        std::vector<CoordinateSet> s;
        for (int i = 0; i < n; ++i) s.push_back({(double)i, 0, 0});
        return s;
    }
    // Kept in the order the scene file lists them, which is the order the expected vectors rely
    // on.
    std::vector<Block> copies;
};

// closing holds one expected frame for each copy, so its length has to equal count.
struct OneByOneCase {
    int value, start, end, count;
    std::vector<int> closing;
};
class OneByOne : public ProductionTest, public ::testing::WithParamInterface<OneByOneCase> {};

TEST_P(OneByOne, GroupsCloseOneStepEarlierEachTime) {
    const OneByOneCase &c = GetParam();
    useProject(line(c.count));
    setInt(SLOT_TRANSITION, TRANSITION_ONE_BY_ONE);
    setInt(SLOT_TRANSITION_VALUE, c.value);
    setInt(SLOT_START_FRAME, c.start);
    setInt(SLOT_END_FRAME, c.end);
    produce();
    EXPECT_EQ(closingFrames(), c.closing);
    // Groups differ only in when they close; the opening frame is the same for each copy, whatever
    // its group.
    for (int s : startFrames()) EXPECT_EQ(s, c.start);
}

// The first group gets size copies and the later ones size + 1. With value 10 there are 60 / 10 =
// 6 groups, so 12 copies give size 2: two close at 60, then three each at 50, 40 and 30, and the
// one left over at 20. With 3 copies the size is 0, so the group at 60 stays empty and the first
// copy already closes at 60 - 10 = 50.
INSTANTIATE_TEST_SUITE_P(
    Groups, OneByOne,
    ::testing::Values(
        // value 0: size and step ((E - S) / 2) / N = 3; first group 3 copies, then 4.
        OneByOneCase{0, 0, 60, 10, {60, 60, 60, 57, 57, 57, 57, 54, 54, 54}},
        // value 0 with more copies than (E - S) / 2: size and step 0, all close at E.
        OneByOneCase{0, 0, 60, 40, std::vector<int>(40, 60)},
        // value 10, N = 12: size 12 / 6 = 2, step 10: groups of 2, 3, 3, 3, 1.
        OneByOneCase{10, 0, 60, 12, {60, 60, 50, 50, 50, 40, 40, 40, 30, 30, 30, 20}},
        // value 10, N = 3: size 3 / 6 = 0, every copy opens its own group.
        OneByOneCase{10, 0, 60, 3, {50, 40, 30}}));

// Only the start frame is set here; the closing frame 60 comes from the state prepared by the
// fixture. A copy's index has no effect on its frames under this transition, hence five equal
// values.
TEST_F(ProductionTest, AllAtOnceOpensAtStartAndClosesAtEnd) {
    useProject(line(5));
    setInt(SLOT_TRANSITION, TRANSITION_ALL_AT_ONCE);
    setInt(SLOT_START_FRAME, 10);
    produce();
    EXPECT_EQ(startFrames(), std::vector<int>(5, 10));
    EXPECT_EQ(closingFrames(), std::vector<int>(5, 60));
}

// The expected frames can be fixed numbers because the clock that gives the seed is held at one
// moment. The first of them, 5, lies below the start frame 10, since the lower limit of the draw
// is -10 here.
TEST_F(ProductionTest, RandomTransitionSeedsFromTheClock) {
    useProject(line(4));
    setInt(SLOT_PLACEMENT, PLACEMENT_SCATTERED);
    setInt(SLOT_TRANSITION, TRANSITION_RANDOM);
    setInt(SLOT_START_FRAME, 10);
    produce();
    // Seeded with 2026-01-01 00:00:00 UTC; drawn between -10 and 60.
    EXPECT_EQ(startFrames(), (std::vector<int>{5, 45, 26, 42}));
    EXPECT_EQ(closingFrames(), std::vector<int>(4, 60));
    std::string first = qt::readFile(path("scene.lws"));
    // The state left by earlier draws must not matter: the second production seeds itself again
    // from the same clock and has to give the same bytes.
    gPro.random.state = 99;
    produce();
    EXPECT_EQ(qt::readFile(path("scene.lws")), first);
}

// The generator goes on from the state it has, so the test sets that state itself just before
// producing. One copy opens at 8 although the start frame is 10: the start frame is no lower bound
// for the draw.
TEST_F(ProductionTest, ChunksDrawFromStartFrameWithoutReseeding) {
    useProject(line(4));
    setInt(SLOT_TRANSITION, TRANSITION_CHUNKS);
    setInt(SLOT_START_FRAME, 10);
    gPro.random.state = 12345;
    produce();
    EXPECT_EQ(startFrames(), (std::vector<int>{14, 25, 8, 27}));
    EXPECT_EQ(closingFrames(), std::vector<int>(4, 60));
}

// Two copies take twelve draws: x, y, z of the opening position, then of the closing one, first
// for one copy and then for the other. Each number stays below the End coordinate of its axis, as
// 1.56 < 10, 14.8 < 20 and 29.5 < 30. One draw added, dropped or moved changes those after it.
TEST_F(ProductionTest, RandomPlacementDrawsOpeningThenClosingAxes) {
    useProject(line(2));
    setInt(SLOT_PLACEMENT, PLACEMENT_RANDOM);
    setInt(SLOT_TRANSITION, TRANSITION_ALL_AT_ONCE);
    setVec(SLOT_END_COORD, 10, 20, 30);
    gPro.random.state = 1;
    produce();
    auto text = qt::readFile(path("scene.lws"));
    // The leading line break ties each match to the start of a line and requires CR LF endings in
    // the file. Only the presence of the four lines is checked, not their order.
    for (const char *line : {"1.563585 14.808741 29.479873 ", "8.895962 2.746605 5.858943 ",
                             "1.513535 1.014985 25.364452 ", "7.165899 11.445692 2.004669 "})
        EXPECT_NE(text.find(std::string("\r\n") + line), std::string::npos) << line;
}

// The opening position comes from the Start coordinate setting and the closing one from the copy's
// own set. The two differ on all axes, so a swap would fail.
TEST_F(ProductionTest, SingularOpensAtStartCoordAndClosesAtTheSet) {
    useProject({{4, 5, 6}});
    setVec(SLOT_START_COORD, -1, -2, -3);
    produce();
    // Has to be an ASSERT, because the lines below index copies[0].
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].keys[0].p[0], -1);
    EXPECT_EQ(copies[0].keys[0].p[2], -3);
    EXPECT_EQ(copies[0].keys[1].p[1], 5);
}

// "Transform" moves each copy onto a target; the cursor advances before use.
struct TransformCase {
    // Three plain ints filled by position: a case with two of them swapped still compiles.
    int balancing, direction, filter;
    // Closing z expected for each of the twelve copies, which is the number of the target it was
    // moved onto.
    std::vector<double> targets;
};
class Transform : public ProductionTest, public ::testing::WithParamInterface<TransformCase> {};

// Twelve copies share five targets, so the cursor runs past the end and shows what Balancing does
// there.
TEST_P(Transform, TargetsFollowTheCursor) {
    const TransformCase &c = GetParam();
    useProject(line(12));
    std::vector<CoordinateSet> targets;
    // x falls while z rises: target 0 is (400, 0, 0) and target 4 is (0, 0, 4). Sorting by x
    // therefore reverses the targets, and z still tells which one a copy got.
    for (int t = 0; t < 5; ++t) targets.push_back({(double)(4 - t) * 100, 0, (double)t});
    qt::writeFile(path("t.qdl"), projectHead(targets, "t"));
    setName(gPro.targetFileName, path("t.qdl"));
    setInt(SLOT_PLACEMENT, PLACEMENT_TRANSFORM);
    setInt(SLOT_BALANCING, c.balancing);
    setInt(SLOT_FILTER, c.filter);
    setInt(SLOT_DIRECTION, c.direction);
    produce();
    std::vector<double> z;
    for (auto &copy : copies) z.push_back(copy.keys.back().p[2]);
    EXPECT_EQ(z, c.targets);
    // The target file is read during the production, after the start has been announced, so its
    // message stands between the other two.
    EXPECT_EQ(infos(), (std::vector<std::string>{"Scene " + path("scene.lws") + " is being produced...",
                                                 "Target has been loaded!",
                                                 "Scene Production completed!"}));
}

// As the cursor moves first, copy 0 gets the target at position 1. With balancing the cursor
// wraps, so position 0 is first used by the fifth copy; without it the cursor stays on the last
// target, and position 0 is not used at all. Sorted by x the z values run 4, 3, 2, 1, 0, so the
// third case starts with 3; taken from the far end they run 0 to 4 again, so the fourth starts
// with 1.
INSTANTIATE_TEST_SUITE_P(
    Balancing, Transform,
    ::testing::Values(
        TransformCase{BALANCING_ON, DIRECTION_NEGATIVE, FILTER_NONE, {1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2}},
        TransformCase{BALANCING_OFF, DIRECTION_NEGATIVE, FILTER_NONE, {1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        // Sorted by x (which runs against z here), and taken from the far end for "Positive".
        TransformCase{BALANCING_ON, DIRECTION_NEGATIVE, FILTER_X, {3, 2, 1, 0, 4, 3, 2, 1, 0, 4, 3, 2}},
        TransformCase{BALANCING_OFF, DIRECTION_POSITIVE, FILTER_X, {1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4}}));

TEST_F(ProductionTest, FilterOrdersCopiesAndRampFollowsTheIndex) {
    useProject({{0, 0, 3}, {0, 0, 1}, {0, 0, 2}, {0, 0, 0}});
    setInt(SLOT_PLACEMENT, PLACEMENT_SCATTERED);
    setInt(SLOT_DISTRIBUTION, DISTRIBUTION_VARIATION);
    // Each axis has its own end value, so mixed-up axes show: index 3 gives 1 + 3/4 × 1 = 1.75, 1
    // + 3/4 × 2 = 2.5 and 1 + 3/4 × 4 = 4. These are exact both in binary and in six decimals, so
    // plain equality holds after the round trip through text.
    setVec(SLOT_START_SCALING, 1, 1, 1);
    setVec(SLOT_END_SCALING, 2, 3, 5);
    setInt(SLOT_FILTER, FILTER_Z);
    setInt(SLOT_DIRECTION, DIRECTION_NEGATIVE);
    produce();
    std::vector<double> z;
    for (auto &c : copies) z.push_back(c.keys.back().p[2]);
    EXPECT_EQ(z, (std::vector<double>{0, 1, 2, 3}));
    // The ramp never reaches the end values: index 3 gets Start + 3/4 × (End - Start).
    EXPECT_EQ(copies[0].keys.back().s[0], 1.0);
    EXPECT_EQ(copies[3].keys.back().s[0], 1.75);
    EXPECT_EQ(copies[3].keys.back().s[1], 2.5);
    EXPECT_EQ(copies[3].keys.back().s[2], 4.0);

    // Only the walk is reversed. The ramp step stays with the index in the sorted sets, so index 3
    // (z = 3) is written first and keeps its step of 3/4.
    setInt(SLOT_DIRECTION, DIRECTION_POSITIVE);
    produce();
    z.clear();
    for (auto &c : copies) z.push_back(c.keys.back().p[2]);
    EXPECT_EQ(z, (std::vector<double>{3, 2, 1, 0}));
    EXPECT_EQ(copies[0].keys.back().s[0], 1.75);  // the first copy written has the largest step
}

// The expected 3, 1, 2 is neither the sorted order nor its reverse. It shows both that the order
// left by the first production is dropped and that the direction has no effect without a filter.
TEST_F(ProductionTest, FilterNoneKeepsProjectOrderWhateverTheDirection) {
    useProject({{0, 0, 3}, {0, 0, 1}, {0, 0, 2}});
    setInt(SLOT_PLACEMENT, PLACEMENT_SCATTERED);
    setInt(SLOT_FILTER, FILTER_Z);
    produce();  // sorts the working sets
    setInt(SLOT_FILTER, FILTER_NONE);
    setInt(SLOT_DIRECTION, DIRECTION_POSITIVE);
    produce();  // starts again from project order
    std::vector<double> z;
    for (auto &c : copies) z.push_back(c.keys.back().p[2]);
    EXPECT_EQ(z, (std::vector<double>{3, 1, 2}));
}

// The null object takes the first place, so the first copy stands at index 1, which is object 2
// when counting from 1.
TEST_F(ProductionTest, WithoutMorphObjectTheFirstCopyIsObjectTwo) {
    useProject(line(2));
    auto blocks = produce();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].load, "AddNullObject Null");
    EXPECT_EQ(blocks[1].load, "LoadObject " + path("rock.lwo"));
}

// Settings under which production would divide by zero or have nothing to write: one line, no
// scene file, and Layout is not asked to load anything.
struct StopCase {
    // Becomes part of the test's name through the generator at the end of the instantiation, so it
    // has to be unique and hold only letters, digits or underscores.
    const char *name;
    // Runs after useProject(line(3)), so a case only has to spoil what it is about.
    std::function<void(ProTest &)> arrange;
    // A function and not a ready list, because the cases are built before a test has its scene
    // name. It is called after the production.
    std::function<std::vector<std::string>(ProTest &)> messages;
    int code = PRO_REFUSED;  // what produceScene gives
};
class ProductionStops : public ProductionTest, public ::testing::WithParamInterface<StopCase> {
public:
    std::string at(const std::string &n) const { return path(n); }
};

// The message list is compared in full, so an extra line fails just as a missing one does.
TEST_P(ProductionStops, BeforeWritingAnything) {
    useProject(line(3));
    GetParam().arrange(*this);
    EXPECT_EQ(produceScene(), GetParam().code);
    EXPECT_FALSE(qt::fileExists(path("scene.lws")));
    EXPECT_EQ(infos(), GetParam().messages(*this));
}

// A case whose list begins with this line has passed the checks on settings and names and fails
// later, at the target or the scene file. The other cases are refused before it is logged.
std::string producing(ProTest &) {
    return "Scene " + std::string(gPro.sceneFileName) + " is being produced...";
}

// Cases with two faults fix the order of the checks, since only one message may appear: -61 is
// negative and in size also beyond the 60 frames, and is reported as negative. 61 is the smallest
// value too large for that range.
INSTANTIATE_TEST_SUITE_P(
    Checks, ProductionStops,
    ::testing::Values(
        StopCase{"NoSets", [](ProTest &) { setSets({}); },
                 [](ProTest &) { return std::vector<std::string>{"No Coordinates Sets to produce a scene from!"}; }},
        StopCase{"EndFrameZero", [](ProTest &) { setInt(SLOT_END_FRAME, 0); },
                 [](ProTest &) { return std::vector<std::string>{"Ending frame must not be 0!"}; }},
        StopCase{"EndBeforeStart",
                 [](ProTest &) {
                     setInt(SLOT_START_FRAME, 60);
                     setInt(SLOT_END_FRAME, 30);
                     setInt(SLOT_TRANSITION_VALUE, -100);  // checked after the frame range
                 },
                 [](ProTest &) { return std::vector<std::string>{"Ending frame must not be before Starting frame!"}; }},
        StopCase{"NegativeTransitionValue",
                 [](ProTest &) { setInt(SLOT_TRANSITION_VALUE, -10); },
                 [](ProTest &) { return std::vector<std::string>{"Transition value must not be negative!"}; }},
        StopCase{"NegativeAndTooLargeTransitionValue",
                 [](ProTest &) { setInt(SLOT_TRANSITION_VALUE, -61); },
                 [](ProTest &) { return std::vector<std::string>{"Transition value must not be negative!"}; }},
        StopCase{"TransitionValueTooLarge",
                 [](ProTest &) { setInt(SLOT_TRANSITION_VALUE, 61); },
                 [](ProTest &) { return std::vector<std::string>{"Transition value is larger than the frame range!"}; }},
        StopCase{"TargetWithoutSets",
                 [](ProTest &) {
                     setInt(SLOT_PLACEMENT, PLACEMENT_TRANSFORM);
                     // Derived from the scene's name, which puts the target file beside the scene.
                     std::string t = std::string(gPro.sceneFileName) + ".t.qdl";
                     qt::writeFile(t, projectHead({}, "t"));
                     setName(gPro.targetFileName, t);
                 },
                 [](ProTest &t) {
                     // A target with no sets is still a valid file, so it loads and says so. The
                     // refusal comes afterwards, from its count of 0.
                     return std::vector<std::string>{producing(t), "Target has been loaded!",
                                                     "No Target Coordinates Sets for the Transform placement!"};
                 }},
        StopCase{"TargetMissing",
                 [](ProTest &) {
                     setInt(SLOT_PLACEMENT, PLACEMENT_TRANSFORM);
                     // Given without an extension; the message expected below shows that .qdl is
                     // added before the file is opened.
                     setName(gPro.targetFileName, "/nonexistent/t");
                 },
                 [](ProTest &t) {
                     return std::vector<std::string>{producing(t), "Cannot open Target file /nonexistent/t.qdl!"};
                 },
                 PRO_CANNOT_OPEN},
        StopCase{"SceneCannotBeCreated",
                 [](ProTest &) { setName(gPro.sceneFileName, "/nonexistent/dir/scene.lws"); },
                 [](ProTest &) {
                     return std::vector<std::string>{"Scene /nonexistent/dir/scene.lws is being produced...",
                                                     "Cannot create Scene file /nonexistent/dir/scene.lws!"};
                 },
                 PRO_CANNOT_CREATE},
        StopCase{"BadPlacementFromAFile", [](ProTest &) { setInt(SLOT_PLACEMENT, 7); },
                 [](ProTest &) { return std::vector<std::string>{"Invalid Placement option!"}; }},
        // Names a "LoadObject" line cannot carry, which Layout could not read back.
        StopCase{"NoObjectFileName", [](ProTest &) { setName(gPro.objectFileName, ""); },
                 [](ProTest &) { return std::vector<std::string>{"No Object file name given!"}; }},
        StopCase{"BlankObjectFileName", [](ProTest &) { setName(gPro.objectFileName, " \t "); },
                 [](ProTest &) { return std::vector<std::string>{"No Object file name given!"}; }},
        StopCase{"ObjectFileNameWithALineBreak", [](ProTest &) { setName(gPro.objectFileName, "rock\nShowObject 0 0"); },
                 [](ProTest &) { return std::vector<std::string>{"Invalid Object file name!"}; }},
        StopCase{"ObjectFileNameWithACarriageReturn", [](ProTest &) { setName(gPro.objectFileName, "rock.lwo\r"); },
                 [](ProTest &) { return std::vector<std::string>{"Invalid Object file name!"}; }},
        StopCase{"BlankMorphObjectName", [](ProTest &) { setName(gPro.morphObjectFileName, "  "); },
                 [](ProTest &) { return std::vector<std::string>{"Invalid Morph object file name!"}; }},
        StopCase{"MorphObjectNameWithALineBreak", [](ProTest &) { setName(gPro.morphObjectFileName, "m\n.lwo"); },
                 [](ProTest &) { return std::vector<std::string>{"Invalid Morph object file name!"}; }}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

TEST_F(ProductionTest, AFailedProductionLeavesThePreviousSceneAlone) {
    useProject(line(2));
    produce();
    std::string before = qt::readFile(path("scene.lws"));
    setInt(SLOT_END_FRAME, 0);
    // Calls produceScene() directly, because produce() expects success.
    EXPECT_EQ(produceScene(), PRO_REFUSED);
    EXPECT_EQ(qt::readFile(path("scene.lws")), before);
}

// The writer's last guard: a number the scene would hold that is not finite (finite settings can
// still overflow, as a ramp between -1e308 and 1e308 does, and a corrupted record may hold a NaN)
// stops production with one line; the previous scene stays byte for byte and no temporary file is
// left beside it.
TEST_F(ProductionTest, AValueThatIsNotFiniteStopsProductionAndKeepsThePreviousScene) {
    // arrange is a bare function pointer, so the lambdas below cannot capture anything; they work
    // on the global state alone.
    struct Case {
        const char *what;
        void (*arrange)();
    };
    const Case cases[] = {
        {"a scaling ramp between -1e308 and 1e308",
         [] {
             setInt(SLOT_DISTRIBUTION, DISTRIBUTION_VARIATION);
             // Both ends are finite, but 1e308 - (-1e308) = 2e308 is above DBL_MAX, about 1.8e308,
             // so the difference overflows to infinity.
             setVec(SLOT_START_SCALING, -1e308, 1, 1);
             setVec(SLOT_END_SCALING, 1e308, 1, 1);
         }},
        {"an orientation ramp from -DBL_MAX to DBL_MAX on the last axis",
         [] {
             setInt(SLOT_DISTRIBUTION, DISTRIBUTION_VARIATION);
             setVec(SLOT_START_ORIENT, 0, 0, -DBL_MAX);
             setVec(SLOT_END_ORIENT, 0, 0, DBL_MAX);
         }},
        {"a velocity record holding a NaN",
         [] { setVec(SLOT_END_VELOCITY, 0, std::numeric_limits<double>::quiet_NaN(), 0); }},
        {"an infinite coordinate of the last copy",
         [] { setSets({{0, 0, 0}, {1, 0, 0}, {2, std::numeric_limits<double>::infinity(), 0}}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already called SetUp() once and will call TearDown() once at the end,
        // so this order keeps the two paired.
        TearDown();  // a fresh state and folder for each case
        SetUp();
        useProject(line(3));
        produce();
        const std::string before = qt::readFile(path("scene.lws"));
        // Taken after the good production, so that only the lines of the failing one count: the
        // announcement at index messages and the error right after it.
        size_t messages = infos().size();
        c.arrange();
        EXPECT_EQ(produceScene(), PRO_OUT_OF_RANGE);
        auto after = infos();
        ASSERT_EQ(after.size(), messages + 2);
        EXPECT_EQ(after[messages + 1], "Scene values out of range!");
        EXPECT_EQ(qt::readFile(path("scene.lws")), before);
        // The listing has to hold the scene and nothing else, so a temporary file of any name
        // would show. Directory order is unspecified, which does not matter with one expected
        // entry.
        std::vector<std::string> left;
        for (auto &e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename());
        EXPECT_EQ(left, (std::vector<std::string>{"scene.lws"}));
    }
}

// The largest finite values are written in full: %f of DBL_MAX has 309 digits.
TEST_F(ProductionTest, TheLargestFiniteValuesAreWrittenInFull) {
    // The third coordinate is the smallest positive double. It is finite, so it must not stop the
    // production, although %f writes it as 0.000000.
    useProject({{-DBL_MAX, DBL_MAX, 4.9e-324}});
    setInt(SLOT_PLACEMENT, PLACEMENT_SCATTERED);
    setVec(SLOT_END_SCALING, DBL_MAX, -DBL_MAX, 0);
    auto blocks = produce();
    ASSERT_EQ(copies.size(), 1u);
    // Exact equality holds because %f writes all the digits of so large a whole number, and
    // reading them gives the same double.
    EXPECT_EQ(copies[0].keys.back().p[0], -DBL_MAX);
    EXPECT_EQ(copies[0].keys.back().s[1], -DBL_MAX);
    // The text needs 316 + 1 + 317 + 1 + 9 = 644 characters and the final zero: 309 digits and
    // ".000000" for each large value, and a minus sign for the second.
    char expected[800];
    snprintf(expected, sizeof expected, "%f %f 0.000000 ", DBL_MAX, -DBL_MAX);
    // Positive first and negative second is the order of the scaling vector; the line of the
    // position starts with a minus and cannot match.
    EXPECT_NE(qt::readFile(path("scene.lws")).find(std::string("\r\n") + expected), std::string::npos);
}

}  // namespace
}  // namespace pt
