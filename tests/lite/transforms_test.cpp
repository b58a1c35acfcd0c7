// Transform values and the transform commands of one copy.
#include "lite/transforms.h"

#include "lite/records.h"
#include "tests/lite/lite_fixture.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

// Each test starts connected, after LiteTest's own set-up has run. The bodies then fill in the
// slots they need, call transformValue or applyCopyTransforms, and read the outcome from
// host.commandLog and from the state of gLite.random.
class Transforms : public LiteTest {
protected:
    void SetUp() override {
        LiteTest::SetUp();
        connect();
    }
    RequestValue location(double x, double y, double z) { return tvVector(x, y, z); }
};

// d1 and d2 are the coordinates at which the value reaches its minimum and its maximum, and d1 may
// be the larger one. For {10, 0, 0, 2.5, 0.75} the fraction is (2.5 - 10) / (0 - 10) = 0.75.
struct RampCase {
    double d1, d2, variation, y;
    double expected;  // as a fraction between minimum and maximum
};

class DistanceRamp : public Transforms, public ::testing::WithParamInterface<RampCase> {};

// Float minimum 10 and maximum 20, ramped along Y.
TEST_P(DistanceRamp, ValueFollowsTheCoordinate) {
    const RampCase &c = GetParam();
    RequestValue lo = tvFloat(10), hi = tvFloat(20), at = location(0, c.y, 0);
    // The first setting picks where the value comes from: 2 follows Y here, 3 follows Z in the
    // variation test, and 0 draws at random between the two limits.
    DistanceSettings d{2, c.d1, c.d2, c.variation};
    uint32_t before = gLite.random.state;
    RequestValue v = transformValue(&lo, &hi, &at, d, &gLite.random);
    EXPECT_EQ(v.type, QDL_TYPE_FLOAT);
    EXPECT_EQ(v.vec[0], 10 + (20 - 10) * c.expected);
    // The draw is made even where the variation is 0, so switching a variation on or off does not
    // shift the random numbers that later values receive.
    EXPECT_EQ(gLite.random.state, stateAfter(before, 1)) << "one draw even with no variation";
}

// The cases cover a rising ramp, a falling one and a step. Coordinates beyond the ends are
// clamped: 12 on the ramp from 10 to 0 would give -0.2 and yields 0. With both ends at 5 the value
// jumps just above 5, while 5 itself still gives the minimum.
INSTANTIATE_TEST_SUITE_P(Examples, DistanceRamp,
                         ::testing::Values(RampCase{0, 10, 0, 5, 0.5}, RampCase{0, 10, 0, -3, 0},
                                           RampCase{0, 10, 0, 12, 1}, RampCase{10, 0, 0, 12, 0},
                                           RampCase{10, 0, 0, -3, 1}, RampCase{10, 0, 0, 2.5, 0.75},
                                           RampCase{5, 5, 0, 5, 0}, RampCase{5, 5, 0, 5.001, 1},
                                           RampCase{5, 5, 0, 4.999, 0}));

// From state 3 the draw is 48 (u = 0.0014648884548478652): the coordinate 5 is shifted by
// (u - 0.5) x 10 x 40 % to 3.005859553819391, 0.3005859553819391 of the way from 0 to 10.
TEST_F(Transforms, VariationShiftsTheSamplingCoordinate) {
    RequestValue lo = tvFloat(0), hi = tvFloat(1), at = location(0, 0, 5);
    gLite.random.state = 3;
    // With limits 0 and 1 the value equals the ramp fraction, so the shifted coordinate can be
    // read off directly as a tenth of it.
    RequestValue v = transformValue(&lo, &hi, &at, DistanceSettings{3, 0, 10, 40}, &gLite.random);
    EXPECT_EQ(v.vec[0], 0.3005859553819391);
}

// From state 42 the draws are 175, 4000 and 17878.
TEST_F(Transforms, RandomVectorDrawsXThenYThenZ) {
    // Each component has its own range, so draws handed out in another order would give visibly
    // different numbers. A draw is divided by 32767: 175 gives 0.00534 for X, 4000 gives 10 + 10 x
    // 0.12207 for Y, and 17878 gives 100 + 100 x 0.54534 for Z.
    RequestValue lo = tvVector(0, 10, 100), hi = tvVector(1, 20, 200), at = location(0, 0, 0);
    gLite.random.state = 42;
    RequestValue v = transformValue(&lo, &hi, &at, DistanceSettings{0, 0, 0, 0}, &gLite.random);
    EXPECT_EQ(v.type, QDL_TYPE_VECTOR);
    EXPECT_EQ(v.vec[0], 0.005340739158299509);
    EXPECT_EQ(v.vec[1], 10.122074037903989);
    EXPECT_EQ(v.vec[2], 154.5335245826594);
    EXPECT_EQ(gLite.random.state, stateAfter(42, 3));
}

// The values draw from the generator they are given and from no other: a generator of the
// caller's own gives the draws of the state's from the same state, and the state's is untouched.
TEST_F(Transforms, ValuesDrawFromTheGeneratorTheyAreGiven) {
    RequestValue lo = tvVector(0, 10, 100), hi = tvVector(1, 20, 200), at = location(0, 0, 5);
    // The shared generator gets a state that differs from both states used for `own`, so a draw
    // taken from the wrong one shows up in the values as well as in the final check for 7.
    gLite.random.state = 7;
    HostRandom own = {42};
    RequestValue v = transformValue(&lo, &hi, &at, DistanceSettings{0, 0, 0, 0}, &own);
    EXPECT_EQ(v.vec[0], 0.005340739158299509);
    EXPECT_EQ(v.vec[1], 10.122074037903989);
    EXPECT_EQ(v.vec[2], 154.5335245826594);
    EXPECT_EQ(own.state, stateAfter(42, 3));
    own.state = 3;
    // rampPosition returns the fraction itself, without limits to apply it to. The result matches
    // the variation test above because state, settings and the Z coordinate of 5 are the same.
    EXPECT_EQ(rampPosition(&at, DistanceSettings{3, 0, 10, 40}, &own), 0.3005859553819391);
    EXPECT_EQ(own.state, stateAfter(3, 1));
    EXPECT_EQ(gLite.random.state, 7u);
}

// A zeroed record does not carry the float type, and the value then takes the vector path: three
// draws and a vector result, even though neither limit was filled in.
TEST_F(Transforms, NeverFilledMinimumGivesAVector) {
    RequestValue lo = {}, hi = {}, at = location(0, 0, 0);
    uint32_t before = gLite.random.state;
    RequestValue v = transformValue(&lo, &hi, &at, DistanceSettings{0, 0, 0, 0}, &gLite.random);
    EXPECT_EQ(v.type, QDL_TYPE_VECTOR);
    EXPECT_EQ(gLite.random.state, stateAfter(before, 3));
}

TEST_F(Transforms, NothingEnabledRunsNothingAndDrawsNothing) {
    RequestValue at = location(1, 2, 3);
    uint32_t before = gLite.random.state;
    applyCopyTransforms(&host.commands, &at);
    EXPECT_TRUE(host.commandLog.empty());
    EXPECT_EQ(gLite.random.state, before);
}

// Enables all the transforms at once and checks the order of the commands, their arguments and the
// number of draws. TAPER, TWIST and BEND each need their FIXEDFLEX directly before them, since it
// sets the falloff they use.
TEST_F(Transforms, EveryTransformInItsOrderWithItsArguments) {
    for (int slot : {SLOT_TAPER, SLOT_TWIST, SLOT_BEND, SLOT_SCALE, SLOT_ROTATE, SLOT_OFFSET,
                     SLOT_JITTER, SLOT_TRIPLE})
        setIndex(slot, 1);
    setIndex(SLOT_TAPER_AXIS, 2);
    setFloat(SLOT_TAPER_START, -1);
    setFloat(SLOT_TAPER_END, 1);
    setVector(SLOT_TAPER_CENTER, 7, 8, 9);
    setIndex(SLOT_TWIST_AXIS, 0);
    // Equal limits pin the result whatever is drawn: 30 + (30 - 30) x u is 30. The arguments can
    // then be compared exactly while the draws are still consumed and counted.
    setFloat(SLOT_TWIST_MIN, 30);
    setFloat(SLOT_TWIST_MAX, 30);
    setIndex(SLOT_BEND_AXIS, 1);
    setFloat(SLOT_BEND_MIN, 5);
    setFloat(SLOT_BEND_MAX, 5);
    setFloat(SLOT_BEND_DIRECTION, 45);
    setVector(SLOT_ROTATE_MIN, 1, 2, 3);
    setVector(SLOT_ROTATE_MAX, 1, 2, 3);
    setIndex(SLOT_JITTER_TYPE, 3);
    RequestValue at = location(1, 2, 3);
    uint32_t before = gLite.random.state;
    applyCopyTransforms(&host.commands, &at);
    EXPECT_EQ(host.commandNames(),
              (Strings{"FIXEDFLEX", "TAPER", "FIXEDFLEX", "TWIST", "FIXEDFLEX", "BEND", "SCALE",
                       "ROTATE", "ROTATE", "ROTATE", "MOVE", "JITTER", "TRIPLE"}));
    // taper 3, twist 1, bend 1, scale 3, rotate 3, offset 3, jitter 3
    EXPECT_EQ(gLite.random.state, stateAfter(before, 17));
    for (const auto &c : host.commandLog) EXPECT_EQ(c.mode, 1) << c.name;

    // The log keeps texts and args under the same index, so texts[0] is the string of args[0], and
    // the numbers of FIXEDFLEX follow at args[1] and args[2].
    const auto &flex = host.commandLog[0];
    EXPECT_EQ(flex.texts[0], "Z");
    EXPECT_EQ(flex.args[1].type, QDL_TYPE_FLOAT);
    EXPECT_EQ(flex.args[1].vec[0], -1);
    EXPECT_EQ(flex.args[2].vec[0], 1);
    EXPECT_EQ(host.commandLog[1].args[1].vec[2], 9.0) << "taper centre";
    EXPECT_EQ(host.commandLog[2].texts[0], "X");
    EXPECT_EQ(host.commandLog[3].args[0].vec[0], 30.0);
    EXPECT_EQ(host.commandLog[3].texts[1], "X") << "TWIST turns about the twist axis";
    EXPECT_EQ(host.commandLog[4].texts[0], "Y");
    EXPECT_EQ(host.commandLog[5].args[1].vec[0], 45.0);
    // The scale centre slot is not set in this test, yet the argument must still have the vector
    // type, because SCALE expects a vector in that place.
    EXPECT_EQ(host.commandLog[6].args[1].type, QDL_TYPE_VECTOR) << "centre of a never-filled slot";
    // The rotation vector is split into one ROTATE per axis, X first and Z last. Entries 7, 8 and
    // 9 of the log therefore carry the angles 1, 2 and 3.
    for (int k = 0; k < 3; ++k) {
        const auto &rot = host.commandLog[7 + k];
        EXPECT_EQ(rot.args[0].vec[0], 1.0 + k);
        EXPECT_EQ(rot.texts[1], std::string(1, "XYZ"[k]));
        EXPECT_EQ(rot.args[2].type, QDL_TYPE_VECTOR);
    }
    EXPECT_EQ(host.commandLog[10].args.size(), 1u);
    EXPECT_EQ(host.commandLog[11].texts[1], "RADIAL");
    EXPECT_TRUE(host.commandLog[12].args.empty());
    // String arguments carry a length field of 0.
    EXPECT_EQ(tvTextLength(&host.commandLog[3].args[1]), 0);
}

// From state 11 the factor is 0.10135502182073428, passed as the float 0.10135502368211746.
TEST_F(Transforms, UniformScalingDrawsOnceAndRoundsToSinglePrecision) {
    setIndex(SLOT_SCALE, 1);
    setIndex(SLOT_SCALE_UNIFORM, 1);
    // The wide Y and Z limits show that uniform scaling takes the X range alone: 0.1 + 0.6 x 74 /
    // 32767 is 0.101355, and that one factor fills all three components.
    setVector(SLOT_SCALE_MIN, 0.1, 50, 60);
    setVector(SLOT_SCALE_MAX, 0.7, -50, -60);
    gLite.random.state = 11;
    RequestValue at = location(0, 0, 0);
    applyCopyTransforms(&host.commands, &at);
    const auto &scale = host.commandLog.at(0);
    ASSERT_EQ(scale.name, "SCALE");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(scale.args[0].vec[k], 0.10135502368211746) << k;
    EXPECT_EQ(gLite.random.state, stateAfter(11, 1));
}

// A 100 % variation over 0 to 10 from state 8 shifts x = 5 to 0.019531846064638537.
TEST_F(Transforms, ScalingVariationComesFromSlot83) {
    setIndex(SLOT_SCALE, 1);
    setVector(SLOT_SCALE_MIN, 0, 0, 0);
    setVector(SLOT_SCALE_MAX, 1, 1, 1);
    // Index 1 makes the scale follow the X coordinate, so the copy's x = 5 lies halfway between
    // the distances 0 and 10 before any variation.
    setIndex(SLOT_SCALE_VARY, 1);
    setFloat(SLOT_SCALE_DIST_MIN, 0);
    setFloat(SLOT_SCALE_DIST_MAX, 10);
    setFloat(83, 100);
    setIndex(SLOT_ROTATE, 0);
    gLite.random.state = 8;
    RequestValue at = location(5, 0, 0);
    applyCopyTransforms(&host.commands, &at);
    EXPECT_EQ(host.commandLog[0].args[0].vec[0], 0.0019531846064638537);
    setFloat(83, 0);
    // Going back to state 8 leaves the variation as the one difference between the two runs. The
    // log is not cleared in between, so the second SCALE is entry 1.
    gLite.random.state = 8;
    applyCopyTransforms(&host.commands, &at);
    EXPECT_EQ(host.commandLog[1].args[0].vec[0], 0.5) << "without the variation: the midpoint";
}

struct TwistAxisCase {
    int axis;
    const char *letter;
};

class TwistAxes : public Transforms, public ::testing::WithParamInterface<TwistAxisCase> {};

// FIXEDFLEX and TWIST get the same letter; an index outside the list reads as X.
TEST_P(TwistAxes, TwistTurnsAboutTheAxisOfItsFalloff) {
    setIndex(SLOT_TWIST, 1);
    setIndex(SLOT_TWIST_AXIS, GetParam().axis);
    RequestValue at = location(0, 0, 0);
    applyCopyTransforms(&host.commands, &at);
    // The names are asserted first because the lines below index into the log and would read past
    // its end if a command were absent.
    ASSERT_EQ(host.commandNames(), (Strings{"FIXEDFLEX", "TWIST"}));
    EXPECT_EQ(host.commandLog[0].texts[0], GetParam().letter);
    EXPECT_EQ(host.commandLog[1].texts[1], GetParam().letter);
}

INSTANTIATE_TEST_SUITE_P(Axes, TwistAxes,
                         ::testing::Values(TwistAxisCase{0, "X"}, TwistAxisCase{1, "Y"},
                                           TwistAxisCase{2, "Z"}, TwistAxisCase{7, "X"}));

// The jitter centre moves with the copy's offset, component by component; without the offset
// it is "Jitter Center:" as given.
TEST_F(Transforms, JitterCentreFollowsTheOffset) {
    setIndex(SLOT_JITTER, 1);
    setVector(SLOT_JITTER_CENTER, 1, 2, 3);
    // Equal limits fix the offset at (0.5, 100, -7). These slots are filled before the offset is
    // enabled, so the first run also shows that they have no effect while it is off.
    setVector(SLOT_OFFSET_MIN, 0.5, 100, -7);
    setVector(SLOT_OFFSET_MAX, 0.5, 100, -7);
    RequestValue at = location(0, 0, 0);
    applyCopyTransforms(&host.commands, &at);
    ASSERT_EQ(host.commandNames(), (Strings{"JITTER"}));
    EXPECT_EQ(host.commandLog[0].args[2].vec[0], 1.0);
    EXPECT_EQ(host.commandLog[0].args[2].vec[1], 2.0);
    EXPECT_EQ(host.commandLog[0].args[2].vec[2], 3.0);

    setIndex(SLOT_OFFSET, 1);
    uint32_t before = gLite.random.state;
    applyCopyTransforms(&host.commands, &at);
    ASSERT_EQ(host.commandNames(), (Strings{"JITTER", "MOVE", "JITTER"}));
    // Entry 2 is the JITTER of the second run, and its centre is the sum per component: 1 + 0.5, 2
    // + 100 and 3 - 7. It has to use the offset already drawn for MOVE, since a fresh draw could
    // give another offset when the limits differ.
    EXPECT_EQ(host.commandLog[2].args[2].vec[0], 1.5);
    EXPECT_EQ(host.commandLog[2].args[2].vec[1], 102.0);
    EXPECT_EQ(host.commandLog[2].args[2].vec[2], -4.0);
    EXPECT_EQ(gLite.random.state, stateAfter(before, 6)) << "offset 3, jitter 3: no extra draw";
}

TEST_F(Transforms, FailingTransformCommandsDoNotStopTheCopy) {
    setIndex(SLOT_ROTATE, 1);
    // The host answers 9 to each ROTATE. The remaining axes are still sent, and no message is
    // shown for the failures.
    host.failCommand["ROTATE"] = 9;
    RequestValue at = location(0, 0, 0);
    applyCopyTransforms(&host.commands, &at);
    EXPECT_EQ(host.commandNames(), (Strings{"ROTATE", "ROTATE", "ROTATE"}));
    EXPECT_TRUE(host.messageLog.empty());
}

// The components of a normal and the turns that belong to it. The turn by angleZ about Z is
// applied first and the one by angleX about X second.
struct AngleCase {
    double nx, ny, nz;
    double angleX, angleZ;  // degrees
};

class AlignmentAngles : public ::testing::TestWithParam<AngleCase> {};

// The degrees constant lies a little below 180 / pi, so a right angle comes out as
// 89.99999999111323.  Normals in the YZ plane keep the angles every earlier run logged (the
// first angle of (0, -1, 0) just below 360); the others take +Y onto the normal.
TEST_P(AlignmentAngles, DegreesAboutXAndZ) {
    const AngleCase &c = GetParam();
    double ax, az;
    alignmentAngles(c.nx, c.ny, c.nz, &ax, &az);
    EXPECT_NEAR(ax, c.angleX, 1e-12);
    EXPECT_NEAR(az, c.angleZ, 1e-12);
}

// The square root of one half, which gives the last example below unit length.
const double kHalf = 0.7071067811865476;

// For (0.48, 0.6, 0.64) the Z angle is asin 0.48 = 28.685 degrees, and the X angle is the negative
// of atan(0.64 / 0.6) = 46.848. Reversing x and y takes the Z angle to 28.685 - 180 and flips the
// sign of the X angle.
INSTANTIATE_TEST_SUITE_P(
    Examples, AlignmentAngles,
    ::testing::Values(AngleCase{0, 1, 0, 0, 0}, AngleCase{0, -1, 0, 359.99999996446473, 179.99999998222646},
                      AngleCase{0, 0, 1, -89.99999999111323, 0},
                      AngleCase{0, 0, -1, 89.99999999111323, 0},
                      AngleCase{0, 0, 0, 89.99999999111323, 0},  // a degenerate triangle
                      AngleCase{0, 1.0000000000000002, 0, 0, 0},  // acos stays defined
                      AngleCase{1, 0, 0, 0, 89.99999999111323},
                      AngleCase{-1, 0, 0, 0, -89.99999999111323},
                      AngleCase{0.6, 0.8, 0, 0, 36.86989764220342},
                      AngleCase{-0.6, -0.8, 0, 0, -143.13010234002303},
                      AngleCase{0.48, 0.6, 0.64, -46.84761026136877, 28.68540201128647},
                      AngleCase{-0.48, -0.6, 0.64, 46.84761026136877, -151.31459797093999},
                      AngleCase{0.6, 0, 0.8, -89.99999999111323, 36.86989764220342},
                      AngleCase{-kHalf, 0, -kHalf, 89.99999999111323, -44.999999995556614}));

// Compares with EXPECT_EQ where the table above allows 1e-12, so a rearranged formula that changes
// just the last bit of these angles fails here.
TEST(AlignmentAnglesExact, YzPlaneNormalsKeepTheirAnglesBitForBit) {
    double ax, az;
    alignmentAngles(0, -1, 0, &ax, &az);
    EXPECT_EQ(ax, 359.99999996446473);
    EXPECT_EQ(az, 179.99999998222646);
    alignmentAngles(-0.0, 0.6, 0.8, &ax, &az);
    EXPECT_EQ(ax, -53.130102348909816) << "minus zero counts as zero";
    EXPECT_EQ(az, 0.0);
}

}  // namespace
}  // namespace lite_test
