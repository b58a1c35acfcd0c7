// The Layout host's glTF (--gltf) on the example's flight at scale: the example's Modeler run
// with 10 000 or 100 000 copies, and its layout.json without the motion file and the morph, with
// "Orientation:" off (frames 0 to 120, two keys per copy; every copy still turns from heading 0
// to its share of the heading ramp, so its rotation is sampled at every frame it turns through).
// The real hosts make the project and the scene once per size, in a scratch folder.
//
// BM_Gltf times, in interleaved rounds, the production of the scene (the Layout plug-in's
// Produce, its fsync included, in process from the saved project) and the writing of the glTF
// from the scene read back with its keys (reading the object files, working the file out,
// writing it with its fsync), and reports both medians, their ratio (target: at most 3) and the
// sizes of the scene and the glTF with theirs (target: at most 4).  The keyed read of the scene
// that --gltf asks for is reported beside them, and where the glTF's time goes: the writer's
// records made from the scene, the plan (every check, place and size, the key frames' data),
// and the bytes made (the JSON and the per-frame rotations) into a sink that drops them; the
// rest of the glTF's time is the file's way to the disk.
// BM_GltfGrowth reports how the glTF's time and bytes grow from 10 000 to 100 000 copies (target:
// at most 11 times each).
// BM_GltfVariedOrientation reports the sizes for the example's layout with its motion file and
// "Orientation:" on (no morph): every key varies the rotation.
// QDL_BENCH_SMALL=1 runs each once at 2 000 and 20 000 copies.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/flight.h"
#include "headless/layout/scene_gltf.h"
#include "headless/layout/scene_reader.h"
#include "pro/plugin.h"
#include "pro/project_operations.h"
#include "pro/state.h"

namespace {

namespace fs = std::filesystem;
using namespace qpro;

using qb::copiesFor;
using qb::median;
using qb::rounds;
using qb::seconds;
using qb::small;

[[noreturn]] void fail(const std::string &why) { qb::fail("gltf_bench", why); }

// The production of the saved project's scene, in process, as Produce runs it.
void loadForProduction() {
    resetProState();
    copyName(gPro.projectName, "rocks");
    if (loadProject() != qpro::PRO_OK) fail("the saved project does not load");
}

double produce() {
    auto t0 = std::chrono::steady_clock::now();
    if (produceScene() != qpro::PRO_OK) fail("the production failed");
    return seconds(std::chrono::steady_clock::now() - t0);
}

ql::SceneInfo readWithKeys(double *took = nullptr) {
    ql::SceneInfo scene;
    std::string error;
    auto t0 = std::chrono::steady_clock::now();
    if (!ql::readSceneFile("rocks.lws", scene, error, true)) fail("the scene does not read: " + error);
    if (took) *took = seconds(std::chrono::steady_clock::now() - t0);
    return scene;
}

double writeGltf(const ql::SceneInfo &scene) {
    std::string error;
    auto t0 = std::chrono::steady_clock::now();
    if (!ql::writeSceneGltf(scene, nullptr, "", "rocks.glb", error)) fail(error);
    return seconds(std::chrono::steady_clock::now() - t0);
}

// The glTF's work without its file: the records, the plan, the bytes made and dropped.
struct Parts {
    double records = 0, plan = 0, made = 0;
};

Parts gltfParts(const ql::SceneInfo &scene) {
    struct Drop : qg::ByteSink {
        void write(const void *, size_t) override {}
    } drop;
    std::string error;
    Parts p;
    auto t0 = std::chrono::steady_clock::now();
    std::deque<qh::ObjectData> objects;
    qg::Scene records;
    if (!ql::sceneGltfRecords(scene, nullptr, "", objects, records, error)) fail(error);
    auto t1 = std::chrono::steady_clock::now();
    qg::GlbPlan plan;
    if (!plan.plan(records, error)) fail(error);
    auto t2 = std::chrono::steady_clock::now();
    plan.write(drop);
    auto t3 = std::chrono::steady_clock::now();
    p.records = seconds(t1 - t0);
    p.plan = seconds(t2 - t1);
    p.made = seconds(t3 - t2);
    return p;
}

double fileSize(const char *name) { return double(fs::file_size(name)); }

struct Figures {
    double production = 0, gltf = 0, read = 0, lws = 0, glb = 0;
    Parts parts;
};

// Both sides in interleaved rounds, in the input's folder.
Figures measure(int copies, bool varied) {
    std::string dir = qb::exampleFlight("gltf_bench", copies, varied);
    fs::path back = fs::current_path();
    fs::current_path(dir);
    loadForProduction();
    produce();
    std::vector<double> production, gltf, read, records, plan, made;
    for (int r = 0; r < rounds(); ++r) {
        production.push_back(produce());
        double took = 0;
        ql::SceneInfo scene = readWithKeys(&took);
        read.push_back(took);
        gltf.push_back(writeGltf(scene));
        Parts p = gltfParts(scene);
        records.push_back(p.records);
        plan.push_back(p.plan);
        made.push_back(p.made);
    }
    Figures f{median(production), median(gltf), median(read), fileSize("rocks.lws"), fileSize("rocks.glb"),
              {median(records), median(plan), median(made)}};
    resetProState();
    fs::current_path(back);
    return f;
}

void report(benchmark::State &state, const Figures &f) {
    state.SetIterationTime(f.gltf);
    state.counters["production_ms"] = f.production * 1e3;
    state.counters["gltf_ms"] = f.gltf * 1e3;
    state.counters["time_ratio"] = f.gltf / f.production;
    state.counters["keyed_read_ms"] = f.read * 1e3;
    state.counters["records_ms"] = f.parts.records * 1e3;
    state.counters["plan_ms"] = f.parts.plan * 1e3;
    state.counters["made_ms"] = f.parts.made * 1e3;
    state.counters["lws_MB"] = f.lws / 1e6;
    state.counters["glb_MB"] = f.glb / 1e6;
    state.counters["size_ratio"] = f.glb / f.lws;
}

void BM_Gltf(benchmark::State &state) {
    for (auto _ : state) report(state, measure(copiesFor(int(state.range(0))), false));
}

void BM_GltfVariedOrientation(benchmark::State &state) {
    for (auto _ : state) report(state, measure(copiesFor(int(state.range(0))), true));
}

void BM_GltfGrowth(benchmark::State &state) {
    for (auto _ : state) {
        Figures a = measure(copiesFor(10000), false), b = measure(copiesFor(100000), false);
        state.SetIterationTime(b.gltf);
        state.counters["time_10k_ms"] = a.gltf * 1e3;
        state.counters["time_100k_ms"] = b.gltf * 1e3;
        state.counters["time_growth"] = b.gltf / a.gltf;
        state.counters["bytes_growth"] = b.glb / a.glb;
    }
}

}  // namespace

BENCHMARK(BM_Gltf)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GltfVariedOrientation)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GltfGrowth)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
