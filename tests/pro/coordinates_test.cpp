// randomBetween and sortCoordinateSets: the values each seed produces and the order of equal
// coordinates, which decide every random scene and the order the copies are written in.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pro/coordinates.h"
#include "pro/state.h"

namespace {

using qpro::gPro;
using qpro::randomBetween;

class RandomBetweenTest : public ::testing::Test {
protected:
    void SetUp() override { qpro::resetProState(); }
    void TearDown() override { qpro::resetProState(); }
};

// From the module's initial state 1 the generator draws 41 then 18467: the first draw gives the
// integer part (41 mod width - |a|), the second the fraction 18467/32767.
struct DrawCase {
    double a, b, expected;
};
class RandomBetweenDraws : public RandomBetweenTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(RandomBetweenDraws, FirstDrawIsIntegerPartSecondIsFraction) {
    const DrawCase &c = GetParam();
    EXPECT_EQ(randomBetween(c.a, c.b), c.expected);
    EXPECT_NE(gPro.random.state, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RandomBetweenDraws,
    ::testing::Values(
        DrawCase{10, 60, 31.56358531449324},        // -10 .. 60, not 10 .. 60
        DrawCase{-60, -10, -18.43641468550676},     // -60 .. 10
        DrawCase{60, 10, -18.43641468550676},       // -60 .. 10
        DrawCase{-1, 1, 0.5635853144932401},        // whole units: -1 and 1 are not inside
        DrawCase{-0.5, 3, 2.56358531449324},        // whole units: ia = 0, ib = 3
        DrawCase{-0.5, 0.5, -0.4958436414685507},   // scale 10000
        DrawCase{-16384, 16384, -16342.436414685506},  // width 32 768: still one draw wide
        // Wider ranges: (41 x 32768 + 18467) x width / 2^30 - |a|, so the whole range is reached.
        DrawCase{-16384, 16385, -16342.435163465329},
        DrawCase{-50000, 50000, -49873.15805628896},
        DrawCase{0, 40000, 50.73677748441696},
        // Bounds beyond the 32-bit range are clamped and the width computed without overflow.
        DrawCase{-3e9, 3e9, -2142035828.0012684},
        DrawCase{-2147483648.0, 2147483647.0, -2142035828.0012684}));

// The form that takes a generator draws from it alone: from state 1 (draws 41, 18467, 6334,
// 26500) it gives what the state's generator would, and the state's stays where it was.
TEST_F(RandomBetweenTest, DrawsFromTheGeneratorItIsGiven) {
    gPro.random.state = 7;
    HostRandom own = {1};
    EXPECT_EQ(randomBetween(10, 60, &own), 31.56358531449324);
    EXPECT_EQ(randomBetween(-50000, 50000, &own), -30667.69801080227);  // draws 6334, 26500
    EXPECT_EQ(gPro.random.state, 7u);
    HostRandom again = {1};
    for (int i = 0; i < 4; ++i) hostRandomNext(&again);
    EXPECT_EQ(own.state, again.state) << "two draws a call";
}

TEST_F(RandomBetweenTest, EqualTruncatedEndsReturnFirstArgumentWithoutDrawing) {
    EXPECT_EQ(randomBetween(0.25, 0.25), 0.25);
    EXPECT_EQ(randomBetween(0.25, 0.25004), 0.25);  // equal at scale 10000
    EXPECT_EQ(randomBetween(2.3, 2.9), 2.3);        // both truncate to 2
    EXPECT_EQ(randomBetween(-0.00001, 0.00001), -0.00001);
    EXPECT_EQ(gPro.random.state, 1u);
}

// A range wider than one draw is reached end to end: a "Random" box from -50 000 to 50 000 once
// put every value between -49 971 and -17 314.
TEST_F(RandomBetweenTest, WideRangesAreReachedEndToEnd) {
    double low = 1e9, high = -1e9;
    for (int i = 0; i < 900; ++i) {
        double v = randomBetween(-50000, 50000);
        ASSERT_GE(v, -50000.0);
        ASSERT_LT(v, 50000.0);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_LT(low, -49000.0);
    EXPECT_GT(high, 49000.0);
}

TEST_F(RandomBetweenTest, ValuesStayWithinMagnitudesOfTheBounds) {
    for (int i = 0; i < 2000; ++i) {
        double v = randomBetween(10, 60);
        ASSERT_GE(v, -10.0);
        ASSERT_LE(v, 60.0);
        double w = randomBetween(-0.5, 0.5);
        ASSERT_GE(w, -0.5);
        ASSERT_LE(w, 0.5);
    }
}

std::vector<CoordinateSet> tagged(const std::vector<double> &keys, int axis) {
    std::vector<CoordinateSet> sets;
    for (size_t i = 0; i < keys.size(); ++i) {
        CoordinateSet s = {(double)i, (double)i * 10, (double)i * 100};
        (axis == 0 ? s.x : axis == 1 ? s.y : s.z) = keys[i];
        sets.push_back(s);
    }
    return sets;
}

TEST(SortCoordinateSets, SortsByTheChosenAxisMovingWholeRecords) {
    std::vector<CoordinateSet> sets = {{7, 3, 8}, {5, 1, 6}, {9, 2, 4}};
    qpro::sortCoordinateSets(sets.data(), 3, 1);
    ASSERT_EQ(sets[0].y, 1);
    EXPECT_EQ(sets[0].x, 5);
    EXPECT_EQ(sets[0].z, 6);
    EXPECT_EQ(sets[1].y, 2);
    EXPECT_EQ(sets[1].x, 9);
    EXPECT_EQ(sets[2].y, 3);
    EXPECT_EQ(sets[2].z, 8);
}

TEST(SortCoordinateSets, ShortListsAreLeftAlone) {
    std::vector<CoordinateSet> one = {{3, 2, 1}};
    qpro::sortCoordinateSets(one.data(), 1, 0);
    EXPECT_EQ(one[0].x, 3);
    qpro::sortCoordinateSets(nullptr, 0, 0);
}

// The gap passes carry one of two equal elements past the other: the exact passes decide the
// order, which a stable sort would not reproduce.
TEST(SortCoordinateSets, EqualCoordinatesFollowTheGapPasses) {
    std::vector<CoordinateSet> four = tagged({1, 1, 0, 2}, 2);
    qpro::sortCoordinateSets(four.data(), 4, 2);
    std::vector<double> order;
    for (auto &s : four) order.push_back(s.x);
    EXPECT_EQ(order, (std::vector<double>{2, 1, 0, 3}));

    std::vector<CoordinateSet> ten = tagged({0, 2, 2, 0, 1, 2, 1, 2, 2, 0}, 0);
    qpro::sortCoordinateSets(ten.data(), 10, 0);
    std::vector<double> tens;
    for (auto &s : ten) tens.push_back(s.y / 10);
    EXPECT_EQ(tens, (std::vector<double>{0, 3, 9, 6, 4, 2, 1, 5, 8, 7}));
}

TEST(TruncateToInt32, ClampsInsteadOfOverflowing) {
    EXPECT_EQ(qpro::truncateToInt32(-2.7), -2);
    EXPECT_EQ(qpro::truncateToInt32(2.7), 2);
    EXPECT_EQ(qpro::truncateToInt32(1e12), INT32_MAX);
    EXPECT_EQ(qpro::truncateToInt32(-1e12), INT32_MIN);
    EXPECT_EQ(qpro::truncateToInt32(0.0 / 0.0), 0);
}

}  // namespace
