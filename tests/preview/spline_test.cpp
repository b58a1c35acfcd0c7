// Kochanek-Bartels channels against values worked out by hand: Catmull-Rom at zero tension,
// continuity and bias; each parameter on its own; unevenly spaced keys; linear segments; the
// value held outside the keys.
#include <gtest/gtest.h>

#include <vector>

#include "headless/preview/spline.h"

namespace {

using qp::ChannelKey;

double at(const std::vector<ChannelKey> &keys, double frame) {
    return qp::evaluateChannel(keys.data(), keys.size(), frame);
}

ChannelKey key(double frame, double value, double t = 0, double c = 0, double b = 0, int linear = 0) {
    return {frame, value, t, c, b, linear};
}

TEST(Spline, ZeroTensionContinuityAndBiasIsCatmullRom) {
    const std::vector<ChannelKey> keys = {key(0, 0), key(10, 10), key(20, 30), key(30, 20)};
    struct Case {
        double frame, value;
    };
    // Inner segment: the Catmull-Rom midpoint (P0 + 9 P1 + 9 P2 - P3) / 16 = 21.25.  The end
    // segments take the chord as the end key's tangent.
    const Case cases[] = {{0, 0},       {5, 4.375},  {10, 10}, {15, 21.25},
                          {20, 30},     {25, 26.875}, {30, 20}, {12.5, 15}};
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(at(keys, c.frame), c.value) << c.frame;
}

TEST(Spline, TwoKeysGiveAStraightLine) {
    const std::vector<ChannelKey> keys = {key(0, 2), key(8, 10)};
    EXPECT_DOUBLE_EQ(at(keys, 2), 4);
    EXPECT_DOUBLE_EQ(at(keys, 4), 6);
    EXPECT_DOUBLE_EQ(at(keys, 7), 9);
}

TEST(Spline, EachParameterShapesTheCurve) {
    // Keys 0, 10, 0 at frames 0, 10, 20; the middle key's parameters vary.
    struct Case {
        const char *what;
        double t, c, b;
        double at5, at15;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 6.25, 6.25},       // a flat tangent at the top
        {"tension 1", 1, 0, 0, 6.25, 6.25},   // tangent 0 there as well
        {"tension -1", -1, 0, 0, 6.25, 6.25}, // the two differences cancel at any tension
        {"bias 1", 0, 0, 1, 5, 7.5},          // the tangent follows the incoming difference
        {"bias -1", 0, 0, -1, 7.5, 5},        // ... the outgoing one
        {"continuity 1", 0, 1, 0, 7.5, 7.5},  // a sharp peak: in 10, out -10
        {"continuity -1", 0, -1, 0, 5, 5},    // in -10, out 10
    };
    for (const Case &c : cases) {
        const std::vector<ChannelKey> keys = {key(0, 0), key(10, 10, c.t, c.c, c.b), key(20, 0)};
        EXPECT_DOUBLE_EQ(at(keys, 5), c.at5) << c.what;
        EXPECT_DOUBLE_EQ(at(keys, 15), c.at15) << c.what;
        EXPECT_DOUBLE_EQ(at(keys, 10), 10) << c.what;
    }
    // Tension 1 on a rising middle key: no tangent, an ease in and out.
    const std::vector<ChannelKey> rising = {key(0, 0, 1), key(10, 10, 1), key(20, 20, 1)};
    EXPECT_DOUBLE_EQ(at(rising, 2.5), 1.5625);
    EXPECT_DOUBLE_EQ(at(rising, 15), 15);
}

TEST(Spline, UnevenlySpacedKeysScaleTheTangents) {
    // Keys on a straight line in time and value, spaced 10 and 30 frames: the middle key's
    // tangent (20) is scaled by 2 x 10 / 40 into the first segment and by 2 x 30 / 40 into
    // the second, which makes both tangents equal their segments' chords: a straight line.
    // Unscaled tangents would give 3.75 and 23.75.
    const std::vector<ChannelKey> keys = {key(0, 0), key(10, 10), key(40, 40)};
    EXPECT_DOUBLE_EQ(at(keys, 5), 5);
    EXPECT_DOUBLE_EQ(at(keys, 25), 25);
    EXPECT_DOUBLE_EQ(at(keys, 32.5), 32.5);
}

TEST(Spline, ALinearKeyMakesTheSegmentAfterItStraight) {
    // The same keys three ways: no linear key, the first linear, the middle one linear.
    struct Case {
        int linearKey;
        double at5, at15;
    };
    const Case cases[] = {{-1, 4.375, 19.375}, {0, 5, 19.375}, {1, 4.375, 20}};
    for (const Case &c : cases) {
        std::vector<ChannelKey> keys = {key(0, 0), key(10, 10), key(20, 30)};
        if (c.linearKey >= 0) keys[c.linearKey].linear = 1;
        EXPECT_DOUBLE_EQ(at(keys, 5), c.at5) << c.linearKey;
        EXPECT_DOUBLE_EQ(at(keys, 15), c.at15) << c.linearKey;
    }
}

TEST(Spline, TheValueHoldsBeforeTheFirstKeyAndAfterTheLast) {
    const std::vector<ChannelKey> keys = {key(10, 5), key(20, 7), key(30, -1)};
    EXPECT_DOUBLE_EQ(at(keys, -100), 5);
    EXPECT_DOUBLE_EQ(at(keys, 9.999), 5);
    EXPECT_DOUBLE_EQ(at(keys, 30.5), -1);
    EXPECT_DOUBLE_EQ(at(keys, 1e9), -1);
    EXPECT_DOUBLE_EQ(at({key(4, 3)}, 0), 3);
    EXPECT_DOUBLE_EQ(at({key(4, 3)}, 9), 3);
    EXPECT_DOUBLE_EQ(at({}, 9), 0);
}

TEST(Spline, KeysAtTheSameFrameJumpToTheLast) {
    // Two keys at frame 10: the value jumps there; each side is a segment of its own.
    const std::vector<ChannelKey> keys = {key(0, 0), key(10, 10), key(10, 20), key(20, 30)};
    EXPECT_DOUBLE_EQ(at(keys, 5), 5);
    EXPECT_DOUBLE_EQ(at(keys, 10), 20);
    EXPECT_DOUBLE_EQ(at(keys, 15), 25);
}

}  // namespace
