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
//
// Targets: AfterScan at most 2 x DrawsAlone for On Polygons and 5 x for Along Edges;
// Whole at 2 M x 2 M at most 2.1 x Whole at 1 M x 1 M.  With QDL_BENCH_SMALL=1 every benchmark
// runs once at a small size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "headless/modeler/model.h"
#include "headless/modeler/services.h"
#include "lite/locations.h"
#include "lite/sampling.h"
#include "lite/state.h"

namespace {

using namespace qlite;

enum Mode { kOnPolygons = LOCATIONS_ON_POLYGONS, kAlongEdges = LOCATIONS_ALONG_EDGES };

// A template of `triangles` triangles (a grid of columns x rows squares, two each, over shared
// points with uneven heights) in the host's template layer.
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

void whole(benchmark::State &state, Mode mode, int triangles, int copies) {
    Template &t = templateOf(triangles);
    (void)t;
    prepareRun(mode, copies);
    CommandSequence *cs = qm::commandSequence();
    for (auto _ : state) {
        int r = gatherLocations(nullptr, cs);
        if (r != 0) state.SkipWithError("the location stage failed");
        benchmark::DoNotOptimize(gLite.copyLocations[copies - 1]);
    }
    setCounters(state, copies);
    resetLiteState();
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

void add(const char *kind, void (*f)(benchmark::State &, Mode, int, int), Mode mode,
         int triangles, int copies, bool small) {
    std::string name = std::string(kind) + "/" + modeName(mode) + "/" + std::to_string(triangles) +
                       "/" + std::to_string(copies);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
