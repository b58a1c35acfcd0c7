// Density and spacing in process: the spacing grid and the kernel that keeps locations apart,
// the triangles' shares under a density map, the stage's messages, the copy count that follows
// the copies that fit, and the two settings in the Global requester.
#include "lite/locations.h"
#include "lite/placement.h"
#include "lite/requesters.h"
#include "lite/sampling.h"

#include <math.h>

#include <random>

#include "tests/lite/lite_fixture.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

// ---- the spacing grid -----------------------------------------------------------------------

struct GridCase {
    const char *name;
    double distance;
    int capacity;
    std::vector<CoordinateSet> points;  // offered in order
    std::vector<bool> accepted;
};

class SpacingGridCases : public ::testing::TestWithParam<GridCase> {};

TEST_P(SpacingGridCases, AcceptExactlyThePointsNoCloserThanTheDistance) {
    const GridCase &c = GetParam();
    SpacingGrid grid;
    ASSERT_EQ(buildSpacingGrid(c.capacity, c.distance, 1e6, &grid), SAMPLE_OK);
    std::vector<bool> accepted;
    for (const CoordinateSet &p : c.points) accepted.push_back(acceptSpaced(&grid, p));
    EXPECT_EQ(accepted, c.accepted);
    releaseSpacingGrid(&grid);
}

const double kBelowOne = 0.99999999999999989;  // the double just below 1

INSTANTIATE_TEST_SUITE_P(
    Cases, SpacingGridCases,
    ::testing::Values(
        GridCase{"ExactlyTheDistanceIsFarEnough", 1, 8, {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}},
                 {true, true, true}},
        GridCase{"AHairCloserIsNot", 1, 8, {{0, 0, 0}, {kBelowOne, 0, 0}, {0, kBelowOne, 0}},
                 {true, false, false}},
        GridCase{"InThreeDimensions", 1, 8, {{0, 0, 0}, {0.5, 0.5, 0.5}, {0.6, 0.6, 0.6}},
                 {true, false, true}},
        // Cells are two distances wide: these lie in neighbouring cells on both sides of 0 and
        // of the cell boundary at 2.
        GridCase{"AcrossCellBoundaries",
                 1,
                 8,
                 {{-0.25, 0, 0}, {0.5, 0, 0}, {1.95, 3, 0}, {2.05, 3.5, 0}, {-2.01, -2, -2}, {-1.99, -2.5, -2}},
                 {true, false, true, false, true, false}},
        GridCase{"FarFromTheOrigin", 0.001, 8,
                 {{123456.7891, -98765.4321, 5e5}, {123456.7895, -98765.4321, 5e5}, {123456.7901, -98765.4321, 5e5}},
                 {true, false, true}},
        GridCase{"NoRoomLeft", 10, 2, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {true, true, false}},
        // Cells (0, 0, 0) and (698, 3772, 1466) meet in one slot of the table, under one tag: the
        // second cell's location still marks its own cell as holding one.
        GridCase{"TwoCellsInOneSlot", 1, 3, {{1, 1, 1}, {1397, 7545, 2933}, {1397.5, 7545, 2933}},
                 {true, true, false}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the kernel against the literal filter --------------------------------------------------

// A grid of side x side squares, two triangles each, over points of uneven heights, with their
// normals, and the choice by area.
struct Triangles {
    std::vector<TriangleGeometry> geometry;
    std::vector<CoordinateSet> normals;
    std::vector<double> sums;
    WeightChoice choice{};
    TriangleArrays arrays{};

    explicit Triangles(int side) {
        auto at = [](int x, int z) { return CoordinateSet{x * 1.0, 0.25 * ((x * 7 + z * 3) % 5), z * 1.0}; };
        double total = 0;
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                for (int half = 0; half < 2; ++half) {
                    CoordinateSet o = half ? at(x + 1, z + 1) : at(x, z);
                    CoordinateSet a = half ? at(x + 1, z) : at(x, z + 1), b = half ? at(x, z + 1) : at(x + 1, z);
                    CoordinateSet f{a.x - o.x, a.y - o.y, a.z - o.z}, e{b.x - o.x, b.y - o.y, b.z - o.z};
                    geometry.push_back({o, f, e});
                    normals.push_back({f.x, double(geometry.size()), e.z});  // any tag of the triangle
                    sums.push_back(total += 0.5 + 0.01 * ((x + z) % 3));
                }
        EXPECT_EQ(buildWeightChoice(sums.data(), (int)sums.size(), (int)sums.size() - 1, &choice), SAMPLE_OK);
        arrays = {(int)geometry.size(), geometry.data(), normals.data()};
    }
    ~Triangles() { releaseWeightChoice(&choice); }
};

struct KernelCase {
    const char *name;
    int side, n;
    double distance;
    uint32_t seed;
    bool fits;  // room for all n
};

class SpacedKernel : public ::testing::TestWithParam<KernelCase> {};

// The kernel gives what drawing the plain sampler's candidates one by one and keeping each one
// no closer than the distance to those kept before gives: the same locations, normals and count,
// and the generator right after the last candidate it looked at.
TEST_P(SpacedKernel, KeepsThePlainCandidatesThatAreFarEnoughInTheirOrder) {
    const KernelCase &c = GetParam();
    Triangles t(c.side);
    const int64_t budget = 30 * (int64_t)c.n;
    std::vector<CoordinateSet> candidates(budget), candidateNormals(budget);
    HostRandom plain{c.seed};
    sampleTriangles(&t.arrays, &t.choice, &plain, (int)budget, candidates.data(), candidateNormals.data());
    std::vector<CoordinateSet> kept, keptNormals;
    int64_t looked = 0;
    for (; looked < budget && (int)kept.size() < c.n; ++looked) {
        const CoordinateSet &p = candidates[looked];
        bool far = true;
        for (const CoordinateSet &q : kept) {
            double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
            far = far && !(dx * dx + dy * dy + dz * dz < c.distance * c.distance);
        }
        if (!far) continue;
        kept.push_back(p);
        keptNormals.push_back(candidateNormals[looked]);
    }
    HostRandom after{c.seed};
    std::vector<CoordinateSet> scratch(looked);
    sampleTriangles(&t.arrays, &t.choice, &after, (int)looked, scratch.data(), nullptr);

    SpacingGrid grid;
    ASSERT_EQ(buildSpacingGrid(c.n, c.distance, c.side + 2.0, &grid), SAMPLE_OK);
    std::vector<CoordinateSet> locations(c.n), normals(c.n);
    HostRandom random{c.seed};
    int placed = sampleTrianglesApart(&t.arrays, &t.choice, &random, c.n, budget, &grid, locations.data(),
                                      normals.data());
    releaseSpacingGrid(&grid);
    EXPECT_EQ(placed == c.n, c.fits) << placed;
    ASSERT_EQ(placed, (int)kept.size());
    for (int i = 0; i < placed; ++i) {
        ASSERT_EQ(memcmp(&locations[i], &kept[i], sizeof kept[i]), 0) << i;
        ASSERT_EQ(memcmp(&normals[i], &keptNormals[i], sizeof kept[i]), 0) << i;
    }
    EXPECT_EQ(random.state, after.state) << "after " << looked << " candidates";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpacedKernel,
    ::testing::Values(KernelCase{"RoomForAll", 10, 60, 0.7, 5, true},
                      KernelCase{"FullTemplate", 4, 200, 1.0, 7, false},
                      KernelCase{"ManyBatches", 30, 1500, 0.5, 11, true},
                      KernelCase{"ManyRejections", 30, 1300, 0.6, 3, true},
                      KernelCase{"RunsOutOfCandidates", 20, 700, 0.9, 2, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the stage: shares, messages, the copies that fit ----------------------------------------

class Density : public LiteTest {
protected:
    static void setMap(const char *name) { strcpy(gLite.densityMapName, name); }
    // The running sums of the triangles' shares, as the scan records them.
    std::vector<double> shares() {
        connect();
        DensityMap density;
        const DensityMap *d = nullptr;
        if (gLite.densityMapName[0]) {
            EXPECT_EQ(openDensityMap(fake::lookupService, gLite.densityMapName, &density), LITE_OK);
            d = &density;
        }
        TemplateTriangles g;
        EXPECT_EQ(gatherTriangles(&host.session, d, &g), LITE_OK);
        std::vector<double> out(g.table.runningSums, g.table.runningSums + g.table.nextIndex);
        releaseTriangles(&g);
        return out;
    }
    // Two unit right triangles side by side, facing up (points 0 to 5).
    void addTwoTriangles() {
        host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        host.addTriangle({5, 0, 0}, {5, 0, 1}, {6, 0, 0});
    }
};

// Area x the mean of the corners' weights, each clamped to [0, 1]; a point without a weight
// counts 0.  With angle dependence the slope factor multiplies the share too.
TEST_F(Density, ATrianglesShareIsItsAreaTimesItsCornersMeanWeight) {
    addTwoTriangles();
    host.addTriangle({0, 0, 10}, {0, 0, 11}, {1, 0, 10});  // no weights at all
    host.weightMaps["paint"] = {{0, 0.25}, {1, 0.5}, {2, 1.0}, {3, 1.5}, {4, -2.0}};
    setMap("paint");
    EXPECT_EQ(shares(), (std::vector<double>{0.29166666666666669, 0.45833333333333337,
                                             0.45833333333333337}));
    EXPECT_EQ(host.weightReads, 9);
    // Tilted by 60 degrees about X, the same triangles keep half of the share at a limit of 90
    // (whose cosine lies a hair below 0).
    setIndex(SLOT_ANGLE_DEPENDENT, 1);
    setFloat(SLOT_ANGLE_LIMIT, 90);
    host.points.clear();
    host.polygons.clear();
    const double c = 0.5, s = 0.8660254037844386;
    host.addTriangle({0, 0, 0}, {0, s, c}, {1, 0, 0});
    host.addTriangle({5, 0, 0}, {5, s, c}, {6, 0, 0});
    std::vector<double> sums = shares();
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_NEAR(sums[0], 0.5 * 0.5 * 7 / 12, 1e-11);
    EXPECT_NEAR(sums[1] - sums[0], 0.5 * 0.5 * 1 / 3, 1e-11);
}

// Without a name, and in the other modes whatever the name, the service is never looked up and
// the draws are those of the plain sampler.
TEST_F(Density, TheMapCountsOnPolygonsOnly) {
    addTwoTriangles();
    host.weightMaps["paint"] = {{0, 1.0}};
    gLite.random.state = 21;
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 30), LITE_OK);
    std::vector<CoordinateSet> plain(gLite.copyLocations, gLite.copyLocations + 30);
    for (int mode : {LOCATIONS_ALONG_EDGES, LOCATIONS_AT_EVERY_POINT}) {
        setMap("no such map");
        host.lookups.clear();
        EXPECT_EQ(sample(mode, 6), LITE_OK) << mode;
        EXPECT_EQ(countOf(host.lookups, QDL_SERVICE_WEIGHT_MAPS), 0) << mode;
    }
    EXPECT_TRUE(host.errors().empty());
    setMap("");
    host.missingServices.insert(QDL_SERVICE_WEIGHT_MAPS);
    gLite.random.state = 21;
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 30), LITE_OK);
    EXPECT_EQ(memcmp(plain.data(), gLite.copyLocations, sizeof(CoordinateSet) * 30), 0);
}

struct MapFailure {
    const char *name;
    const char *map;
    bool withoutService, outOfMemory, angleDependent;
    int code;
    const char *message;
};

class DensityFailures : public Density, public ::testing::WithParamInterface<MapFailure> {};

// Each failure shows its line, draws nothing and makes nothing; a map that is not to blame for
// an empty template leaves the template's own message.
TEST_P(DensityFailures, ShowTheirMessageAndDrawNothing) {
    const MapFailure &c = GetParam();
    addTwoTriangles();
    host.weightMaps["paint"] = {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, -1.0}};
    host.weightMaps["unpainted"] = {};
    if (c.withoutService) host.missingServices.insert(QDL_SERVICE_WEIGHT_MAPS);
    host.weightMapsOutOfMemory = c.outOfMemory;
    setIndex(SLOT_ANGLE_DEPENDENT, c.angleDependent);
    setFloat(SLOT_ANGLE_LIMIT, 0);
    setMap(c.map);
    uint32_t before = gLite.random.state;
    EXPECT_EQ(sample(LOCATIONS_ON_POLYGONS, 4), c.code);
    EXPECT_EQ(host.errors(), (Strings{c.message}));
    EXPECT_EQ(gLite.random.state, before);
    EXPECT_EQ(host.openSessions, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DensityFailures,
    ::testing::Values(
        MapFailure{"UnknownName", "Paint", false, false, false, LITE_STOPPED,
                   "The template has no weight map named \"Paint\"."},
        MapFailure{"AllZero", "paint", false, false, false, LITE_STOPPED,
                   "The weight map \"paint\" leaves no template triangle a share."},
        MapFailure{"NoWeightAtAll", "unpainted", false, false, false, LITE_STOPPED,
                   "The weight map \"unpainted\" leaves no template triangle a share."},
        MapFailure{"TheSlopeLeavesNothingFirst", "paint", false, false, true, LITE_STOPPED,
                   "No template triangle faces upwards within the limit angle."},
        MapFailure{"OldHost", "paint", true, false, false, LITE_MISSING_SERVICE,
                   "This host cannot read weight maps."},
        MapFailure{"HostOutOfMemory", "paint", false, true, false, LITE_STOPPED,
                   "Not enough memory to sample the template."}),
    [](const auto &info) { return std::string(info.param.name); });

// A whole activation with too little room: the message, then every stage makes the copies that
// fit: the project, the pastes, both monitors.
TEST_F(Density, FewerCopiesThanAskedGoOnWithThoseThatFit) {
    host.addTriangle({0, 0, 0}, {0, 0, 2}, {2, 0, 0});
    host.layerCount = 3;
    host.emptyMask = 4;
    scriptGlobal({{"Number Of Copies:", 40},
                  {"Minimum Distance (Polygons only):", 1.0},
                  {"Random Seed:", 4},
                  {"Avoid random seed regeneration:", "Yes"},
                  {"Create Surfacing Template:", "Yes"}});
    scriptCompleted();
    ASSERT_EQ(activate(), LITE_OK);
    ASSERT_EQ(host.infos().size(), 1u);
    EXPECT_EQ(host.infos()[0], "Only 3 of 40 copies fit at the minimum distance.");
    EXPECT_EQ(countOf(host.commandNames(), "MOVE"), 3);
    EXPECT_EQ(countOf(host.commandNames(), "PASTE"), 3 + 3);
    EXPECT_EQ(host.monitorTitles, (Strings{"Creating 3 copies...", "Creating 3 surfacing copies..."}));
    // The next run with room for every copy makes them all.
    host.answers.clear();
    host.commandLog.clear();
    host.monitorTitles.clear();
    host.messageLog.clear();
    host.editedMask = 1;  // back from the surfacing layer, which is empty again
    host.emptyMask = 4;
    scriptGlobal({{"Minimum Distance (Polygons only):", 0.0}});
    scriptCompleted();
    ASSERT_EQ(activate(), LITE_OK);
    EXPECT_TRUE(host.infos().empty());
    EXPECT_EQ(countOf(host.commandNames(), "MOVE"), 40);
}

// A distance that is no positive number is no distance: the plain sampler's locations.
TEST_F(Density, NoPositiveDistanceIsNoDistance) {
    host.addTriangle({0, 0, 0}, {0, 0, 2}, {2, 0, 0});
    gLite.random.state = 8;
    ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 50), LITE_OK);
    std::vector<CoordinateSet> plain(gLite.copyLocations, gLite.copyLocations + 50);
    uint32_t plainState = gLite.random.state;
    for (double d : {-1.0, (double)NAN, -(double)INFINITY, (double)INFINITY}) {
        setFloat(SLOT_MIN_DISTANCE, d);
        gLite.random.state = 8;
        ASSERT_EQ(sample(LOCATIONS_ON_POLYGONS, 50), LITE_OK) << d;
        EXPECT_EQ(memcmp(plain.data(), gLite.copyLocations, sizeof(CoordinateSet) * 50), 0) << d;
        EXPECT_EQ(gLite.random.state, plainState) << d;
        EXPECT_FALSE(gLite.copiesCut) << d;
    }
    // Along the edges the distance is not used either.
    setFloat(SLOT_MIN_DISTANCE, 100);
    ASSERT_EQ(sample(LOCATIONS_ALONG_EDGES, 50), LITE_OK);
    EXPECT_FALSE(gLite.copiesCut);
    EXPECT_TRUE(host.infos().empty());
}

// ---- the two settings in the Global requester ----------------------------------------------

TEST_F(Density, TheMapNameKeepsItsBufferAcrossShowingsAndActivations) {
    host.addPoint(0, 0, 0);
    scriptGlobal({{"Density Weight Map (Polygons only):", std::string("meadow")},
                  {"Minimum Distance (Polygons only):", 2.5}});
    host.answer(kMain, {{"Settings:", "Global"}, {" ", "Continue"}});
    host.cancel(kGlobal);
    activate();
    EXPECT_STREQ(gLite.densityMapName, "meadow");
    EXPECT_EQ(gLite.settings[SLOT_MIN_DISTANCE].vec[0], 2.5);
    EXPECT_EQ(tvText(&gLite.settings[SLOT_DENSITY_MAP]), gLite.densityMapName) << "its own buffer";
    const fake::Showing *shown = host.lastShowing(kGlobal);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->controls[13].text, "meadow") << "the next showing, cancelled";
    EXPECT_EQ(shown->controls[13].width, 48);

    // The next activation shows it again; a name longer than the buffer is refused.
    host.showings.clear();
    scriptGlobal({{"Density Weight Map (Polygons only):", std::string(256, 'm')}});
    host.answer(kMain, {{"Settings:", "Global"}, {" ", "Continue"}});
    host.cancel(kGlobal);
    activate();
    ASSERT_NE(host.lastShowing(kGlobal), nullptr);
    EXPECT_EQ(host.showings[1].controls[13].text, "meadow");
    EXPECT_EQ(host.errors(),
              (Strings{"Density Weight Map is longer than 255 characters; the previous name is kept."}));
    EXPECT_STREQ(gLite.densityMapName, "meadow");
    EXPECT_EQ(host.lastShowing(kGlobal)->controls[13].text, "meadow");

    // An empty field is no map.
    scriptGlobal({{"Density Weight Map (Polygons only):", std::string()}});
    activate();
    EXPECT_STREQ(gLite.densityMapName, "");
}

}  // namespace
}  // namespace lite_test
