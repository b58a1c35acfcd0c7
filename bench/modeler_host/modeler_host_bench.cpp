// What the Modeler host's copy stage costs at scale: the real plug-in (quendal.so) runs in the
// real host core over a model built as quendal-modeler builds it, with a rock of 1 000 points and
// 1 920 triangles in the clipboard and a grid of 1 000 000 triangles as the template, On Polygons.
//
// Each measurement runs the host in a child process, so that the child's peak memory is the
// host's own.  The child wraps the CommandSequence record the plug-in receives and notes the
// time of the copy stage's first SEL_HIDE and the end of its SEL_UNHIDE; loading and sampling
// lie outside it.  The per-copy figure is the host thread's processor time over that span (the
// elapsed time is reported beside it) divided by the copy count.
//
// Two runs: "full" (aligned; Taper, Twist and Bend each with a falloff, Scale, Rotate, Offset,
// Jitter "Uniform" and TRIPLE on) and "paste" (alignment, every transform group and TRIPLE off:
// PASTE, MOVE and SEL_HIDE per copy).  The baseline is a warm memcpy of one copy's geometry:
// 24 bytes per point and 4 per polygon corner; beside it, the same memcpy into memory never
// touched before, since the copies' geometry lands in new memory.  Peak memory is compared with the final geometry
// at the same rates (every layer of the model).
//
// QDL_BENCH_SMALL=1 runs a 10 000-triangle grid with 100 and 1 000 copies, in a few seconds.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless/common/host_core.h"
#include "headless/modeler/model.h"
#include "headless/modeler/services.h"
#include "headless/objects/object_io.h"

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's processor time in seconds (user and system).
double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bool small() {
    const char *s = std::getenv("QDL_BENCH_SMALL");
    return s && std::strcmp(s, "1") == 0;
}

// ---- inputs ---------------------------------------------------------------------------------

// The rock: an open tube of 25 rings of 40 points, its radius and height roughened, so 1 000
// points and 2 x 40 x 24 = 1 920 triangles.
qh::ObjectData rock() {
    const int rings = 25, segments = 40;
    qh::ObjectData d;
    qh::ObjectLayer &l = d.layers.emplace_back();
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            double a = 2 * M_PI * s / segments, y = double(r) / (rings - 1) - 0.5;
            double radius = 0.5 * std::sqrt(1.0 - 3.2 * y * y * 0.9) + 0.04 * std::sin(7 * a + 3 * r);
            l.points.push_back({radius * std::cos(a), y + 0.02 * std::cos(5 * a), radius * std::sin(a)});
        }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = uint32_t(r * segments + s), b = uint32_t(r * segments + (s + 1) % segments);
            uint32_t c = a + segments, e = b + segments;
            l.polygons.push_back({{a, c, b}, "Rock"});
            l.polygons.push_back({{b, c, e}, "Rock"});
        }
    return d;
}

// The template: a gently rolling grid of w x h squares, two triangles each, in the XZ plane.
qh::ObjectData grid(int w, int h) {
    qh::ObjectData d;
    qh::ObjectLayer &l = d.layers.emplace_back();
    l.points.reserve(size_t(w + 1) * (h + 1));
    for (int z = 0; z <= h; ++z)
        for (int x = 0; x <= w; ++x)
            l.points.push_back({double(x), 0.6 * std::sin(x * 0.05) * std::cos(z * 0.07), double(z)});
    auto at = [w](int x, int z) { return uint32_t(z * (w + 1) + x); };
    l.polygons.reserve(size_t(2) * w * h);
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            l.polygons.push_back({{at(x, z), at(x, z + 1), at(x + 1, z)}, "Ground"});
            l.polygons.push_back({{at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}, "Ground"});
        }
    return d;
}

// A scratch folder for the inputs and the plug-in's files, removed when the benchmark ends (the
// children leave with _exit and never remove it).
struct WorkDir {
    std::string path;
    WorkDir() {
        char name[] = "/tmp/qdl_modeler_bench_XXXXXX";
        if (!mkdtemp(name)) std::abort();
        path = name;
    }
    ~WorkDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string workDir() {
    static WorkDir dir;
    return dir.path;
}

// Writes the rock and the template once.
void writeInputs(int gridW, int gridH) {
    static bool done = false;
    if (done) return;
    std::string error;
    if (!qh::writeLwo2Layers(workDir() + "/rock.lwo", rock(), error) ||
        !qh::writeLwo2Layers(workDir() + "/grid.lwo", grid(gridW, gridH), error)) {
        std::fprintf(stderr, "modeler_host_bench: %s\n", error.c_str());
        std::abort();
    }
    done = true;
}

// The plug-in's dialogs for one run.
std::string script(int copies, bool full) {
    std::string s = R"({"runs":[{"dialogs":[
{"title":"QuendalLite/Pro","set":{"Settings:":"Global"," ":"Continue"}},
{"title":"QuendalLite/Pro Global Settings","set":{"Number Of Copies:":)" + std::to_string(copies) +
                    R"(,"Locations:":"On Polygons","Align To Surface (Polygons only):":")" +
                    (full ? "Yes" : "No") + R"(","Triple Polygons:":")" + (full ? "Yes" : "No") +
                    R"(","Random Seed:":7,"Avoid random seed regeneration:":"Yes","Create Surfacing Template:":"No"}},
)";
    if (full)
        s += R"({"title":"QuendalLite/Pro","set":{"Settings:":"Scaling"," ":"Continue"}},
{"title":"QuendalLite/Pro Scaling Settings","set":{"Scale:":"Yes","Scale Min. Factor:":[0.6,0.7,0.8],"Scale Max. Factor:":[1.6,1.5,1.4]}},
{"title":"QuendalLite/Pro","set":{"Settings:":"Rotation"," ":"Continue"}},
{"title":"QuendalLite/Pro Rotation Settings","set":{"Rotate:":"Yes","Rotate Min. Angles (X, Y, Z):":[0,0,0],"Rotate Max. Angles (X, Y, Z):":[20,360,10]}},
{"title":"QuendalLite/Pro","set":{"Settings:":"Offset"," ":"Continue"}},
{"title":"QuendalLite/Pro Offset Settings","set":{"Offset:":"Yes","Offset Min. Factor:":[0,0,0],"Offset Max. Factor:":[0.1,0.2,0.1]}},
{"title":"QuendalLite/Pro","set":{"Settings:":"Bending"," ":"Continue"}},
{"title":"QuendalLite/Pro Offset Settings","set":{"Bend:":"Yes","Bend Axis:":"Y","Bend Start Dist.:":-0.3,"Bend End Dist.:":0.4,"Bend Min. Angle:":5,"Bend Max. Angle:":30,"Bend Direction:":20}},
{"title":"QuendalLite/Pro","set":{"Settings:":"Twisting"," ":"Continue"}},
{"title":"QuendalLite/Pro Offset Settings","set":{"Twist:":"Yes","Twist Axis:":"Y","Twist Start Dist.:":-0.2,"Twist End Dist.:":0.3,"Twist Min. Angle:":10,"Twist Max. Angle:":90}},
{"title":"QuendalLite/Pro","set":{"Settings:":"Tapering"," ":"Continue"}},
{"title":"QuendalLite/Pro Offset Settings","set":{"Taper:":"Yes","Taper Axis:":"Y","Taper Start Dist.:":-0.4,"Taper End Dist.:":0.2,"Taper Min. Factor:":[0.5,1,0.5],"Taper Max. Factor:":[1.2,1,1.3]}},
{"title":"QuendalLite/Pro","set":{"Settings:":"Jitter"," ":"Continue"}},
{"title":"QuendalLite/Pro Jitter Settings","set":{"Jitter Points:":"Yes","Jitter Min. Radius:":[0,0,0],"Jitter Max. Radius:":[0.02,0.02,0.02],"Jitter Type:":"Uniform"}},
)";
    s += R"({"title":"QuendalLite/Pro","set":{"Project filename:":"rocks","":"Save"," ":"Completed"}}
]}]})";
    return s;
}

// ---- the child: the host with a timed command record ----------------------------------------

struct StageTimes {
    double seconds = 0;         // first SEL_HIDE to the end of SEL_UNHIDE
    double cpuSeconds = 0;      // the host thread's processor time over the same span
    double geometryBytes = 0;   // 24 per point and 4 per corner, every layer
    long points = 0, corners = 0;
    int exitCode = -1;
};

CommandSequence *gReal = nullptr;
int gSelHide = 0, gSelUnhide = 0;
bool gStarted = false;
Clock::time_point gStart, gEnd;
double gCpuStart = 0, gCpuEnd = 0;

int timedLookup(void *, const char *name) { return gReal->lookupCommand(gReal->data, name); }

int timedExecute(void *, int code, int argCount, const RequestValue *args, int mode,
                 RequestValue *result) {
    if (code == gSelHide && !gStarted) {
        gStarted = true;
        gCpuStart = threadSeconds();
        gStart = Clock::now();
    }
    int r = gReal->executeCommand(gReal->data, code, argCount, args, mode, result);
    if (code == gSelUnhide) {
        gEnd = Clock::now();
        gCpuEnd = threadSeconds();
    }
    return r;
}

MeshEditSession *timedBegin(void *, int a, int b, int c) {
    return gReal->beginMeshEdit(gReal->data, a, b, c);
}

CommandSequence gTimed = {nullptr, timedLookup, timedExecute, timedBegin};

// Runs the host as quendal-modeler does (template into layer 2, clipboard, plug-in beside the
// benchmark) and fills the stage time and the final geometry.
[[noreturn]] void childRun(int out, int copies, bool full) {
    if (chdir(workDir().c_str()) != 0) _exit(90);
    {
        std::ofstream f("run.json");
        f << script(copies, full);
    }
    static std::unique_ptr<qm::Model> model;
    qh::HostHooks hooks;
    hooks.program = "quendal-modeler";
    hooks.serverClass = QDL_CLASS_COMMAND_SEQUENCE;
    hooks.defaultPlugin = "quendal.so";
    hooks.parseOption = [](int, char **, int) { return 0; };
    hooks.prepare = [] {
        model = std::make_unique<qm::Model>(qm::kDefaultLayers);
        qh::ObjectData object;
        std::string error;
        if (!qh::readObjectFile("grid.lwo", object, error) || !model->appendObject(1, object.layers[0], error))
            return false;
        qh::ObjectData clip;
        if (!qh::readObjectFile("rock.lwo", clip, error)) return false;
        model->setClipboard(clip);
        qm::offerModelerServices(*model);
        gReal = qm::commandSequence();
        gSelHide = gReal->lookupCommand(gReal->data, "SEL_HIDE");
        gSelUnhide = gReal->lookupCommand(gReal->data, "SEL_UNHIDE");
        return true;
    };
    hooks.localRecord = [] { return static_cast<void *>(&gTimed); };
    hooks.finish = [] {
        qm::endOpenSessions();
        return 0;
    };
    std::string plugin = std::string(QDL_PLUGIN_PATH);
    const char *argv[] = {"quendal-modeler", "--plugin", plugin.c_str(), "--script", "run.json", nullptr};
    // The plug-in's messages would fill the terminal: keep only its errors.
    if (!std::freopen("/dev/null", "w", stdout)) _exit(91);
    StageTimes t;
    t.exitCode = qh::runHost(5, const_cast<char **>(argv), hooks);
    t.seconds = std::chrono::duration<double>(gEnd - gStart).count();
    t.cpuSeconds = gCpuEnd - gCpuStart;
    for (int li = 0; li < model->layerCount(); ++li) {
        const qm::Layer &l = model->layer(li);
        t.points += long(l.points.size());
        for (size_t i = 0; i < l.polygons.size(); ++i) t.corners += long(l.polygons[i].size());
    }
    t.geometryBytes = 24.0 * double(t.points) + 4.0 * double(t.corners);
    if (write(out, &t, sizeof t) != ssize_t(sizeof t)) _exit(92);
    _exit(0);  // the parent reads the peak memory; nothing to tear down
}

struct Measured {
    StageTimes t;
    double peakBytes = 0;
};

Measured runHostChild(int copies, bool full) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        childRun(fds[1], copies, full);
    }
    close(fds[1]);
    Measured m;
    if (read(fds[0], &m.t, sizeof m.t) != ssize_t(sizeof m.t)) m.t.exitCode = -2;
    close(fds[0]);
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    m.peakBytes = double(usage.ru_maxrss) * 1024.0;
    return m;
}

// ---- the baseline ---------------------------------------------------------------------------

// Processor seconds for a warm memcpy of one copy's geometry (median of many rounds).
double baselineSeconds() {
    static double seconds = [] {
        size_t bytes = 1000 * 24 + 1920 * 3 * 4;
        std::vector<char> from(bytes, 1), to(bytes, 0);
        std::vector<double> samples;
        for (int round = 0; round < 201; ++round) {
            double t0 = threadSeconds();
            for (int k = 0; k < 100; ++k) {
                std::memcpy(to.data(), from.data(), bytes);
                benchmark::ClobberMemory();
                from[k] = char(k);
            }
            samples.push_back((threadSeconds() - t0) / 100);
        }
        std::nth_element(samples.begin(), samples.begin() + 100, samples.end());
        return samples[100];
    }();
    return seconds;
}

// Seconds for a copy into memory the process has never touched: the part of a copy's cost that
// the system's provision of fresh pages sets, which a warm memcpy leaves out (median of rounds
// of 200 copies each into a fresh mapping).  `bytes` 0 copies the baseline's 47 KB, each page
// mapped as the copy first touches it; otherwise that many bytes (what a paste writes: 24 per
// point and 8 per polygon) into a mapping populated in one call first, the cheapest way the
// system provides fresh memory, which the host's pools use.
double freshMemorySeconds(size_t pasteBytes) {
    size_t bytes = pasteBytes ? pasteBytes : 1000 * 24 + 1920 * 3 * 4, copies = 200;
    std::vector<char> from(bytes, 1);
    std::vector<double> samples;
    for (int round = 0; round < 9; ++round) {
        size_t size = bytes * copies;
        double t0 = threadSeconds();
        void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) std::abort();
#ifdef MADV_POPULATE_WRITE
        if (pasteBytes) madvise(map, size, MADV_POPULATE_WRITE);
#endif
        char *to = static_cast<char *>(map);
        for (size_t k = 0; k < copies; ++k) {
            std::memcpy(to + k * bytes, from.data(), bytes);
            benchmark::ClobberMemory();
        }
        samples.push_back((threadSeconds() - t0) / copies);
        munmap(map, size);
    }
    std::nth_element(samples.begin(), samples.begin() + 4, samples.end());
    return samples[4];
}

double firstTouchSeconds() {
    static double seconds = freshMemorySeconds(0);
    return seconds;
}

double freshPasteSeconds() {
    static double seconds = freshMemorySeconds(1000 * 24 + 1920 * 8);
    return seconds;
}

void BM_MemcpyOneCopy(benchmark::State &state) {
    size_t bytes = 1000 * 24 + 1920 * 3 * 4;
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["median_us"] = baselineSeconds() * 1e6;
    state.counters["first_touch_us"] = firstTouchSeconds() * 1e6;
    state.counters["fresh_paste_us"] = freshPasteSeconds() * 1e6;
}
BENCHMARK(BM_MemcpyOneCopy);

// ---- the copy stage -------------------------------------------------------------------------

void copyStage(benchmark::State &state, bool full) {
    if (small())
        writeInputs(100, 50);
    else
        writeInputs(1000, 500);
    int copies = int(state.range(0));
    Measured m;
    for (auto _ : state) {
        m = runHostChild(copies, full);
        if (m.t.exitCode != 0) {
            state.SkipWithError("the host failed");
            return;
        }
        state.SetIterationTime(m.t.seconds);
    }
    // The ratios use the host's processor time, which other work on a shared machine does not
    // stretch; on a quiet machine it matches the elapsed time, shown beside it.
    double perCopy = m.t.cpuSeconds / copies;
    state.counters["per_copy_us"] = perCopy * 1e6;
    state.counters["elapsed_per_copy_us"] = m.t.seconds / copies * 1e6;
    state.counters["x_baseline"] = perCopy / baselineSeconds();
    state.counters["x_first_touch"] = perCopy / firstTouchSeconds();
    state.counters["x_fresh_paste"] = perCopy / freshPasteSeconds();
    state.counters["peak_MB"] = m.peakBytes / 1e6;
    state.counters["geometry_MB"] = m.t.geometryBytes / 1e6;
    state.counters["peak_budget_MB"] = (2 * m.t.geometryBytes + 150e6) / 1e6;
    state.counters["peak_x_geometry"] = m.peakBytes / m.t.geometryBytes;
}

void BM_CopyStagePasteOnly(benchmark::State &state) { copyStage(state, false); }
void BM_CopyStageFull(benchmark::State &state) { copyStage(state, true); }

// One host run per measurement; at full size three runs, reported by their median, since a
// run of a few seconds on a shared machine varies.
void copyCounts(benchmark::internal::Benchmark *b) {
    if (small())
        b->Arg(100)->Arg(1000);
    else
        b->Arg(1000)->Arg(10000)->Repetitions(3)->ReportAggregatesOnly(true);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CopyStagePasteOnly)->Apply(copyCounts);
BENCHMARK(BM_CopyStageFull)->Apply(copyCounts);

// ---- the template scan ----------------------------------------------------------------------

// What a sampler's gathering of the template costs through the mesh-edit session: one scan of
// the template's polygons reading every corner's position through `pointInfo` and every
// polygon's normal, against the same reads from plain arrays.
struct Gather {
    MeshEditSession *session;
    double sum = 0;
};

int gatherPolygon(void *context, const PolygonRecord *p) {
    Gather &g = *static_cast<Gather *>(context);
    for (int k = 0; k < p->pointCount; ++k)
        g.sum += g.session->pointInfo(g.session->state, p->points[k])->position[1];
    double n[3];
    g.session->polygonNormal(g.session->state, p->id, n);
    g.sum += n[1];
    return 0;
}

void BM_TemplateScan(benchmark::State &state) {
    qh::ObjectData object = small() ? grid(100, 50) : grid(1000, 500);
    static qm::Model *model = nullptr;
    delete model;
    model = new qm::Model(qm::kDefaultLayers);
    std::string error;
    model->appendObject(1, object.layers[0], error);
    qm::offerModelerServices(*model);
    CommandSequence *cs = qm::commandSequence();
    size_t triangles = object.layers[0].polygons.size();
    // The same reads from plain arrays: corners, positions, and a cross product per triangle.
    std::vector<uint32_t> corners;
    for (const auto &p : object.layers[0].polygons) corners.insert(corners.end(), p.points.begin(), p.points.end());
    const auto &points = object.layers[0].points;
    auto t0 = Clock::now();
    double plain = 0;
    for (size_t t = 0; t < triangles; ++t) {
        const auto &a = points[corners[3 * t]], &b = points[corners[3 * t + 1]], &c = points[corners[3 * t + 2]];
        plain += a[1] + b[1] + c[1] + ((b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]));
    }
    double plainSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(plain);
    for (auto _ : state) {
        MeshEditSession *s = cs->beginMeshEdit(cs->data, 0, 0, 1);
        Gather g{s};
        s->scanPolygons(s->state, gatherPolygon, &g, 2);
        benchmark::DoNotOptimize(g.sum);
        s->endMeshEdit(s, 0, 0);
    }
    state.counters["triangles"] = double(triangles);
    state.counters["ns_per_triangle"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
    state.counters["plain_ns_per_triangle"] = plainSeconds / double(triangles) * 1e9;
}
BENCHMARK(BM_TemplateScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
