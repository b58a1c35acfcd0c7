// Location sampling as quendal-modeler runs it: the host's model holds a grid template and its
// mesh-edit session serves it to the plug-in's location stage.
//
//   Whole/MODE/T/N      the stage from its start to its end: the template scan, the draws and
//                       the locations, T triangles and N copies
//   AfterScan/MODE/T/N  everything after the template scan: the choice table, the draws and the
//                       locations
//   DrawsAlone/MODE/T/N the draws of the same run by themselves: two per polygon choice on a
//                       template of more than 32 768 polygons (else one), then the pairs inside
//                       the triangle (On Polygons) or the edge and position draws (Along Edges)
//   Whole/OnPolygons/T/N/map   Whole with a density weight map over every template point
//   Spaced/T/N/D, SpacedWhole/T/N/D   On Polygons, N copies at least D apart: after the scan,
//                       and the whole stage; the counters give the candidates drawn and the
//                       share of them rejected
//   Candidates/T/N/D    the plain sampler after the scan for as many candidates as Spaced drew
//   SpacedKernel/..., CandidatesKernel/...   the same two without the choice table: the
//                       kernels alone
//
// Targets: AfterScan at most 2 x DrawsAlone for On Polygons and 5 x for Along Edges;
// Whole at 2 M x 2 M at most 2.1 x Whole at 1 M x 1 M; Whole with a map at most 1.2 x Whole;
// Spaced at most 3 x Candidates, at a distance where about a third of the candidates are
// rejected.  With QDL_BENCH_SMALL=1 every benchmark runs once at a small size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "headless/common/host_core.h"
#include "headless/modeler/model.h"
#include "headless/modeler/services.h"
#include "lite/locations.h"
#include "lite/sampling.h"
#include "lite/state.h"

namespace {

using namespace qlite;

enum Mode { kOnPolygons = LOCATIONS_ON_POLYGONS, kAlongEdges = LOCATIONS_ALONG_EDGES };

// A template of `triangles` triangles (a grid of columns x rows squares, two each, over shared
// points with uneven heights) in the host's template layer, with the weight map "paint" of a
// weight from 0.2 to 1 at every point.
struct Template {
    qm::Model model{10};
    explicit Template(int triangles) {
        int columns = 1000, rows = triangles / (2 * columns);
        if (rows < 1) {
            rows = 1;
            columns = triangles / 2;
        }
        const int layer = 1;  // layer 2, the template layer
        for (int z = 0; z <= rows; ++z)
            for (int x = 0; x <= columns; ++x)
                model.addPoint(layer, {x * 1.0, 0.1 * ((x * 7 + z * 13) % 11), z * 1.0});
        auto at = [columns](int x, int z) { return (uint32_t)(z * (columns + 1) + x); };
        uint32_t surface = model.surfaceId("Default");
        for (int z = 0; z < rows; ++z)
            for (int x = 0; x < columns; ++x) {
                model.addPolygon(layer, {at(x, z), at(x, z + 1), at(x + 1, z)}, surface);
                model.addPolygon(layer, {at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}, surface);
            }
        qm::LayerWeightMap paint{model.weightMapId("paint"), {}, {}};
        for (uint32_t i = 0; i < model.layer(layer).pointCount(); ++i)
            paint.entries.push_back({i, 0.2f + 0.2f * float((i * 7) % 5)});
        model.layer(layer).weightMaps.push_back(std::move(paint));
    }
};

// One template per size, built once and kept for the process.
Template &templateOf(int triangles) {
    static std::map<int, std::unique_ptr<Template>> cache;
    auto &t = cache[triangles];
    if (!t) t = std::make_unique<Template>(triangles);
    qm::offerModelerServices(t->model);
    return *t;
}

void setChoice(int slot, int value) {
    gLite.settings[slot].type = QDL_TYPE_CHOICE;
    gLite.settings[slot].integer = value;
}

// The plug-in's state for a run of `copies` copies in `mode`.
void prepareRun(Mode mode, int copies) {
    resetLiteState();
    setChoice(SLOT_LOCATIONS, mode);
    gLite.settings[SLOT_COPY_COUNT].type = QDL_TYPE_INTEGER;
    gLite.settings[SLOT_COPY_COUNT].integer = copies;
    allocateCopyTables(copies);
}

const char *modeName(Mode mode) { return mode == kOnPolygons ? "OnPolygons" : "AlongEdges"; }

void setCounters(benchmark::State &state, int copies) {
    state.SetItemsProcessed(state.iterations() * copies);
}

// The whole stage, optionally with the density map or at a minimum distance.
void wholeStage(benchmark::State &state, Mode mode, int triangles, int copies, bool map,
                double distance) {
    templateOf(triangles);
    prepareRun(mode, copies);
    if (map) strcpy(gLite.densityMapName, "paint");
    gLite.settings[SLOT_MIN_DISTANCE] = tvFloat(distance);
    CommandSequence *cs = qm::commandSequence();
    for (auto _ : state) {
        gLite.random.state = 1;
        int r = gatherLocations(qh::lookupService, cs);
        if (r != 0) state.SkipWithError("the location stage failed");
        benchmark::DoNotOptimize(gLite.copyLocations[copies - 1]);
    }
    setCounters(state, copies);
    resetLiteState();
}

void whole(benchmark::State &state, Mode mode, int triangles, int copies) {
    wholeStage(state, mode, triangles, copies, false, 0.0);
}
void wholeWithMap(benchmark::State &state, Mode mode, int triangles, int copies) {
    wholeStage(state, mode, triangles, copies, true, 0.0);
}

void afterScan(benchmark::State &state, Mode mode, int triangles, int copies) {
    templateOf(triangles);
    prepareRun(mode, copies);
    CommandSequence *cs = qm::commandSequence();
    MeshEditSession *session = cs->beginMeshEdit(cs->data, 0, 0, 1);
    TemplateEdges edges;
    TemplateTriangles tris;
    int placed = 0;
    int r = mode == kOnPolygons ? gatherTriangles(session, nullptr, &tris) : gatherEdges(session, &edges);
    if (r != 0) state.SkipWithError("the template scan failed");
    for (auto _ : state) {
        if (mode == kOnPolygons)
            placeOnTriangles(&tris, &gLite.random, copies, gLite.copyLocations,
                             gLite.copyNormals, &placed);
        else
            placeOnEdges(&edges, &gLite.random, copies, gLite.copyLocations);
        benchmark::DoNotOptimize(gLite.copyLocations[copies - 1]);
    }
    if (mode == kOnPolygons)
        releaseTriangles(&tris);
    else
        releaseEdges(&edges);
    session->endMeshEdit(session, 0, 0);
    setCounters(state, copies);
    resetLiteState();
}

void drawsAlone(benchmark::State &state, Mode mode, int triangles, int copies) {
    HostRandom random = {1};
    bool pair = triangles > SINGLE_DRAW_ENTRIES;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < copies; ++i) {
            int d1 = hostRandomNext(&random);
            int d2 = pair ? hostRandomNext(&random) : 0;
            sum += d1 + d2;
            if (mode == kOnPolygons) {
                double a = 1.0, b = 1.0;
                while (a + b > 1.0) {
                    a = unitDraw(&random);
                    b = unitDraw(&random);
                }
                sum += a + b;
            } else {
                sum += unitDraw(&random) + unitDraw(&random);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    setCounters(state, copies);
}

// The gathered template of On Polygons and its choice table, for the spaced runs.
struct Gathered {
    MeshEditSession *session;
    TemplateTriangles triangles;
    WeightChoice choice;
    TriangleArrays arrays;
};

bool gatherFor(int triangles, double distance, Gathered &g) {
    templateOf(triangles);
    prepareRun(kOnPolygons, 1);
    gLite.settings[SLOT_MIN_DISTANCE] = tvFloat(distance);
    CommandSequence *cs = qm::commandSequence();
    g.session = cs->beginMeshEdit(cs->data, 0, 0, 1);
    if (gatherTriangles(g.session, nullptr, &g.triangles) != 0) return false;
    const PolygonWeights &w = g.triangles.table;
    if (buildWeightChoice(w.runningSums, w.nextIndex, w.lastPositive, &g.choice) != SAMPLE_OK)
        return false;
    g.arrays = {w.nextIndex, g.triangles.triangles, g.triangles.normals};
    return true;
}

void releaseGathered(Gathered &g) {
    releaseWeightChoice(&g.choice);
    releaseTriangles(&g.triangles);
    g.session->endMeshEdit(g.session, 0, 0);
    resetLiteState();
}

// The candidates a spaced run of `copies` draws from state 1: the plain candidates kept by the
// same grid until `copies` are kept.
int64_t candidatesOf(const Gathered &g, int copies, double distance, double extent) {
    int64_t budget = 30 * (int64_t)copies;
    std::vector<CoordinateSet> candidates((size_t)budget);
    HostRandom random = {1};
    sampleTriangles(&g.arrays, &g.choice, &random, (int)budget, candidates.data(), nullptr);
    SpacingGrid grid;
    buildSpacingGrid(copies, distance, extent, &grid);
    int64_t k = 0;
    for (int kept = 0; k < budget && kept < copies; ++k) kept += acceptSpaced(&grid, candidates[k]);
    releaseSpacingGrid(&grid);
    return k;
}

// Spaced: everything after the scan (the choice table, the grid, the candidates and the
// filter), as the stage does it, from state 1 every time.
void spaced(benchmark::State &state, int triangles, int copies, double distance) {
    Gathered g;
    if (!gatherFor(triangles, distance, g)) return state.SkipWithError("the template scan failed");
    std::vector<CoordinateSet> locations((size_t)copies);
    int placed = 0;
    for (auto _ : state) {
        HostRandom random = {1};
        placeOnTriangles(&g.triangles, &random, copies, locations.data(), nullptr, &placed);
        benchmark::DoNotOptimize(locations[placed - 1]);
    }
    int64_t drawn = candidatesOf(g, copies, distance, g.triangles.extent);
    state.counters["placed"] = placed;
    state.counters["candidates"] = (double)drawn;
    state.counters["rejected"] = 1.0 - (double)placed / (double)drawn;
    setCounters(state, copies);
    releaseGathered(g);
}

// Candidates: the plain sampler after the same scan for as many candidates as Spaced drew.
void plainCandidates(benchmark::State &state, int triangles, int copies, double distance) {
    Gathered g;
    if (!gatherFor(triangles, distance, g)) return state.SkipWithError("the template scan failed");
    int64_t drawn = candidatesOf(g, copies, distance, g.triangles.extent);
    TemplateTriangles plain = g.triangles;
    plain.distance = 0.0;
    std::vector<CoordinateSet> locations((size_t)drawn);
    int placed = 0;
    for (auto _ : state) {
        HostRandom random = {1};
        placeOnTriangles(&plain, &random, (int)drawn, locations.data(), nullptr, &placed);
        benchmark::DoNotOptimize(locations[drawn - 1]);
    }
    state.counters["candidates"] = (double)drawn;
    setCounters(state, copies);
    releaseGathered(g);
}

// The same two without the choice table, which both build alike: the kernels alone.
void spacedKernel(benchmark::State &state, int triangles, int copies, double distance) {
    Gathered g;
    if (!gatherFor(triangles, distance, g)) return state.SkipWithError("the template scan failed");
    std::vector<CoordinateSet> locations((size_t)copies);
    int placed = 0;
    for (auto _ : state) {
        SpacingGrid grid;
        buildSpacingGrid(copies, distance, g.triangles.extent, &grid);
        HostRandom random = {1};
        placed = sampleTrianglesApart(&g.arrays, &g.choice, &random, copies, 30 * (int64_t)copies, &grid,
                                      locations.data(), nullptr);
        releaseSpacingGrid(&grid);
        benchmark::DoNotOptimize(locations[placed - 1]);
    }
    setCounters(state, copies);
    releaseGathered(g);
}

void plainKernel(benchmark::State &state, int triangles, int copies, double distance) {
    Gathered g;
    if (!gatherFor(triangles, distance, g)) return state.SkipWithError("the template scan failed");
    int64_t drawn = candidatesOf(g, copies, distance, g.triangles.extent);
    std::vector<CoordinateSet> locations((size_t)drawn);
    for (auto _ : state) {
        HostRandom random = {1};
        sampleTriangles(&g.arrays, &g.choice, &random, (int)drawn, locations.data(), nullptr);
        benchmark::DoNotOptimize(locations[drawn - 1]);
    }
    setCounters(state, copies);
    releaseGathered(g);
}

void spacedWhole(benchmark::State &state, int triangles, int copies, double distance) {
    wholeStage(state, kOnPolygons, triangles, copies, false, distance);
}

void addSpaced(const char *kind, void (*f)(benchmark::State &, int, int, double), int triangles,
               int copies, double distance, bool small) {
    char name[128];
    snprintf(name, sizeof name, "%s/%d/%d/%g", kind, triangles, copies, distance);
    auto *b = benchmark::RegisterBenchmark(
        name, [=](benchmark::State &s) { f(s, triangles, copies, distance); });
    b->Unit(benchmark::kMillisecond);
    if (small)
        b->Iterations(1);
    else
        b->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);
}

void add(const char *kind, void (*f)(benchmark::State &, Mode, int, int), Mode mode,
         int triangles, int copies, bool small, const char *suffix = "") {
    std::string name = std::string(kind) + "/" + modeName(mode) + "/" + std::to_string(triangles) +
                       "/" + std::to_string(copies) + suffix;
    auto *b = benchmark::RegisterBenchmark(
        name.c_str(), [=](benchmark::State &s) { f(s, mode, triangles, copies); });
    b->Unit(benchmark::kMillisecond);
    if (small)
        b->Iterations(1);
    else
        b->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);
}

}  // namespace

int main(int argc, char **argv) {
    const char *env = std::getenv("QDL_BENCH_SMALL");
    bool small = env && std::strcmp(env, "1") == 0;
    std::vector<std::pair<int, int>> sizes;
    if (small)
        sizes = {{40000, 40000}};
    else
        sizes = {{1000000, 1000000}, {2000000, 2000000}};
    for (auto [triangles, copies] : sizes)
        for (Mode mode : {kOnPolygons, kAlongEdges}) {
            add("DrawsAlone", drawsAlone, mode, triangles, copies, small);
            add("AfterScan", afterScan, mode, triangles, copies, small);
            add("Whole", whole, mode, triangles, copies, small);
        }
    // The density map and the minimum distance, on the 1 M grid (or the small one).
    auto [triangles, plainCopies] = sizes[0];
    add("Whole", wholeWithMap, kOnPolygons, triangles, plainCopies, small, "/map");
    int copies = small ? 4000 : 100000;
    const double distance = 1.05;
    addSpaced("Candidates", plainCandidates, triangles, copies, distance, small);
    addSpaced("Spaced", spaced, triangles, copies, distance, small);
    addSpaced("CandidatesKernel", plainKernel, triangles, copies, distance, small);
    addSpaced("SpacedKernel", spacedKernel, triangles, copies, distance, small);
    addSpaced("SpacedWhole", spacedWhole, triangles, copies, distance, small);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
