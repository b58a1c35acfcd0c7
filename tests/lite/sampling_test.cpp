// Location sampling: the three modes, their draws, the template errors and the weighted search.
#include "lite/locations.h"
#include "lite/sampling.h"
#include "lite/transforms.h"

#include <math.h>

#include <fstream>
#include <random>
#include <regex>

#include "tests/lite/lite_fixture.h"
#include "tests/support/test_support.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

class Sampling : public LiteTest {
protected:
    static const CoordinateSet &at(int i) { return gLite.copyLocations[i]; }
};

// The literal running-sum search, bounded at the table's end (-1 when nothing exceeds r).
int linearChoice(const std::vector<double> &w, double r) {
    double s = 0;
    int j = -1;
    while (s <= r) {
        if (j + 1 >= (int)w.size()) return -1;
        j = j + 1;
        s = s + w[j];
    }
    return j;
}

std::vector<double> runningSums(const std::vector<double> &w) {
    std::vector<double> out;
    double s = 0;
    for (double x : w) out.push_back(s += x);
    return out;
}

TEST_F(Sampling, AtEveryPointTakesThePointsInScanOrderWithoutDrawing) {
    host.addPoint(1, 2, 3);
    host.addPoint(-4, 5.5, 6);
    host.addPoint(7, 8, -9);
    uint32_t before = gLite.random.state;
    ASSERT_EQ(sample(LOCATIONS_AT_EVERY_POINT, 3), 0);
    EXPECT_EQ(at(0).x, 1);
    EXPECT_EQ(at(1).y, 5.5);
    EXPECT_EQ(at(2).z, -9);
    EXPECT_EQ(gLite.random.state, before);
    EXPECT_EQ(host.openSessions, 0);
}

// A two-point line counts its one segment twice; a one-point polygon is never chosen.
TEST_F(Sampling, AlongEdgesFollowsTheThreeDrawsOfEachCopy) {
    int a = host.addPoint(0, 0, 0), b = host.addPoint(2, 0, 0), c = host.addPoint(5, 5, 5);
    host.addPolygon({c});
    host.addPolygon({a, b});
    host.addPolygon({c});
    gLite.random.state = 1234;
    const int n = 50;
    ASSERT_EQ(sample(LOCATIONS_ALONG_EDGES, n), 0);
    EXPECT_EQ(gLite.random.state, stateAfter(1234, 3 * n));

    // From state 1234: copy 0 on the way out from A to B, copies 1 to 3 on the way back.
    const double x[4] = {0.7788933988464003, 1.5289773247474594, 1.7524338511307107,
                         0.967375713370159};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(i).x, x[i]) << i;
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(at(i).x, 0.0) << i;
        EXPECT_LE(at(i).x, 2.0) << i;
        EXPECT_EQ(at(i).y, 0.0);
        EXPECT_EQ(at(i).z, 0.0);
    }
}

// The top draw for the edge (32767) makes L the whole perimeter, which no running length
// exceeds: the copy goes on the last edge, here the zero-length closing edge from A back to A,
// so it lands on A whatever the position draw says (not somewhere along B to A).
TEST_F(Sampling, TopEdgeDrawTakesTheLastEdge) {
    int a = host.addPoint(0, 0, 0), b = host.addPoint(2, 0, 0);
    host.addPolygon({a, b, a});
    uint32_t seed = 0;
    for (;; ++seed) {
        HostRandom r{seed};
        hostRandomNext(&r);
        int edge = hostRandomNext(&r), position = hostRandomNext(&r);
        if (edge == 32767 && position > 0 && position < 32767) break;
    }
    gLite.random.state = seed;
    ASSERT_EQ(sample(LOCATIONS_ALONG_EDGES, 1), 0);
    EXPECT_EQ(at(0).x, 0.0);
    EXPECT_EQ(at(0).y, 0.0);
    EXPECT_EQ(at(0).z, 0.0);
}

TEST_F(Sampling, AlongEdgesWithoutAnyEdgeLengthFailsWithAMessage) {
    int a = host.addPoint(0, 0, 0);
    host.addPolygon({a});
    host.addPolygon({a, a});
    uint32_t before = gLite.random.state;
    EXPECT_EQ(sample(LOCATIONS_ALONG_EDGES, 3), 4);
    EXPECT_EQ(host.errors(), (Strings{"The template object has no edges to place copies on."}));
    EXPECT_EQ(gLite.random.state, before);
}

// One draw for the triangle, then pairs (a, b) until a + b <= 1.
TEST_F(Sampling, OnPolygonsDrawsATriangleAndThenPairs) {
    host.addTriangle({0, 0, 0}, {0, 0, 4}, {2, 0, 0});   // area 4
    host.addTriangle({10, 1, 0}, {10, 1, 1}, {11, 1, 0});  // area 0.5
    gLite.random.state = 99;
    const int n = 40;
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, n), 0);

    // From state 99: copies 0 to 7 in the large triangle, copy 8 in the small one.
    EXPECT_EQ(at(0).x, 1.3175450910977509);
    EXPECT_EQ(at(0).z, 0.8944364757225257);
    EXPECT_EQ(at(2).x, 0.25824762718588823);
    EXPECT_EQ(at(2).z, 2.086733603930784);
    EXPECT_EQ(at(8).x, 10.483718375194556);
    EXPECT_EQ(at(8).y, 1.0);
    EXPECT_EQ(at(8).z, 0.011291848506118961);
    EXPECT_EQ(gLite.random.state, 2738432971u) << "200 draws";
    for (int i = 0; i < n; ++i) EXPECT_EQ(gLite.copyNormals[i].y, 0.0) << "no alignment asked";
}

TEST_F(Sampling, OnPolygonsWritesNormalsWhenAligning) {
    host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    setIndex(SLOT_ALIGN, 1);
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 3), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gLite.copyNormals[i].x, 0.0);
        EXPECT_EQ(gLite.copyNormals[i].y, 1.0);
        EXPECT_EQ(gLite.copyNormals[i].z, 0.0);
    }
}

TEST_F(Sampling, QuadrangleAnywhereRefusesTheTemplate) {
    host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    int a = host.addPoint(0, 0, 0), b = host.addPoint(1, 0, 0), c = host.addPoint(1, 0, 1),
        d = host.addPoint(0, 0, 1);
    host.addPolygon({a, b, c, d});
    uint32_t before = gLite.random.state;
    EXPECT_EQ(sample(LOCATIONS_ON_POLYGONS, 5), 5);
    EXPECT_EQ(host.errors(), (Strings{"Template object must be tripled."}));
    EXPECT_FALSE(host.messageLog[0].second.has_value());
    EXPECT_EQ(gLite.random.state, before);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(at(i).x, 0.0);
}

struct DegenerateCase {
    const char *name;
    fake::Vec3 p0, p1, p2;
    int expected;
};

class DegenerateTriangles : public Sampling,
                            public ::testing::WithParamInterface<DegenerateCase> {};

TEST_P(DegenerateTriangles, FirstAndSecondEdgesAreChecked) {
    const DegenerateCase &c = GetParam();
    host.addTriangle({5, 0, 0}, {5, 0, 1}, {6, 0, 0});  // a good one, so only the test decides
    host.addTriangle(c.p0, c.p1, c.p2);
    EXPECT_EQ(sample(LOCATIONS_ON_POLYGONS, 2), c.expected);
    Strings expected;
    if (c.expected == 4) expected.push_back("Degenerate template polygon found.  Aborting.");
    EXPECT_EQ(host.errors(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateTriangles,
    ::testing::Values(DegenerateCase{"FirstEdgeShort", {0, 0, 0}, {0, 0, 5e-7}, {1, 0, 0}, 4},
                      DegenerateCase{"SecondEdgeShort", {0, 0, 0}, {1, 0, 0}, {0, 9e-7, 0}, 4},
                      DegenerateCase{"SecondAndThirdCoincide", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, 0},
                      DegenerateCase{"Collinear", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A collinear triangle whose 1 - c*c rounds below zero gets weight 0 and is never chosen.
TEST_F(Sampling, CollinearTriangleNeverTakesACopy) {
    host.addTriangle({0, 0, 0}, {0.1, 0.2, 0.3}, {0.3, 0.6, 0.9});
    host.addTriangle({5, 0, 0}, {5, 0, 1}, {6, 0, 0});
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 30), 0);
    for (int i = 0; i < 30; ++i) EXPECT_GE(at(i).x, 5.0) << i;
}

TEST_F(Sampling, LinesOnlyGiveNoWeightAndAClearError) {
    int a = host.addPoint(0, 0, 0), b = host.addPoint(1, 0, 0);
    host.addPolygon({a, b});
    host.addPolygon({a});
    EXPECT_EQ(sample(LOCATIONS_ON_POLYGONS, 2), 4);
    EXPECT_EQ(host.errors(), (Strings{"The template object has no triangle to place copies on."}));
}

TEST_F(Sampling, AngleLimitZeroLeavesNoTriangle) {
    host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});  // faces straight up: n.y = 1, not > 1
    setIndex(SLOT_ANGLE_DEPENDENT, 1);
    setFloat(SLOT_ANGLE_LIMIT, 0);
    EXPECT_EQ(sample(LOCATIONS_ON_POLYGONS, 2), 4);
    EXPECT_EQ(host.errors(), (Strings{"No template triangle faces upwards within the limit angle."}));
}

TEST_F(Sampling, AngleLimitNinetyTakesOnlyTrianglesNotFacingDown) {
    host.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1});     // faces down
    host.addTriangle({10, 0, 0}, {10, 0, 1}, {11, 0, 0});  // faces up
    setIndex(SLOT_ANGLE_DEPENDENT, 1);
    setFloat(SLOT_ANGLE_LIMIT, 90);
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 40), 0);
    for (int i = 0; i < 40; ++i) EXPECT_GE(at(i).x, 10.0) << i;
}

TEST_F(Sampling, TriangleSamplesStayInsideTheTriangle) {
    host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 500), 0);
    for (int i = 0; i < 500; ++i) {
        EXPECT_GE(at(i).x, 0.0);
        EXPECT_GE(at(i).z, 0.0);
        EXPECT_LE(at(i).x + at(i).z, 1.0 + 1e-15);
    }
}

// The binary search over the running sums picks exactly the entry of the literal search,
// with zero weights, ties, equal sums and draws at both ends of the range.
TEST(WeightedChoice, FastSearchEqualsTheLinearSearch) {
    std::mt19937 gen(2024);
    std::uniform_int_distribution<int> kind(0, 5), size(1, 60);
    HostRandom r{7};
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<double> w(size(gen));
        for (double &x : w) {
            switch (kind(gen)) {
                case 0: x = 0.0; break;
                case 1: x = 1.0; break;
                case 2: x = 0.1; break;
                case 3: x = std::uniform_real_distribution<double>(0, 1e-9)(gen); break;
                default: x = std::uniform_real_distribution<double>(0, 100)(gen); break;
            }
        }
        std::vector<double> sums = runningSums(w);
        double total = sums.back();
        int lastPositive = -1;
        for (size_t k = 0; k < w.size(); ++k)
            if (w[k] > 0) lastPositive = (int)k;
        std::vector<double> draws = {0.0, total, 32767 * (1.0 / 32767) * total};
        for (int d = 0; d < 8; ++d) draws.push_back(hostRandomNext(&r) * (1.0 / 32767) * total);
        for (int d = 0; d < 4; ++d) draws.push_back(sums[gen() % sums.size()]);  // exact ties
        for (double R : draws) {
            int expected = linearChoice(w, R);
            int got = chooseByRunningSum(sums.data(), (int)sums.size(), R, lastPositive);
            if (expected < 0) {
                EXPECT_EQ(got, lastPositive) << "draw at the top takes the last positive entry";
            } else {
                EXPECT_EQ(got, expected) << "round " << round << " R " << R;
            }
            if (got >= 0 && total > 0) {
                EXPECT_GT(w[got], 0.0) << "zero weights are never chosen";
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 40000);
}

// ---- the looked-up choice against the literal search ------------------------------------------

// Random weights with runs of zeros, equal weights (ties of the running sums), tiny and large
// weights; never all zero.
std::vector<double> randomWeights(std::mt19937 &gen, int size) {
    std::uniform_int_distribution<int> kind(0, 6);
    std::vector<double> w(size);
    for (size_t k = 0; k < w.size(); ++k) {
        switch (kind(gen)) {
            case 0:
            case 1: w[k] = 0.0; break;
            case 2: w[k] = 1.0; break;
            case 3: w[k] = 0.1; break;
            case 4: w[k] = std::uniform_real_distribution<double>(0, 1e-9)(gen); break;
            default: w[k] = std::uniform_real_distribution<double>(0, 100)(gen); break;
        }
    }
    // Zero runs at both ends, which the top and bottom draws must step over.
    for (int k = 0; k < size / 10; ++k) w[k] = w[size - 1 - k] = 0.0;
    w[size / 2] = 3.0;
    return w;
}

int lastPositiveOf(const std::vector<double> &w) {
    int last = -1;
    for (size_t k = 0; k < w.size(); ++k)
        if (w[k] > 0) last = (int)k;
    return last;
}

// What the literal search gives for R, the draw at the top taking the last positive entry.
int literalChoice(const std::vector<double> &w, double R) {
    int j = linearChoice(w, R);
    return j < 0 ? lastPositiveOf(w) : j;
}

// One-draw tables: every one of the 32 768 draws gives the entry of the literal search.
TEST(WeightedChoice, LookupEqualsTheLiteralSearchForEveryDraw) {
    std::mt19937 gen(11);
    for (int size : {1, 2, 3, 7, 60, 1000, 32767, 32768}) {
        std::vector<double> w = randomWeights(gen, size);
        std::vector<double> sums = runningSums(w);
        WeightChoice c;
        int fallback = lastPositiveOf(w);
        ASSERT_EQ(buildWeightChoice(sums.data(), size, fallback, &c), SAMPLE_OK);
        EXPECT_FALSE(c.twoDraws) << "one draw per choice up to 32768 entries";
        int mismatches = 0;
        for (int d = 0; d < 32768; ++d) {
            double R = d * (1.0 / 32767) * sums.back();
            int expected = size <= 1000 ? literalChoice(w, R)
                                        : chooseByRunningSum(sums.data(), size, R, fallback);
            mismatches += choiceForDraws(&c, d, 0) != expected;
        }
        EXPECT_EQ(mismatches, 0) << size << " entries";
        releaseWeightChoice(&c);
    }
}

// Two-draw tables: the run of candidates for d1 always holds the entry for (d1, d2).
TEST(WeightedChoice, LookupEqualsTheLiteralSearchForPairsOfDraws) {
    std::mt19937 gen(12);
    std::uniform_int_distribution<int> draw(0, 32767);
    for (int size : {32769, 40000, 250000}) {
        std::vector<double> w = randomWeights(gen, size);
        std::vector<double> sums = runningSums(w);
        WeightChoice c;
        int fallback = lastPositiveOf(w);
        ASSERT_EQ(buildWeightChoice(sums.data(), size, fallback, &c), SAMPLE_OK);
        ASSERT_TRUE(c.twoDraws);
        auto R = [&](int d1, int d2) {
            return (double)(d1 * 32768 + d2) * (1.0 / 1073741823) * sums.back();
        };
        std::vector<std::pair<int, int>> pairs = {{0, 0}, {0, 1}, {0, 32767}, {32767, 0},
                                                  {32767, 32766}, {32767, 32767}, {16384, 0}};
        for (int k = 0; k < 20000; ++k) pairs.push_back({draw(gen), draw(gen)});
        for (int d1 = 0; d1 < 32768; d1 += 97) pairs.push_back({d1, 32767});
        int mismatches = 0, literal = 0;
        for (auto [d1, d2] : pairs) {
            int got = choiceForDraws(&c, d1, d2);
            int expected = chooseByRunningSum(sums.data(), size, R(d1, d2), fallback);
            if (literal < 300 || d1 == 0 || d1 == 32767) {
                expected = literalChoice(w, R(d1, d2));
                ++literal;
            }
            mismatches += got != expected;
            if (got >= 0) mismatches += !(w[got] > 0);  // a zero weight is never chosen
        }
        EXPECT_EQ(mismatches, 0) << size << " entries";
        EXPECT_EQ(choiceForDraws(&c, 32767, 32767), fallback) << "the top of the range";
        releaseWeightChoice(&c);
    }
}

// Two-draw tables: the pairs of draws right at and around the point where each entry's running
// sum is reached give the entry of the literal search, on tables whose candidate runs are
// short, empty or thousands of entries long.
TEST(WeightedChoice, LookupEqualsTheLiteralSearchAtEveryEntrysBoundary) {
    std::mt19937 gen(13);
    struct Table {
        const char *name;
        std::vector<double> w;
    };
    std::vector<Table> tables;
    tables.push_back({"random", randomWeights(gen, 40000)});
    std::vector<double> skewed(50000, 1e-12);
    skewed[25000] = 1.0;  // almost every entry in one part, most parts without any
    skewed[0] = skewed[49999] = 0.0;
    tables.push_back({"skewed", skewed});
    std::vector<double> even(65537, 0.25);  // sums that fall on many parts' edges
    tables.push_back({"even", even});
    for (const Table &t : tables) {
        int size = (int)t.w.size();
        std::vector<double> sums = runningSums(t.w);
        WeightChoice c;
        int fallback = lastPositiveOf(t.w);
        ASSERT_EQ(buildWeightChoice(sums.data(), size, fallback, &c), SAMPLE_OK);
        ASSERT_TRUE(c.twoDraws);
        const int top = 32768 * 32768 - 1;
        auto R = [&](int v) { return (double)v * (1.0 / 1073741823) * sums.back(); };
        int mismatches = 0, checked = 0;
        for (int j = 0; j < size; ++j) {
            int64_t near = (int64_t)(sums[j] / sums.back() * top);
            for (int64_t v = near - 2; v <= near + 2; ++v) {
                if (v < 0 || v > top) continue;
                int got = choiceForDraws(&c, (int)(v >> 15), (int)(v & 32767));
                mismatches += got != chooseByRunningSum(sums.data(), size, R((int)v), fallback);
                ++checked;
            }
        }
        EXPECT_EQ(mismatches, 0) << t.name << ", " << checked << " pairs";
        releaseWeightChoice(&c);
    }
}

// R = u x total with u from one 15-bit draw reaches at most 32 768 triangles; with two draws
// on a table of more than 32 768 entries the copies reach as many distinct triangles as
// uniform sampling would: 100 000 x (1 - e^-2), about 86 466, for 200 000 copies.
TEST_F(Sampling, EveryTriangleOfALargeGridIsReachable) {
    const int columns = 250, rows = 200;  // 100 000 triangles of equal area
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x) host.addPoint(x, 0, z);
    auto corner = [&](int x, int z) { return z * (columns + 1) + x; };
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            host.addPolygon({corner(x, z), corner(x, z + 1), corner(x + 1, z)});
            host.addPolygon({corner(x + 1, z), corner(x, z + 1), corner(x + 1, z + 1)});
        }
    const int n = 200000;
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, n), 0);
    std::vector<char> reached((size_t)columns * rows * 2, 0);
    for (int i = 0; i < n; ++i) {
        int x = std::min((int)std::floor(at(i).x), columns - 1);
        int z = std::min((int)std::floor(at(i).z), rows - 1);
        int upper = (at(i).x - x) + (at(i).z - z) > 1.0;
        reached[((size_t)z * columns + x) * 2 + upper] = 1;
    }
    long distinct = std::count(reached.begin(), reached.end(), 1);
    EXPECT_NEAR((double)distinct, 86466.0, 0.02 * 86466.0) << distinct;
}

// ---- whole runs pinned by a digest of their tables ---------------------------------------------

// FNV-1a over the bytes of the location and normal tables and the generator's final state.
uint64_t digestOfRun(int n) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void *p, size_t size) {
        const unsigned char *b = (const unsigned char *)p;
        for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(gLite.copyLocations, sizeof(CoordinateSet) * (size_t)n);
    mix(gLite.copyNormals, sizeof(CoordinateSet) * (size_t)n);
    mix(&gLite.random.state, sizeof gLite.random.state);
    return h;
}

// A side x side grid of shared points with uneven heights, two triangles per square, and (when
// `extras`) a few lines, single points, a quadrangle and a pentagon for the edge mode.
void addTerrain(fake::FakeHost &host, int side, bool extras) {
    int first = (int)host.points.size();
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
            host.addPoint(x * 1.5, ((x * 7 + z * 13) % 11) * 0.37, z * 0.75 - (x % 4) * 0.125);
    auto at = [&](int x, int z) { return first + z * (side + 1) + x; };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            host.addPolygon({at(x, z), at(x, z + 1), at(x + 1, z)});
            host.addPolygon({at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    if (!extras) return;
    host.addPolygon({at(0, 0)});
    host.addPolygon({at(1, 1), at(3, 2)});
    host.addPolygon({at(0, 0), at(2, 0), at(2, 2), at(0, 2)});
    host.addPolygon({at(4, 4), at(6, 4), at(7, 6), at(5, 7), at(3, 6)});
}

struct DigestCase {
    const char *name;
    int mode;
    int side;
    bool extras, align, angleDependent;
    int copies;
    uint32_t seed;
    uint64_t digest;
};

class SampledRuns : public Sampling, public ::testing::WithParamInterface<DigestCase> {};

// Every location, normal and draw of a run: on templates of up to 32 768 polygons as the samplers
// have always given them, on larger ones with two draws per polygon choice.
TEST_P(SampledRuns, GiveTheSameTablesBitForBit) {
    const DigestCase &c = GetParam();
    addTerrain(host, c.side, c.extras);
    setIndex(SLOT_ALIGN, c.align);
    setIndex(SLOT_ANGLE_DEPENDENT, c.angleDependent);
    setFloat(SLOT_ANGLE_LIMIT, 75);
    gLite.random.state = c.seed;
    ASSERT_EQ(sample(c.mode, c.copies), 0);
    EXPECT_EQ(digestOfRun(c.copies), c.digest) << std::hex << digestOfRun(c.copies);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, SampledRuns,
    ::testing::Values(
        DigestCase{"EdgesSmall", LOCATIONS_ALONG_EDGES, 12, true, false, false, 5000, 17, 4767790495479356627ull},
        DigestCase{"EdgesAligned", LOCATIONS_ALONG_EDGES, 12, true, true, false, 500, 3, 17931235329831242712ull},
        DigestCase{"PolygonsSmall", LOCATIONS_ON_POLYGONS, 12, false, false, false, 5000, 17, 1483884546255812378ull},
        DigestCase{"PolygonsAligned", LOCATIONS_ON_POLYGONS, 40, false, true, false, 5000, 99, 15967645987477831398ull},
        DigestCase{"PolygonsAngleDependent", LOCATIONS_ON_POLYGONS, 40, false, true, true, 5000,
                   5, 547605107796291141ull},
        DigestCase{"PolygonsAtTheLimit", LOCATIONS_ON_POLYGONS, 128, false, false, false, 20000,
                   8, 11704317500457397603ull},
        DigestCase{"PolygonsTwoDraws", LOCATIONS_ON_POLYGONS, 129, false, true, false, 20000, 8,
                   5428657877637027072ull},
        DigestCase{"EdgesTwoDraws", LOCATIONS_ALONG_EDGES, 129, true, false, false, 20000, 8,
                   1852819257122086934ull},
        DigestCase{"EdgesAtTheLimit", LOCATIONS_ALONG_EDGES, 128, false, false, false, 20000, 8,
                   11942934229546125549ull}),
    [](const auto &info) { return std::string(info.param.name); });

#ifndef NDEBUG
// Where asserts are compiled in (the sanitizer and fuzz builds), the choice table refuses sums
// that break its contract instead of building a table the draws would run past.
TEST(WeightedChoiceDeathTest, SumsThatBreakTheContractAreRefused) {
    const double zero[2] = {0.0, 0.0}, infinite[2] = {1.0, INFINITY}, falling[3] = {1.0, 3.0, 2.0},
                 rising[3] = {1.0, 2.0, 3.0};
    WeightChoice c;
    EXPECT_DEATH(buildWeightChoice(zero, 2, 0, &c), "");
    EXPECT_DEATH(buildWeightChoice(infinite, 2, 1, &c), "");
    EXPECT_DEATH(buildWeightChoice(falling, 3, 2, &c), "");
    EXPECT_DEATH(buildWeightChoice(rising, 3, 3, &c), "") << "a fallback past the table";
    ASSERT_EQ(buildWeightChoice(rising, 3, 2, &c), SAMPLE_OK);
    releaseWeightChoice(&c);
}
#endif

// From state 5 the draws are 54, 28693 and 12255.
TEST(UnitRandom, ScalesDrawsByTheDoubleNearestToOne32767th) {
    resetLiteState();
    gLite.random.state = 5;
    EXPECT_EQ(unitRandom(), 0.0016479995117038484);
    EXPECT_EQ(unitRandom(), 0.8756675923947874);
    EXPECT_EQ(unitRandom(), 0.37400433362834556);
    EXPECT_EQ(1.0 / 32767, 3.051850947599719e-05);
    EXPECT_EQ(32767 * 3.051850947599719e-05 * 3.0, 3.0) << "the top draw times a total gives the total";
}

// The kernels stand alone: they include the ground floor, the host interface and their own header
// only, never the driver, the module state or a stage.
TEST(SamplingKernels, IncludeNothingButTheGroundFloorAndTheHostInterface) {
    std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const char *file : {"lite/sampling.h", "lite/sampling.cpp"}) {
        std::ifstream in(qt::sourceDir() + "/" + file);
        ASSERT_TRUE(in.good()) << file;
        std::string line;
        std::smatch m;
        int includes = 0;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, quoted)) continue;
            std::string to = m[1].str();
            ++includes;
            EXPECT_TRUE(to.rfind("base/", 0) == 0 || to.rfind("host/", 0) == 0 || to == "lite/sampling.h")
                << file << " includes " << to;
        }
        EXPECT_GT(includes, 0) << file;
    }
}

}  // namespace
}  // namespace lite_test
