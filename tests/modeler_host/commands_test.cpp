// The Modeler host's commands on a model: where pasted and transformed geometry lands, the
// rotation convention, the falloff of TAPER/TWIST/BEND, JITTER's bounds and determinism, TRIPLE,
// the operands in both selection modes, hiding, SAVE, setlayer and the result codes.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "headless/modeler/commands.h"
#include "headless/modeler/model.h"
#include "headless/objects/object_io.h"
#include "tests/support/test_support.h"

namespace {

using qm::Model;
using qm::Vec3;

// Expected angles are worked out as degrees * kPi / 180, in that order. The tests that compare bit
// for bit depend on both the value and the order, since another grouping can round differently.
constexpr double kPi = 3.14159265358979323846;

// ---- argument records -----------------------------------------------------------------------

RequestValue fl(double v) { return tvFloat(v); }
RequestValue vec(double x, double y, double z) { return tvVector(x, y, z); }
// The length field defaults to 0, with which the commands here still read axis and type names. The
// SAVE tests pass a real length, because SAVE cuts the path at that length.
RequestValue str(const char *s, int32_t length = 0) { return tvString(s, length); }
RequestValue layers(uint32_t mask) { return tvLayers(mask); }

// Looks the command up by its exact name and returns its result code. An unknown name is recorded
// as a failure but does not stop the test, so tests of unknown commands call qm::executeCommand
// directly. Mode 1 works on the visible selection, or on everything visible when nothing is
// selected.
int run(Model &m, const char *name, std::vector<RequestValue> args = {}, int mode = 1) {
    int code = qm::lookupCommand(name);
    EXPECT_NE(code, 0) << name;
    return qm::executeCommand(m, code, static_cast<int>(args.size()), args.data(), mode);
}

// ---- geometry -------------------------------------------------------------------------------

// A cube of half-size 0.5 about the origin: 8 points, 6 quads facing outwards.
qh::ObjectData cube(const std::string &surface = "Rock") {
    qh::ObjectLayer l;
    // The bits of the index choose the signs: bit 0 for x, bit 1 for y and bit 2 for z. Point 5
    // (binary 101) is (0.5, -0.5, 0.5), and points 4 to 7 form the face at z = 0.5.
    for (int i = 0; i < 8; ++i)
        l.points.push_back({i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5});
    // Faces wound so that the cross product of the first two edges points outwards.
    l.polygons = {{{0, 2, 3, 1}, surface}, {{4, 5, 7, 6}, surface}, {{0, 1, 5, 4}, surface},
                  {{2, 6, 7, 3}, surface}, {{0, 4, 6, 2}, surface}, {{1, 3, 7, 5}, surface}};
    qh::ObjectData d;
    d.layers.push_back(l);
    return d;
}

// Returns a copy in point order with hidden points included, so a result taken before a command
// can be compared index by index with one taken after it.
std::vector<Vec3> positions(const Model &m, int layer) {
    std::vector<Vec3> out;
    const qm::Layer &l = m.layer(layer);
    for (uint32_t i = 0; i < l.pointCount(); ++i) out.push_back(l.position(i));
    return out;
}

std::vector<qm::Polygon> polygonsOf(const qm::Layer &l) {
    std::vector<qm::Polygon> out;
    for (size_t i = 0; i < l.polygonCount(); ++i) out.push_back(l.polygons[i]);
    return out;
}

void expectNear(const Vec3 &a, const Vec3 &b, double tolerance = 1e-12) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

double length(const Vec3 &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Besides giving directions, this serves as a test for parallel vectors, whose product is zero.
// With a unit vector as b, its length is the distance of a from the line along b.
Vec3 crossv(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Ten layers with the cube on the clipboard and nothing pasted yet. Tests that need geometry run
// PASTE themselves or add points directly.
struct Fixture : ::testing::Test {
    Model m{10};
    void SetUp() override { m.setClipboard(cube()); }
};

// ---- paste and the basic transforms ---------------------------------------------------------

using Transforms = Fixture;

TEST_F(Transforms, PastedCubeRotatedScaledAndMovedLandsWhereExpected) {
    ASSERT_EQ(run(m, "PASTE"), 0);
    ASSERT_EQ(run(m, "ROTATE", {fl(90), str("X"), vec(0, 0, 0)}), 0);
    ASSERT_EQ(run(m, "SCALE", {vec(2, 3, 4), vec(0, 0, 0)}), 0);
    ASSERT_EQ(run(m, "MOVE", {vec(10, 20, 30)}), 0);
    auto got = positions(m, 0);
    const auto &src = m.clipboard().points;
    ASSERT_EQ(got.size(), 8u);
    // The order of the commands matters because the scale differs per axis. Point 0, (-0.5, -0.5,
    // -0.5), turns to (-0.5, -0.5, 0.5), scales to (-1, -1.5, 2) and ends at (9, 18.5, 32).
    for (size_t i = 0; i < 8; ++i) {
        // About X by 90: y' = z, z' = -y.
        Vec3 r{src[i][0], src[i][2], -src[i][1]};
        expectNear(got[i], {10 + 2 * r[0], 20 + 3 * r[1], 30 + 4 * r[2]});
    }
    EXPECT_EQ(m.layer(0).polygons.size(), 6u);
    EXPECT_EQ(m.surfaceName(m.layer(0).polygons[0].surface), "Rock");
    EXPECT_TRUE(m.layer(1).empty());  // the template layer is untouched
}

TEST_F(Transforms, PasteAppendsVisibleUnselectedToTheFirstEditedLayer) {
    // Layers 3 and 6 are both edited, and PASTE must pick the lower one instead of pasting into
    // each.
    m.setEditedMask((1u << 3) | (1u << 6));
    run(m, "PASTE");
    run(m, "PASTE");
    EXPECT_EQ(m.layer(3).points.size(), 16u);
    EXPECT_EQ(m.layer(3).polygons.size(), 12u);
    EXPECT_TRUE(m.layer(6).empty());
    // The second copy's polygons refer to the second copy's points.
    EXPECT_EQ(m.layer(3).polygons[6].point(0), 8u);
    for (uint32_t i = 0; i < m.layer(3).pointCount(); ++i) {
        EXPECT_FALSE(m.layer(3).pointHidden(i));
        EXPECT_FALSE(m.layer(3).pointSelected(i));
    }
}

// A point and the place where a quarter turn about the named axis puts it. Two cases per axis fix
// the direction of the turn, and the last case is a point on the axis, which stays put.
struct RotationCase {
    const char *axis;
    Vec3 in;
    Vec3 out;  // after 90 degrees about the origin
};

class RotationConvention : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationConvention, NinetyDegreesTurnsTheAxesTheLeftHandedWay) {
    const RotationCase &c = GetParam();
    Model m(2);
    m.addPoint(0, c.in);
    ASSERT_EQ(run(m, "ROTATE", {fl(90), str(c.axis), vec(0, 0, 0)}), 0);
    expectNear(m.layer(0).position(0), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, RotationConvention,
    ::testing::Values(RotationCase{"X", {0, 1, 0}, {0, 0, -1}}, RotationCase{"X", {0, 0, 1}, {0, 1, 0}},
                      RotationCase{"Y", {1, 0, 0}, {0, 0, 1}}, RotationCase{"Y", {0, 0, 1}, {-1, 0, 0}},
                      RotationCase{"Z", {1, 0, 0}, {0, -1, 0}}, RotationCase{"Z", {0, 1, 0}, {1, 0, 0}},
                      RotationCase{"X", {7, 0, 0}, {7, 0, 0}}));

TEST(RotationConventionExact, MatchesTheMatricesBitForBitAboutACentre) {
    // 30 degrees about Y through (1, 2, 3): z' = z cos + x sin, x' = -z sin + x cos.
    Model m(1);
    Vec3 p{4.25, -1.5, 0.75}, c{1, 2, 3};
    m.addPoint(0, p);
    run(m, "ROTATE", {fl(30), str("Y"), vec(c[0], c[1], c[2])});
    // The expected value repeats the command's arithmetic term by term. A sum written in another
    // order could differ in the last bit and fail the EXPECT_EQ below.
    double t = 30 * kPi / 180, cs = std::cos(t), sn = std::sin(t);
    double qx = p[0] - c[0], qz = p[2] - c[2];
    Vec3 want{c[0] + (-qz * sn + qx * cs), p[1], c[2] + (qz * cs + qx * sn)};
    EXPECT_EQ(m.layer(0).position(0), want);
}

TEST(RotationConventionExact, AlignedCopyStandsAlongNormalsInTheYzPlaneAndOnTheAxes) {
    // A copy's up direction, turned by angleZ about Z and then angleX about X (the angles a
    // plug-in derives from a surface normal), ends along that normal.
    auto align = [](Vec3 n) {
        // For a normal in the YZ plane with y at least 0, this is the angle between +Y and the
        // normal. The sign is reversed for positive z because a positive turn about X takes +Y
        // towards -Z.
        double ax = std::acos(n[1]);
        if (n[1] < 0) ax += 3.14159265359;
        if (n[2] > 0) ax = -ax;
        double az = 0;
        // Skips normals along the Z axis, for which the division below would be 0 / 0. Their Z
        // angle stays 0 and the X turn does all the work.
        if (!(n[0] == 0 && n[1] == 0)) {
            az = std::acos(n[1] / std::sqrt(n[0] * n[0] + n[1] * n[1]));
            if (n[0] < 0) az = -az;
        }
        Model m(1);
        m.addPoint(0, {0, 1, 0});
        // The Z turn has to come first. For (1, 0, 0) it takes +Y onto +X, and the X turn of 90
        // degrees that follows then has no effect, because the point already lies on its axis.
        run(m, "ROTATE", {fl(az * 57.295779507424825), str("Z"), vec(0, 0, 0)});
        run(m, "ROTATE", {fl(ax * 57.295779507424825), str("X"), vec(0, 0, 0)});
        return m.layer(0).position(0);
    };
    // The tolerance is 1e-9 because the degrees constant is slightly below 180 / pi, which leaves
    // a right angle about 1.6e-10 radians short.
    for (Vec3 n : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{0, 0.8, 0.6},
                   Vec3{0, 0.6, -0.8}, Vec3{0, 1, 0}})
        expectNear(align(n), n, 1e-9);
}

TEST_F(Transforms, ScaleIsPerComponentAboutTheCentre) {
    m.addPoint(0, {3, -2, 5});
    // Relative to the centre (1, 1, 1) the point is (2, -3, 4). The factors make that (4, -1.5,
    // -4), so it ends at (5, -0.5, -3); the negative factor mirrors it through the centre.
    run(m, "SCALE", {vec(2, 0.5, -1), vec(1, 1, 1)});
    EXPECT_EQ(m.layer(0).position(0), (Vec3{1 + 2 * 2.0, 1 + (-3) * 0.5, 1 + 4 * -1.0}));
}

// ---- falloff: TAPER, TWIST, BEND ------------------------------------------------------------

struct TaperCase {
    double y;
    double weight;
};

class TaperFalloff : public ::testing::TestWithParam<TaperCase> {};

// Each factor is blended with 1 by the weight, as 1 + (factor - 1) x w. At y = 2.5 the weight is
// 0.25, so x becomes 2 x 1.5 = 3 and z becomes -4 x 0.875 = -3.5. The factor 7 for Y must have no
// effect.
TEST_P(TaperFalloff, ScalesTheCrossComponentsByTheFalloff) {
    Model m(1);
    m.addPoint(0, {2, GetParam().y, -4});
    // FIXEDFLEX moves nothing itself. It stores the falloff in the model, and the TAPER that
    // follows reads it from there.
    ASSERT_EQ(run(m, "FIXEDFLEX", {str("Y"), fl(0), fl(10)}), 0);
    ASSERT_EQ(run(m, "TAPER", {vec(3, 7, 0.5), vec(0, 0, 0)}), 0);
    double w = GetParam().weight;
    Vec3 got = m.layer(0).position(0);
    EXPECT_DOUBLE_EQ(got[0], 2 * (1 + 2 * w));
    EXPECT_EQ(got[1], GetParam().y);  // the falloff axis is left alone
    EXPECT_DOUBLE_EQ(got[2], -4 * (1 - 0.5 * w));
}

INSTANTIATE_TEST_SUITE_P(AlongY, TaperFalloff,
                         ::testing::Values(TaperCase{-3, 0}, TaperCase{0, 0}, TaperCase{2.5, 0.25},
                                           TaperCase{5, 0.5}, TaperCase{10, 1}, TaperCase{12, 1}));

TEST(Falloff, IsOneBeforeAnyFixedFlexAStepWhenStartEqualsEndAndRampsBackwards) {
    qm::Falloff f;
    EXPECT_EQ(f.weight({0, -100, 0}), 1.0);
    // The fields are whether a falloff has been set, its axis, its start and its end. With start
    // and end both 5 there is no range to divide by, so the weight is 0 up to and including 5 and
    // 1 above it.
    f = {true, 0, 5, 5};
    EXPECT_EQ(f.weight({5, 0, 0}), 0.0);
    EXPECT_EQ(f.weight({5.0001, 0, 0}), 1.0);
    f = {true, 2, 10, 0};  // the end below the start
    EXPECT_EQ(f.weight({0, 0, 12}), 0.0);
    EXPECT_EQ(f.weight({0, 0, 10}), 0.0);
    // (7.5 - 10) / (0 - 10) = 0.25: the same formula serves a backward ramp, and the values
    // outside it are clamped to 0 and 1.
    EXPECT_EQ(f.weight({0, 0, 7.5}), 0.25);
    EXPECT_EQ(f.weight({0, 0, -1}), 1.0);
}

TEST(Twist, TurnsEachPointByTheAngleTimesItsFalloff) {
    Model m(1);
    // The heights give the weights 0, 0, 0.5, 1 and 1, so the points turn by 0, 0, 45, 90 and 90
    // degrees. The first and last points lie outside the range and show the clamping.
    for (double y : {-1.0, 0.0, 5.0, 10.0, 15.0}) m.addPoint(0, {2, y, 0});
    run(m, "FIXEDFLEX", {str("Y"), fl(0), fl(10)});
    ASSERT_EQ(run(m, "TWIST", {fl(90), str("Y"), vec(0, 0, 0)}), 0);
    auto p = positions(m, 0);
    expectNear(p[0], {2, -1, 0});
    expectNear(p[1], {2, 0, 0});
    expectNear(p[2], {2 * std::cos(kPi / 4), 5, 2 * std::sin(kPi / 4)});  // 45 degrees
    expectNear(p[3], {0, 10, 2});
    expectNear(p[4], {0, 15, 2});
    for (const Vec3 &q : p) EXPECT_NEAR(std::hypot(q[0], q[2]), 2, 1e-12);  // radius kept
}

TEST(Bend, TurnsAboutTheNextAxisTurnedByTheDirection) {
    // Falloff along Y: the bend axis is Z, turned about Y by the direction.
    Model m(1);
    m.addPoint(0, {1, 10, 0});   // full falloff
    m.addPoint(0, {1, -5, 0});   // none
    m.addPoint(0, {0, 10, 1});
    run(m, "FIXEDFLEX", {str("Y"), fl(0), fl(10)});
    ASSERT_EQ(run(m, "BEND", {fl(90), fl(0), vec(0, 0, 0)}), 0);
    auto p = positions(m, 0);
    expectNear(p[0], {10, -1, 0});  // about Z by 90: x' = y, y' = -x
    expectNear(p[1], {1, -5, 0});
    // This point also turns about Z by the full 90 degrees: its y of 10 becomes x, and its z of 1
    // stays because it runs along the bend axis.
    expectNear(p[2], {10, 0, 1});

    // Direction 90: Z turned about Y by 90 is -X; a turn about -X is one about X backwards.
    Model n(1);
    n.addPoint(0, {0, 10, 1});
    run(n, "FIXEDFLEX", {str("Y"), fl(0), fl(10)});
    run(n, "BEND", {fl(90), fl(90), vec(0, 0, 0)});
    // A forward quarter turn about X would give (0, 1, -10). Turning backwards gives (0, -1, 10).
    expectNear(n.layer(0).position(0), {0, -1, 10});
}

TEST(Bend, KeepsEachPointsDistanceFromTheBendLine) {
    Model m(1);
    // x runs from -2 to 3.7 while the falloff covers -1 to 2, so the points include zero, partial
    // and full weights.
    for (int i = 0; i < 20; ++i) m.addPoint(0, {0.3 * i - 2, 0.5 * i, std::sin(i * 1.0)});
    auto before = positions(m, 0);
    Vec3 c{0.5, 1, -0.25};
    run(m, "FIXEDFLEX", {str("X"), fl(-1), fl(2)});
    run(m, "BEND", {fl(65), fl(30), vec(c[0], c[1], c[2])});
    // Falloff X: next axis Y, turned about X by 30 degrees.
    double d = 30 * kPi / 180;
    // The unit direction of the bend line: +Y turned about X by 30 degrees under the left-handed
    // convention, which takes Y towards -Z.
    Vec3 k{0, std::cos(d), -std::sin(d)};
    auto after = positions(m, 0);
    for (size_t i = 0; i < before.size(); ++i) {
        // A turn about the line through c along k keeps two things for each point: its distance
        // from the line, measured by the cross product, and its position along it, measured by the
        // dot product. A wrong axis or centre would change at least one of them.
        EXPECT_NEAR(length(crossv(sub(before[i], c), k)), length(crossv(sub(after[i], c), k)), 1e-12);
        EXPECT_NEAR(dot(sub(before[i], c), k), dot(sub(after[i], c), k), 1e-12);
    }
}

// TWIST and BEND take one turn for each run of points with the same weight, and work out the
// turns of a block of points at once; the points below alternate between runs of equal weights
// and weights of their own, 40 times over so that runs straddle the blocks, and each must end
// exactly where the turn worked out for it alone puts it.
TEST(TwistAndBend, KeptTurnsGiveTheTurnOfEachPointsOwnWeight) {
    const double ys[] = {-3, -2, 7, 9, 0.5, 0.5, 1.25, -1, 4, 4, 0.5, 2.75, 8, -6, 1.25};
    Vec3 c{0.25, -0.5, 1.5};
    for (const char *command : {"TWIST", "BEND"}) {
        SCOPED_TRACE(command);
        Model m(1);
        // The fifteen heights repeat while x and z cycle every 29 and 17 points. Points that share
        // a weight therefore differ in position, and a turn reused for the wrong point would show.
        // There are 600 points in all.
        for (size_t i = 0; i < 40 * std::size(ys); ++i)
            m.addPoint(0, {0.7 * double(i % 29) - 3, ys[i % std::size(ys)], 0.3 * double(i % 17)});
        auto before = positions(m, 0);
        run(m, "FIXEDFLEX", {str("Y"), fl(0), fl(4)});
        if (command[0] == 'T')
            run(m, "TWIST", {fl(75), str("Y"), vec(c[0], c[1], c[2])});
        else
            run(m, "BEND", {fl(75), fl(40), vec(c[0], c[1], c[2])});
        auto after = positions(m, 0);
        double d = 40 * kPi / 180;
        Vec3 k = qm::rotateAbout({0, 0, 1}, qm::kAxisY, std::cos(d), std::sin(d));
        for (size_t i = 0; i < before.size(); ++i) {
            // The falloff set by FIXEDFLEX stays in the model after the command, so the test can
            // ask it for exactly the weight the command used. It is evaluated at the position from
            // before the turn.
            double w = m.falloff.weight(before[i]);
            double theta = 75 * w * kPi / 180;
            Vec3 q = sub(before[i], c), want;
            if (command[0] == 'T') {
                Vec3 r = qm::rotateAbout(q, qm::kAxisY, std::cos(theta), std::sin(theta));
                // The coordinate along the twist axis comes straight from the original point.
                // Subtracting the centre and adding it back could change its last bit, and the
                // comparison below is exact.
                want = {c[0] + r[0], before[i][1], c[2] + r[2]};
            } else {
                Vec3 r = qm::rotateAboutVector(q, k, theta);
                want = {c[0] + r[0], c[1] + r[1], c[2] + r[2]};
            }
            EXPECT_EQ(after[i], want) << i;
        }
    }
}

// ---- JITTER ---------------------------------------------------------------------------------

std::vector<Vec3> jittered(uint64_t seed, const char *type, Vec3 r, Vec3 centre = {0, 0, 0}) {
    // Jitters 20 copies of the cube pasted on top of each other, which gives 160 points. Nothing
    // else moves them, so point i started at corner i % 8 and its displacement is the difference
    // from that corner.
    Model m(1);
    m.setClipboard(cube());
    m.random.seed(seed);
    for (int i = 0; i < 20; ++i) run(m, "PASTE");
    EXPECT_EQ(run(m, "JITTER", {vec(r[0], r[1], r[2]), str(type), vec(centre[0], centre[1], centre[2])}), 0);
    return positions(m, 0);
}

class JitterType : public ::testing::TestWithParam<const char *> {};

// The same seed must give identical positions, so the jitter may draw from nothing but the model's
// own generator. The second check makes sure the seed is used at all.
TEST_P(JitterType, IsDeterministicPerSeedAndDiffersAcrossSeeds) {
    Vec3 r{0.2, 0.1, 0.3};
    EXPECT_EQ(jittered(7, GetParam(), r), jittered(7, GetParam(), r));
    EXPECT_NE(jittered(7, GetParam(), r), jittered(8, GetParam(), r));
}

INSTANTIATE_TEST_SUITE_P(Types, JitterType,
                         ::testing::Values("UNIFORM", "GAUSSIAN", "NORMAL", "RADIAL"));

TEST(Jitter, UniformAndGaussianStayWithinTheRadiusPerComponent) {
    Vec3 r{0.2, 0.05, 0.3};
    auto src = cube().layers[0].points;
    for (const char *type : {"UNIFORM", "GAUSSIAN"}) {
        auto got = jittered(3, type, r);
        double spread[3] = {0, 0, 0};
        // The upper bound alone would also accept a jitter that does nothing. The largest
        // displacement per component is therefore recorded and must exceed a quarter of the
        // radius.
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                double d = got[i][k] - src[i % 8][k];
                EXPECT_LE(std::fabs(d), r[k] + 1e-15) << type;  // the add rounds
                spread[k] = std::max(spread[k], std::fabs(d));
            }
        for (int k = 0; k < 3; ++k) EXPECT_GT(spread[k], r[k] / 4) << type;  // it moves
    }
}

TEST(Jitter, NormalMovesAlongThePointNormalAndRadialAlongTheCentreDirection) {
    // These two types move a point along a single direction, so the bound is the length of the
    // radius vector, sqrt(0.09 + 0.16) = 0.5, and not a limit per component.
    Vec3 r{0.3, 0.4, 0};  // |r| = 0.5
    auto src = cube().layers[0].points;
    auto normal = jittered(5, "NORMAL", r);
    for (size_t i = 0; i < normal.size(); ++i) {
        Vec3 d = sub(normal[i], src[i % 8]);
        EXPECT_LE(length(d), 0.5 + 1e-15);
        // A cube corner's normal is the diagonal through it.
        Vec3 diag = src[i % 8];
        // A zero cross product means the displacement is parallel to the diagonal. It may point
        // inwards or outwards, since the sign is not checked.
        EXPECT_NEAR(length(crossv(d, diag)), 0, 1e-12);
    }
    Vec3 c{0.1, -2, 0.5};
    auto radial = jittered(5, "RADIAL", r, c);
    for (size_t i = 0; i < radial.size(); ++i) {
        Vec3 d = sub(radial[i], src[i % 8]);
        EXPECT_LE(length(d), 0.5 + 1e-15);
        EXPECT_NEAR(length(crossv(d, sub(src[i % 8], c))), 0, 1e-12);
    }
}

TEST(Jitter, MovesOnlyTheVisibleCopy) {
    Model m(1);
    m.setClipboard(cube());
    run(m, "PASTE");
    // Nothing is selected at this point, and SEL_HIDE then takes everything visible, so the whole
    // first copy disappears. The copy pasted next is visible and is the one the jitter may move.
    run(m, "SEL_HIDE", {str("SELECTED")}, 0);
    run(m, "PASTE");
    run(m, "JITTER", {vec(1, 1, 1), str("UNIFORM"), vec(0, 0, 0)});
    auto p = positions(m, 0);
    auto src = cube().layers[0].points;
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(p[i], src[i]);
    size_t moved = 0;
    for (size_t i = 8; i < 16; ++i) moved += p[i] != src[i - 8];
    EXPECT_EQ(moved, 8u);
}

// ---- TRIPLE ---------------------------------------------------------------------------------

double area(const std::vector<Vec3> &pts) { return length(qm::newellVector(pts)) / 2; }

// Checks a TRIPLE of one polygon: n - 2 triangles of its own points, same surface, same
// total area, same facing.
void checkTripled(const qh::ObjectLayer &layer, size_t polygonIndex) {
    Model m(1);
    std::string error;
    qh::ObjectLayer one;
    // The full point list is kept even though one polygon is tested, so the polygon's point
    // indices stay valid without renumbering.
    one.points = layer.points;
    one.polygons = {layer.polygons[polygonIndex]};
    ASSERT_TRUE(m.appendObject(0, one, error));
    const size_t n = one.polygons[0].points.size();
    std::vector<Vec3> outline;
    for (uint32_t p : one.polygons[0].points) outline.push_back(one.points[p]);
    ASSERT_EQ(run(m, "TRIPLE"), 0);
    const qm::Layer &l = m.layer(0);
    ASSERT_EQ(l.polygons.size(), n - 2);
    // The Newell vector points the way the outline faces, and its length is twice the enclosed
    // area. Since it sums over all the edges, it also works for concave outlines, where the cross
    // product at a single corner may point the other way.
    Vec3 facing = qm::newellVector(outline);
    double total = 0;
    std::set<uint32_t> used(one.polygons[0].points.begin(), one.polygons[0].points.end());
    for (const qm::Polygon &t : polygonsOf(l)) {
        ASSERT_EQ(t.size(), 3u);
        std::vector<Vec3> tri;
        for (size_t k = 0; k < 3; ++k) {
            // TRIPLE may not add points or borrow them from elsewhere in the layer; each corner
            // has to be one of the polygon's own.
            EXPECT_TRUE(used.count(t.point(k)));
            tri.push_back(l.position(t.point(k)));
        }
        EXPECT_EQ(m.surfaceName(t.surface), one.polygons[0].surface);
        Vec3 tn = qm::newellVector(tri);
        EXPECT_GE(dot(tn, facing), -1e-12);  // no triangle turned over
        total += area(tri);
    }
    // A triangle reaching outside a concave outline, or overlapping another, would push the sum
    // above the outline's area. The tolerance grows with the area for large polygons.
    EXPECT_NEAR(total, area(outline), 1e-9 * std::max(1.0, area(outline)));
}

TEST(Triple, ConvexPolygonGivesTheFanFromItsFirstPoint) {
    Model m(1);
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{2, 0, 0}, Vec3{3, 1, 0}, Vec3{2, 2, 0}, Vec3{0, 2, 0}}) m.addPoint(0, p);
    m.addPolygon(0, {0, 1, 2, 3, 4}, m.surfaceId("Stone"));
    // Five corners give three triangles. Both the fan's order and the starting corner of each
    // triangle are fixed here, not just the set of triangles.
    run(m, "TRIPLE");
    const qm::Layer &l = m.layer(0);
    ASSERT_EQ(l.polygons.size(), 3u);
    std::vector<std::vector<uint32_t>> tris;
    for (const qm::Polygon &t : polygonsOf(l)) tris.push_back({t.point(0), t.point(1), t.point(2)});
    EXPECT_EQ(tris, (std::vector<std::vector<uint32_t>>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    for (const qm::Polygon &t : polygonsOf(l)) EXPECT_EQ(m.surfaceName(t.surface), "Stone");
}

TEST(Triple, ConcavePolygonsKeepAreaSurfaceAndFacing) {
    qh::ObjectLayer l;
    // An L shape in a tilted plane, a star, and a U shape turned the other way round.
    l.points = {{0, 0, 0}, {4, 0, 4}, {4, 1, 4}, {1, 1, 1}, {1, 4, 1}, {0, 4, 0}};
    l.polygons.push_back({{0, 1, 2, 3, 4, 5}, "L"});
    // The three shapes share one point list, so the indices of the star and the U are offset by
    // the number of points already there.
    size_t base = l.points.size();
    for (int i = 0; i < 10; ++i) {
        // Ten points at steps of 36 degrees alternate between radius 3 and radius 1, so each inner
        // point is a concave corner.
        double r = i % 2 ? 1 : 3, a = i * kPi / 5;
        l.points.push_back({r * std::cos(a), 2, r * std::sin(a)});
    }
    qh::ObjectPolygon star{{}, "Star"};
    for (int i = 0; i < 10; ++i) star.points.push_back(uint32_t(base + i));
    l.polygons.push_back(star);
    base = l.points.size();
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 3}, Vec3{0, 3, 3}, Vec3{0, 3, 2}, Vec3{0, 1, 2},
                   Vec3{0, 1, 1}, Vec3{0, 3, 1}, Vec3{0, 3, 0}})
        l.points.push_back(p);
    qh::ObjectPolygon u{{}, "U"};
    for (int i = 0; i < 8; ++i) u.points.push_back(uint32_t(base + i));
    l.polygons.push_back(u);
    for (size_t i = 0; i < l.polygons.size(); ++i) {
        SCOPED_TRACE(l.polygons[i].surface);
        checkTripled(l, i);
    }
}

TEST(Triple, SharedConcaveAndNonPlanarPolygons) {
    for (const char *name : {"LWO2_concave_polygon.lwo", "LWOB_ConcavePolygon.lwo"}) {
        SCOPED_TRACE(name);
        qh::ObjectData d;
        std::string error;
        ASSERT_TRUE(qh::readObjectFile(qt::objectFile(name), d, error)) << error;
        checkTripled(d.layers[0], 0);
    }
    qh::ObjectData d;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(qt::objectFile("LWO2_nonplanar_polygon.lwo"), d, error));
    Model m(1);
    ASSERT_TRUE(m.appendObject(0, d.layers[0], error));
    run(m, "TRIPLE");
    // For a polygon that is not flat only the count is compared. The areas of its triangles add up
    // to more than the area from the outline's Newell vector, so checkTripled would not fit.
    EXPECT_EQ(m.layer(0).polygons.size(), d.layers[0].polygons[0].points.size() - 2);
}

TEST(Triple, LeavesTrianglesAndHiddenPolygonsAlone) {
    Model m(1);
    m.setClipboard(cube());
    run(m, "PASTE");
    run(m, "SEL_HIDE", {str("SELECTED")}, 0);
    run(m, "PASTE");
    run(m, "TRIPLE");
    run(m, "TRIPLE");  // the triangles stay as they are
    const qm::Layer &l = m.layer(0);
    // The six hidden quads keep their places at the front, and the six visible ones become twelve
    // triangles behind them.
    ASSERT_EQ(l.polygons.size(), 6u + 12u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(l.polygons[i].size(), 4u);
    for (size_t i = 6; i < l.polygons.size(); ++i) EXPECT_EQ(l.polygons[i].size(), 3u);
    EXPECT_EQ(l.visiblePolygons.size(), 12u);
}

// ---- operands, hiding and selection ---------------------------------------------------------

using Operands = Fixture;

TEST_F(Operands, HiddenCopiesDoNotMoveAndUnhideShowsThemAgain) {
    run(m, "PASTE");
    // With nothing selected, UNSELECTED covers the whole first copy. The second copy is pasted
    // afterwards, so the first MOVE shifts points 8 to 15 alone: -0.5 + 5 = 4.5.
    ASSERT_EQ(run(m, "SEL_HIDE", {str("UNSELECTED")}, 0), 0);
    run(m, "PASTE");
    run(m, "MOVE", {vec(5, 0, 0)});
    auto p = positions(m, 0);
    EXPECT_EQ(p[0][0], -0.5);
    EXPECT_EQ(p[8][0], 4.5);
    ASSERT_EQ(run(m, "SEL_UNHIDE", {}, 0), 0);
    run(m, "MOVE", {vec(0, 1, 0)});
    p = positions(m, 0);
    EXPECT_EQ(p[0][1], 0.5);
    EXPECT_EQ(p[8][1], 0.5);
    EXPECT_EQ(m.layer(0).visiblePoints.size(), 16u);
}

TEST_F(Operands, SelectionModeOneTakesTheSelectedVisibleOnes) {
    run(m, "PASTE");
    run(m, "PASTE");
    // Point 9 is corner 1 of the second copy. With one visible point selected, mode 1 narrows the
    // move to that point, and its twin at the same place in the first copy stays.
    m.setPointSelected(0, 9, true);
    run(m, "MOVE", {vec(1, 0, 0)}, 1);
    auto p = positions(m, 0);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(p[i][0], m.clipboard().points[i % 8][0] + (i == 9 ? 1 : 0)) << i;
    // Mode 0 ignores the selection.
    run(m, "MOVE", {vec(0, 1, 0)}, 0);
    p = positions(m, 0);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(p[i][1], m.clipboard().points[i % 8][1] + 1) << i;
}

TEST_F(Operands, ASelectedPolygonBringsItsVisiblePoints) {
    run(m, "PASTE");
    // No point is selected as such. MOVE has to gather the points from the selected polygon, and
    // points 4 to 7 are exactly the corners of that face.
    m.setPolygonSelected(0, 1, true);  // the face of points 4, 5, 7, 6
    run(m, "MOVE", {vec(0, 0, 2)}, 1);
    auto p = positions(m, 0);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(p[i][2], m.clipboard().points[i][2] + (i >= 4 ? 2 : 0)) << i;
    run(m, "TRIPLE", {}, 1);
    EXPECT_EQ(m.layer(0).polygons.size(), 7u);  // only the selected face was split
}

TEST_F(Operands, ASelectionThatIsHiddenNoLongerCounts) {
    run(m, "PASTE");
    m.setPointSelected(0, 0, true);
    EXPECT_TRUE(m.editedSelection());
    run(m, "SEL_HIDE", {str("SELECTED")}, 0);  // hides the selected point only
    EXPECT_TRUE(m.layer(0).pointHidden(0));
    EXPECT_FALSE(m.layer(0).pointHidden(1));
    EXPECT_FALSE(m.editedSelection());
    // The selection flag of point 0 still exists, but a hidden selection does not count as one.
    // Mode 1 then behaves as if nothing were selected and moves the seven visible points.
    run(m, "MOVE", {vec(1, 0, 0)}, 1);  // no visible selection: every visible point moves
    auto p = positions(m, 0);
    EXPECT_EQ(p[0][0], -0.5);
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(p[i][0], m.clipboard().points[i][0] + 1);
}

TEST_F(Operands, HideUnselectedKeepsTheSelection) {
    run(m, "PASTE");
    m.setPointSelected(0, 2, true);
    m.setPolygonSelected(0, 0, true);
    run(m, "SEL_HIDE", {str("UNSELECTED")}, 0);
    EXPECT_EQ(m.layer(0).visiblePoints.list(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(m.layer(0).visiblePolygons.list(), (std::vector<uint32_t>{0}));
    run(m, "SEL_UNHIDE", {}, 0);
    // Hiding and unhiding leave the selection flags alone, so the chosen point is still selected
    // once all eight are visible again.
    EXPECT_EQ(m.layer(0).selectedVisiblePoints, 1u);
    EXPECT_EQ(m.layer(0).visiblePoints.size(), 8u);
}

TEST_F(Operands, ElementsAddedAfterASelectionAreUnselected) {
    run(m, "PASTE");
    // Selecting before the second PASTE checks that the new elements start out unselected instead
    // of picking up flags from the older ones.
    m.setPointSelected(0, 3, true);
    m.setPolygonSelected(0, 5, true);
    run(m, "PASTE");  // points 8 to 15, polygons 6 to 11
    for (uint32_t i = 8; i < 16; ++i) EXPECT_FALSE(m.layer(0).pointSelected(i)) << i;
    for (uint32_t i = 6; i < 12; ++i) EXPECT_FALSE(m.layer(0).polygonSelected(i)) << i;
    run(m, "SEL_HIDE", {str("SELECTED")}, 0);
    // Points and polygons are hidden separately. Polygon 5 goes because it is selected, while
    // faces that use the hidden point 3, such as polygon 0, stay visible.
    EXPECT_EQ(m.layer(0).visiblePolygons.list(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(m.layer(0).pointHidden(i), i == 3) << i;
    EXPECT_TRUE(m.layer(0).polygonHidden(5));
    EXPECT_FALSE(m.layer(0).polygonHidden(4));
    EXPECT_FALSE(m.layer(0).polygonHidden(6));
    EXPECT_EQ(m.layer(0).selectedVisiblePoints, 0u);
    run(m, "SEL_UNHIDE", {}, 0);
    EXPECT_FALSE(m.layer(0).pointHidden(3));
    EXPECT_EQ(m.layer(0).selectedVisiblePoints, 1u);
    EXPECT_EQ(m.layer(0).selectedVisiblePolygons, 1u);
}

TEST_F(Operands, EveryEditedLayerTakesPart) {
    // Bits 0 and 2 are set, so layers 0 and 2 move by 1 in x. Layer 1 lies between them and must
    // keep its x of 3.
    m.setEditedMask(0b101);
    m.addPoint(0, {1, 1, 1});
    m.addPoint(2, {2, 2, 2});
    m.addPoint(1, {3, 3, 3});  // not edited
    run(m, "MOVE", {vec(1, 0, 0)});
    EXPECT_EQ(m.layer(0).position(0)[0], 2);
    EXPECT_EQ(m.layer(2).position(0)[0], 3);
    EXPECT_EQ(m.layer(1).position(0)[0], 3);
}

// ---- SAVE and setlayer ----------------------------------------------------------------------

TEST_F(Fixture, SaveWritesTheEditedLayersHiddenIncludedAsOneLayer) {
    m.setEditedMask(0b11);
    run(m, "PASTE");
    run(m, "SEL_HIDE", {str("SELECTED")}, 0);
    m.addPoint(1, {9, 9, 9});
    // A polygon of a single point, which has to survive SAVE as well. Its index 0 becomes 8 in the
    // file, because the eight points of layer 0 are written first.
    m.addPolygon(1, {0}, m.surfaceId("Dot"));
    m.addPoint(2, {7, 7, 7});  // not edited
    std::string path = qt::scratchDir() + "/saved.lwo";
    ASSERT_EQ(run(m, "SAVE", {str(path.c_str(), static_cast<int32_t>(path.size()))}), 0);
    qh::ObjectData d;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(path, d, error)) << error;
    ASSERT_EQ(d.layers.size(), 1u);
    // Eight hidden cube points plus the one from layer 1 make nine. The point on layer 2 would
    // make it ten if layers that are not edited were written too.
    EXPECT_EQ(d.layers[0].points.size(), 9u);
    ASSERT_EQ(d.layers[0].polygons.size(), 7u);
    EXPECT_EQ(d.layers[0].polygons[6].points, (std::vector<uint32_t>{8}));
    EXPECT_EQ(d.layers[0].polygons[6].surface, "Dot");
    EXPECT_EQ(d.layers[0].polygons[0].surface, "Rock");
}

TEST_F(Fixture, SaveTakesTheTextUpToItsLengthField) {
    std::string dir = qt::scratchDir();
    std::string path = dir + "/cut.lwoXYZ";
    run(m, "PASTE");
    // The length is three short of the text, so the name ends before "XYZ". The text itself is
    // longer and still ends in a zero byte, so reading up to that byte would create the other
    // file.
    ASSERT_EQ(run(m, "SAVE", {str(path.c_str(), static_cast<int32_t>(path.size() - 3))}), 0);
    EXPECT_TRUE(qt::fileExists(dir + "/cut.lwo"));
    EXPECT_FALSE(qt::fileExists(path));
}

TEST_F(Fixture, SetlayerMovesPasteAndOperandsToTheNewLayers) {
    run(m, "PASTE");
    ASSERT_EQ(run(m, "setlayer", {layers(1u << 4)}, 0), 0);
    EXPECT_EQ(m.editedMask(), 1u << 4);
    run(m, "PASTE");
    run(m, "MOVE", {vec(1, 0, 0)});
    EXPECT_EQ(m.layer(4).points.size(), 8u);
    // The paste lands on layer 4 and the move shifts it from -0.5 to 0.5, while layer 0 keeps its
    // copy where it was.
    EXPECT_EQ(m.layer(4).position(0)[0], 0.5);
    EXPECT_EQ(m.layer(0).position(0)[0], -0.5);
}

// ---- result codes ---------------------------------------------------------------------------

struct BadCall {
    const char *name;
    std::vector<RequestValue> args;
    // The table uses 1 for an unknown command, 2 for wrong or unusable arguments and 3 for a SAVE
    // that could not write its file.
    int code;
};

class ResultCodes : public ::testing::TestWithParam<BadCall> {};

TEST_P(ResultCodes, RefuseWithoutTouchingTheModel) {
    Model m(4);
    m.setClipboard(cube());
    qm::executeCommand(m, qm::kPaste, 0, nullptr, 1);
    auto before = positions(m, 0);
    uint32_t mask = m.editedMask();
    const BadCall &c = GetParam();
    // The code is looked up directly because NO_SUCH must reach executeCommand as 0, which run()
    // would report as a failure of the test.
    int code = qm::lookupCommand(c.name);
    std::string why;
    EXPECT_EQ(qm::executeCommand(m, code, int(c.args.size()), c.args.data(), 1, &why), c.code) << why;
    // A refusal must come with a reason in the optional last parameter, and the checks after it
    // make sure that nothing was changed before the command gave up.
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(positions(m, 0), before);
    EXPECT_EQ(m.layer(0).polygons.size(), 6u);
    EXPECT_EQ(m.editedMask(), mask);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultCodes,
    ::testing::Values(
        BadCall{"NO_SUCH", {}, 1},
        BadCall{"PASTE", {fl(1)}, 2},
        BadCall{"MOVE", {}, 2},
        BadCall{"MOVE", {fl(1)}, 2},
        BadCall{"MOVE", {vec(1, 1, 1), vec(1, 1, 1)}, 2},
        BadCall{"ROTATE", {fl(90), str("W"), vec(0, 0, 0)}, 2},
        BadCall{"ROTATE", {vec(0, 0, 0), str("X"), vec(0, 0, 0)}, 2},
        BadCall{"SEL_HIDE", {str("EVERYTHING")}, 2},
        BadCall{"SEL_HIDE", {}, 2},
        BadCall{"JITTER", {vec(1, 1, 1), str("WILD"), vec(0, 0, 0)}, 2},
        BadCall{"FIXEDFLEX", {str("Y"), fl(0)}, 2},
        BadCall{"BEND", {fl(0), vec(0, 0, 0), vec(0, 0, 0)}, 2},
        BadCall{"setlayer", {layers(0)}, 2},
        BadCall{"setlayer", {layers(1u << 4)}, 2},  // the model has 4 layers
        BadCall{"setlayer", {fl(1)}, 2},
        BadCall{"SAVE", {str("/no/such/folder/x.lwo")}, 3},
        BadCall{"SAVE", {str("")}, 3}));

TEST(ResultCodes, UnknownCodesAndNullArguments) {
    Model m(2);
    EXPECT_EQ(qm::executeCommand(m, 0, 0, nullptr, 1), 1);
    EXPECT_EQ(qm::executeCommand(m, qm::kCommandEnd, 0, nullptr, 1), 1);
    EXPECT_EQ(qm::executeCommand(m, -3, 0, nullptr, 1), 1);
    EXPECT_EQ(qm::executeCommand(m, qm::kMove, 1, nullptr, 1), 2);
    // A text argument whose pointer is null counts as a bad argument and gives 2. The empty string
    // in the table above is a usable argument that names no file, and gives 3.
    RequestValue noText{};
    noText.type = QDL_TYPE_TEXT;
    EXPECT_EQ(qm::executeCommand(m, qm::kSave, 1, &noText, 1), 2);
}

TEST(CommandNames, EveryCommandHasItsCodeAndNamesAreExact) {
    const char *names[] = {"PASTE", "SEL_HIDE", "SEL_UNHIDE", "MOVE",   "ROTATE", "SCALE",  "FIXEDFLEX",
                           "TAPER", "TWIST",    "BEND",       "JITTER", "TRIPLE", "SAVE",   "setlayer"};
    // The set catches two names sharing a code: 14 names must leave 14 different codes. The
    // lookups after it show that upper and lower case matter, and that a null name gives 0 like an
    // unknown one.
    std::set<int> codes;
    for (const char *n : names) {
        int code = qm::lookupCommand(n);
        EXPECT_NE(code, 0) << n;
        EXPECT_STREQ(qm::commandName(code), n);
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 14u);
    EXPECT_EQ(qm::lookupCommand("paste"), 0);
    EXPECT_EQ(qm::lookupCommand("SETLAYER"), 0);
    EXPECT_EQ(qm::lookupCommand(nullptr), 0);
}

}  // namespace

// TRIPLE splits a quad in place, without building its outline; every quad must still split
// exactly as `triangulate` splits it.  Fixed shapes at the edges of the convexity test, then
// random quads, some with points on a small grid so that ties and zero areas occur.
TEST(TripleQuads, SplitLikeTheGeneralTriangulation) {
    std::vector<std::array<Vec3, 4>> quads = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},      // convex square
        {{{0, 0, 0}, {2, 0, 0}, {0.5, 0, 0.5}, {0, 0, 2}}},  // dart: concave at its third point
        {{{0.5, 0, 0.5}, {0, 0, 0}, {2, 0, 0}, {0, 0, 2}}},  // dart: concave at its first point
        {{{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}}},      // bow-tie
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 1}}},      // three points in a line
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},      // no area
        {{{0, 0, 0}, {1, 0.3, 0}, {1, 0, 1}, {0, -0.4, 1}}}, // not planar
        {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},      // a repeated point
    };
    // A fixed starting state makes the same quads appear on each run, so the index printed with a
    // failure identifies a quad that can be reproduced.
    uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 11 bits leaves the upper 53, as many as a double holds exactly. Dividing by 2
        // to the power of 53 gives a number from 0 up to but not including 1.
        return double(state >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 3000; ++i) {
        std::array<Vec3, 4> q;
        for (Vec3 &p : q)
            for (double &c : p) c = i % 2 ? std::floor(next() * 3) : next() * 2 - 1;
        quads.push_back(q);
    }
    for (size_t i = 0; i < quads.size(); ++i) {
        Model m;
        for (const Vec3 &p : quads[i]) m.addPoint(0, p);
        m.addPolygon(0, {0, 1, 2, 3}, m.surfaceId("Q"));
        run(m, "TRIPLE");
        auto want = qm::triangulate({quads[i].begin(), quads[i].end()});
        const qm::Layer &l = m.layer(0);
        ASSERT_EQ(l.polygonCount(), want.size()) << i;
        for (size_t t = 0; t < want.size(); ++t) {
            const qm::Polygon &pg = l.polygons[t];
            ASSERT_EQ(pg.size(), 3u);
            // The three indices are compared in order, so a triangle with the same corners but
            // another starting point also counts as a difference.
            EXPECT_EQ((std::array<uint32_t, 3>{pg.point(0), pg.point(1), pg.point(2)}), want[t])
                << "quad " << i << ", triangle " << t;
        }
    }
}
