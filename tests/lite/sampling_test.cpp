// Location sampling: the three modes, their draws, the template errors and the weighted search.
#include "lite/sampling.h"

#include <math.h>

#include <random>

#include "tests/lite/lite_fixture.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

class Sampling : public LiteTest {
protected:
    // Runs one sampler for `n` copies as the driver would.
    int sample(int mode, int n) {
        connect();
        allocateCopyTables(n);
        setIndex(SLOT_LOCATIONS, mode);
        setIndex(SLOT_COPY_COUNT, n);
        return gatherLocations(fake::lookupService, &host.commands);
    }
    static const CoordinateSet &at(int i) { return g_lite.copyLocations[i]; }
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
    uint32_t before = g_lite.random.state;
    ASSERT_EQ(sample(LOCATIONS_AT_EVERY_POINT, 3), 0);
    EXPECT_EQ(at(0).x, 1);
    EXPECT_EQ(at(1).y, 5.5);
    EXPECT_EQ(at(2).z, -9);
    EXPECT_EQ(g_lite.random.state, before);
    EXPECT_EQ(host.openSessions, 0);
}

// A two-point line counts its one segment twice; a one-point polygon is never chosen.
TEST_F(Sampling, AlongEdgesFollowsTheThreeDrawsOfEachCopy) {
    int a = host.addPoint(0, 0, 0), b = host.addPoint(2, 0, 0), c = host.addPoint(5, 5, 5);
    host.addPolygon({c});
    host.addPolygon({a, b});
    host.addPolygon({c});
    g_lite.random.state = 1234;
    const int n = 50;
    ASSERT_EQ(sample(LOCATIONS_ALONG_EDGES, n), 0);
    EXPECT_EQ(g_lite.random.state, stateAfter(1234, 3 * n));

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
    g_lite.random.state = seed;
    ASSERT_EQ(sample(LOCATIONS_ALONG_EDGES, 1), 0);
    EXPECT_EQ(at(0).x, 0.0);
    EXPECT_EQ(at(0).y, 0.0);
    EXPECT_EQ(at(0).z, 0.0);
}

TEST_F(Sampling, AlongEdgesWithoutAnyEdgeLengthFailsWithAMessage) {
    int a = host.addPoint(0, 0, 0);
    host.addPolygon({a});
    host.addPolygon({a, a});
    uint32_t before = g_lite.random.state;
    EXPECT_EQ(sample(LOCATIONS_ALONG_EDGES, 3), 4);
    EXPECT_EQ(host.errors(), (Strings{"The template object has no edges to place copies on."}));
    EXPECT_EQ(g_lite.random.state, before);
}

// One draw for the triangle, then pairs (a, b) until a + b <= 1.
TEST_F(Sampling, OnPolygonsDrawsATriangleAndThenPairs) {
    host.addTriangle({0, 0, 0}, {0, 0, 4}, {2, 0, 0});   // area 4
    host.addTriangle({10, 1, 0}, {10, 1, 1}, {11, 1, 0});  // area 0.5
    g_lite.random.state = 99;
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
    EXPECT_EQ(g_lite.random.state, 2738432971u) << "200 draws";
    for (int i = 0; i < n; ++i) EXPECT_EQ(g_lite.copyNormals[i].y, 0.0) << "no alignment asked";
}

TEST_F(Sampling, OnPolygonsWritesNormalsWhenAligning) {
    host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    setIndex(SLOT_ALIGN, 1);
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 3), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_lite.copyNormals[i].x, 0.0);
        EXPECT_EQ(g_lite.copyNormals[i].y, 1.0);
        EXPECT_EQ(g_lite.copyNormals[i].z, 0.0);
    }
}

TEST_F(Sampling, QuadrangleAnywhereRefusesTheTemplate) {
    host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    int a = host.addPoint(0, 0, 0), b = host.addPoint(1, 0, 0), c = host.addPoint(1, 0, 1),
        d = host.addPoint(0, 0, 1);
    host.addPolygon({a, b, c, d});
    uint32_t before = g_lite.random.state;
    EXPECT_EQ(sample(LOCATIONS_ON_POLYGONS, 5), 5);
    EXPECT_EQ(host.errors(), (Strings{"Template object must be tripled."}));
    EXPECT_FALSE(host.messageLog[0].second.has_value());
    EXPECT_EQ(g_lite.random.state, before);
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

// From state 5 the draws are 54, 28693 and 12255.
TEST(UnitRandom, ScalesDrawsByTheDoubleNearestToOne32767th) {
    liteResetState();
    g_lite.random.state = 5;
    EXPECT_EQ(unitRandom(), 0.0016479995117038484);
    EXPECT_EQ(unitRandom(), 0.8756675923947874);
    EXPECT_EQ(unitRandom(), 0.37400433362834556);
    EXPECT_EQ(1.0 / 32767, 3.051850947599719e-05);
    EXPECT_EQ(32767 * 3.051850947599719e-05 * 3.0, 3.0) << "the top draw times a total gives the total";
}

}  // namespace
}  // namespace lite_test
