// What one copy costs in the Modeler host: PASTE, the transforms a plug-in runs on the copy
// (FIXEDFLEX/TAPER, SCALE, three ROTATEs, MOVE, JITTER, TRIPLE), the MOVE to the location and
// SEL_HIDE, executed through the CommandSequence record as a plug-in does.  The argument is the
// number of copies already made and hidden; the time per cycle must stay flat as it grows,
// because commands visit only the visible operands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "headless/modeler/model.h"
#include "headless/modeler/services.h"
#include "headless/objects/object_io.h"

namespace {

RequestValue fl(double v) { return tvFloat(v); }
RequestValue vec(double x, double y, double z) { return tvVector(x, y, z); }
RequestValue str(const char *s) { return tvString(s, 0); }

// The clipboard: the shared sphere (266 points, 288 polygons), or a cube when it is missing.
qh::ObjectData clipboard() {
    qh::ObjectData d;
    std::string error;
    if (qh::readObjectFile(std::string(QDL_OBJECTS_DIR) + "/LWO2_sphere_with_gradient.lwo", d, error))
        return d;
    qh::ObjectLayer &l = d.layers.emplace_back();
    for (int i = 0; i < 8; ++i) l.points.push_back({i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5});
    l.polygons = {{{0, 2, 3, 1}, ""}, {{4, 5, 7, 6}, ""}, {{0, 1, 5, 4}, ""},
                  {{2, 6, 7, 3}, ""}, {{0, 4, 6, 2}, ""}, {{1, 3, 7, 5}, ""}};
    return d;
}

struct Copier {
    qm::Model model{10};
    CommandSequence *cs = nullptr;
    int paste, hide, move, rotate, scale, flex, taper, jitter, triple;
    RequestValue selected = str("SELECTED");
    RequestValue axes[3] = {str("X"), str("Y"), str("Z")};
    RequestValue normal = str("NORMAL");
    long copies = 0;

    explicit Copier(const qh::ObjectData &clip) {
        model.setClipboard(clip);
        qm::offerModelerServices(model);
        cs = qm::commandSequence();
        auto code = [&](const char *n) { return cs->lookupCommand(cs->data, n); };
        paste = code("PASTE"), hide = code("SEL_HIDE"), move = code("MOVE"), rotate = code("ROTATE");
        scale = code("SCALE"), flex = code("FIXEDFLEX"), taper = code("TAPER");
        jitter = code("JITTER"), triple = code("TRIPLE");
    }
    int run(int code, std::initializer_list<RequestValue> args, int mode = 1) {
        return cs->executeCommand(cs->data, code, static_cast<int>(args.size()),
                                  args.size() ? args.begin() : nullptr, mode, nullptr);
    }
    // One copy, as a copy stage makes it; returns the number of commands executed.
    int copy(bool transforms) {
        double at = double(copies++);
        run(paste, {});
        int n = 1;
        if (transforms) {
            run(flex, {axes[1], fl(-0.5), fl(0.5)});
            run(taper, {vec(1.2, 1, 0.8), vec(0, 0, 0)});
            run(scale, {vec(1.1, 0.9, 1.0), vec(0, 0, 0)});
            for (const RequestValue &axis : axes) run(rotate, {fl(17), axis, vec(0, 0, 0)});
            run(move, {vec(0.1, 0.2, 0.3)});
            run(jitter, {vec(0.01, 0.01, 0.01), normal, vec(0, 0, 0)});
            run(triple, {});
            n += 9;
        }
        run(move, {vec(at, 0, at * 0.5)});
        run(hide, {selected}, 0);
        return n + 2;
    }
};

const qh::ObjectData &clip() {
    static qh::ObjectData d = clipboard();
    return d;
}

// One copy cycle with `range(0)` copies already hidden.
void BM_CopyCycle(benchmark::State &state, bool transforms) {
    Copier c(clip());
    for (long i = 0; i < state.range(0); ++i) c.copy(transforms);
    long commands = 0;
    for (auto _ : state) commands += c.copy(transforms);
    state.SetItemsProcessed(commands);
    state.counters["hidden_points"] =
        benchmark::Counter(double(c.model.layer(0).points.size()), benchmark::Counter::kAvgThreads);
}

void BM_PasteMoveHide(benchmark::State &state) { BM_CopyCycle(state, false); }
void BM_PasteTransformMoveHide(benchmark::State &state) { BM_CopyCycle(state, true); }

BENCHMARK(BM_PasteMoveHide)->Arg(0)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(2000);
BENCHMARK(BM_PasteTransformMoveHide)->Arg(0)->Arg(1000)->Arg(4000)->Iterations(2000);

// Thousands of whole cycles from an empty model: the mean per command, for comparison.
void BM_ThousandsOfCopies(benchmark::State &state) {
    long commands = 0;
    for (auto _ : state) {
        Copier c(clip());
        for (long i = 0; i < state.range(0); ++i) commands += c.copy(true);
    }
    state.SetItemsProcessed(commands);
}
BENCHMARK(BM_ThousandsOfCopies)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
