// How the samplers scale with the template's size and the number of copies: a grid of
// triangles served by a minimal in-memory mesh session.
#include <benchmark/benchmark.h>

#include <vector>

#include "lite/sampling.h"
#include "lite/state.h"

namespace {

// A side x side grid of squares in the XZ plane, two triangles each.
struct Grid {
    std::vector<PointRecord> points;
    std::vector<std::vector<PointId>> polygons;
    std::vector<PolygonRecord> records;
};

Grid *g_grid = nullptr;

PointId idOf(size_t i) { return reinterpret_cast<PointId>(i + 1); }
size_t indexOf(const void *id) { return reinterpret_cast<size_t>(id) - 1; }

Grid makeGrid(int side) {
    Grid g;
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
            g.points.push_back(PointRecord{idOf(g.points.size()), {(double)x, 0.1 * (x % 3), (double)z}});
    auto at = [side](int x, int z) { return idOf((size_t)z * (side + 1) + x); };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            g.polygons.push_back({at(x, z), at(x, z + 1), at(x + 1, z)});
            g.polygons.push_back({at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    for (size_t i = 0; i < g.polygons.size(); ++i)
        g.records.push_back(PolygonRecord{reinterpret_cast<PolygonId>(i + 1),
                                          (int32_t)g.polygons[i].size(), g.polygons[i].data()});
    return g;
}

int countPoints(void *, int, int) { return (int)g_grid->points.size(); }
int countPolygons(void *, int, int) { return (int)g_grid->polygons.size(); }
int scanPoints(void *, PointScanFunc cb, void *ctx, int) {
    for (const PointRecord &p : g_grid->points)
        if (int r = cb(ctx, &p)) return r;
    return 0;
}
int scanPolygons(void *, PolygonScanFunc cb, void *ctx, int) {
    for (const PolygonRecord &p : g_grid->records)
        if (int r = cb(ctx, &p)) return r;
    return 0;
}
const PointRecord *pointInfo(void *, PointId id) { return &g_grid->points[indexOf(id)]; }
const PolygonRecord *polygonInfo(void *, PolygonId id) { return &g_grid->records[indexOf(id)]; }
int polygonNormal(void *, PolygonId, double n[3]) {
    n[0] = 0;
    n[1] = 1;
    n[2] = 0;
    return 0;
}
void endMeshEdit(MeshEditSession *, int, int) {}

MeshEditSession g_session = {nullptr,      countPoints, countPolygons, scanPoints, scanPolygons,
                             pointInfo,    polygonInfo, polygonNormal, endMeshEdit};

// Arguments: grid side (2 side^2 triangles), copies.
void run(benchmark::State &state, int (*sampler)(MeshEditSession *)) {
    Grid grid = makeGrid((int)state.range(0));
    g_grid = &grid;
    int copies = (int)state.range(1);
    liteResetState();
    allocateCopyTables(copies);
    g_lite.locationCount = copies;
    for (auto _ : state) benchmark::DoNotOptimize(sampler(&g_session));
    state.counters["triangles"] = (double)grid.polygons.size();
    state.SetItemsProcessed(state.iterations() * copies);
    liteResetState();
}

void BM_SampleOnPolygons(benchmark::State &state) { run(state, sampleOnPolygons); }
void BM_SampleAlongEdges(benchmark::State &state) { run(state, sampleAlongEdges); }

BENCHMARK(BM_SampleOnPolygons)->ArgsProduct({{10, 100, 300}, {100, 10000, 100000}});
BENCHMARK(BM_SampleAlongEdges)->ArgsProduct({{10, 100, 300}, {100, 10000, 100000}});

}  // namespace
