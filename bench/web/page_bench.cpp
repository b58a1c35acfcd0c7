// The Layout host's page (--html) on the example's flight at scale, the inputs of gltf_bench: the
// example's Modeler run with 10 000 or 100 000 copies, its layout.json without the motion file and
// the morph, "Orientation:" off (frames 0 to 120, two keys per copy, every copy turning).  The
// real hosts make the project and the scene once per size, in a scratch folder.
//
// BM_PageAgainstGltf times, in interleaved rounds, the glTF (writeSceneGltf) and the page
// (writeScenePage) of the scene read back with its keys, each with its object files read, its
// file worked out, written and fsynced, and reports both medians and sizes with their ratios.
// BM_PageGrowth reports how the page's time and bytes grow from 10 000 to 100 000 copies (target:
// at most 11 times each).
// BM_PageFrames opens the page in Debian's Chromium (headless, WebGL in SwiftShader; see
// frames.js) and reports the frames it draws per second, each frame's motion evaluated for every
// copy and the whole scene drawn.
// QDL_BENCH_SMALL=1 runs each once at 2 000 and 20 000 copies.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/flight.h"
#include "headless/layout/scene_gltf.h"
#include "headless/layout/scene_html.h"
#include "headless/layout/scene_reader.h"

namespace {

namespace fs = std::filesystem;

using qb::copiesFor;
using qb::median;
using qb::rounds;
using qb::seconds;
using qb::small;

[[noreturn]] void fail(const std::string &why) { qb::fail("page_bench", why); }

struct Figures {
    double gltf = 0, page = 0, glb = 0, html = 0;
};

template <typename Write>
double timed(Write write) {
    std::string error;
    auto t0 = std::chrono::steady_clock::now();
    if (!write(error)) fail(error);
    return seconds(std::chrono::steady_clock::now() - t0);
}

// Both writers in interleaved rounds, in the input's folder.
Figures measure(int copies) {
    std::string dir = qb::exampleFlight("page_bench", copies, false);
    fs::path back = fs::current_path();
    fs::current_path(dir);
    ql::SceneInfo scene;
    std::string error;
    if (!ql::readSceneFile("rocks.lws", scene, error, true)) fail("the scene does not read: " + error);
    std::vector<double> gltf, page;
    for (int r = 0; r < rounds(); ++r) {
        gltf.push_back(timed([&](std::string &e) { return ql::writeSceneGltf(scene, nullptr, "", "rocks.glb", e); }));
        page.push_back(timed([&](std::string &e) { return ql::writeScenePage(scene, nullptr, "", "rocks.html", e); }));
    }
    Figures f{median(gltf), median(page), double(fs::file_size("rocks.glb")), double(fs::file_size("rocks.html"))};
    fs::current_path(back);
    return f;
}

bool pageBuilt(benchmark::State &state) {
    std::string why;
    if (ql::pageAvailable(why)) return true;
    state.SkipWithError(why.c_str());
    return false;
}

void BM_PageAgainstGltf(benchmark::State &state) {
    if (!pageBuilt(state)) return;
    for (auto _ : state) {
        Figures f = measure(copiesFor(int(state.range(0))));
        state.SetIterationTime(f.page);
        state.counters["gltf_ms"] = f.gltf * 1e3;
        state.counters["html_ms"] = f.page * 1e3;
        state.counters["time_ratio"] = f.page / f.gltf;
        state.counters["glb_MB"] = f.glb / 1e6;
        state.counters["html_MB"] = f.html / 1e6;
        state.counters["size_ratio"] = f.html / f.glb;
    }
}

void BM_PageGrowth(benchmark::State &state) {
    if (!pageBuilt(state)) return;
    for (auto _ : state) {
        Figures a = measure(copiesFor(10000)), b = measure(copiesFor(100000));
        state.SetIterationTime(b.page);
        state.counters["time_10k_ms"] = a.page * 1e3;
        state.counters["time_100k_ms"] = b.page * 1e3;
        state.counters["time_growth"] = b.page / a.page;
        state.counters["bytes_growth"] = b.html / a.html;
    }
}

void BM_PageFrames(benchmark::State &state) {
    if (!pageBuilt(state)) return;
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        state.SkipWithError("node is not installed (scripts/setup.sh installs it)");
        return;
    }
    int copies = copiesFor(int(state.range(0)));
    std::string dir = qb::exampleFlight("page_bench", copies, false);
    {
        fs::path back = fs::current_path();
        fs::current_path(dir);
        ql::SceneInfo scene;
        std::string error;
        if (!ql::readSceneFile("rocks.lws", scene, error, true) ||
            !ql::writeScenePage(scene, nullptr, "", "frames.html", error))
            fail(error);
        fs::current_path(back);
    }
    for (auto _ : state) {
        std::string out = dir + "/frames.json";
        std::string command = "node '" + std::string(QDL_SOURCE_DIR) + "/bench/web/frames.js' '" + dir +
                              "/frames.html' " + (small() ? "1 5" : "5 10") + " > '" + out + "'";
        int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            state.SkipWithError("Chromium or puppeteer-core is not installed (scripts/setup.sh)");
            return;
        }
        if (status != 0) fail("frames.js failed on " + dir + "/frames.html");
        nlohmann::json r = nlohmann::json::parse(std::ifstream(out));
        state.SetIterationTime(r["seconds"].get<double>() / r["frames"].get<double>());
        state.counters["copies"] = copies;
        state.counters["fps"] = r["fps"].get<double>();
        state.counters["frames"] = r["frames"].get<double>();
        state.counters["draw_calls"] = r["drawCalls"].get<double>();
        state.counters["load_s"] = r["loadSeconds"].get<double>();
    }
}

}  // namespace

BENCHMARK(BM_PageAgainstGltf)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageGrowth)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFrames)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
