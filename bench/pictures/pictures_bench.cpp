// The pictures (--preview) at the scale artists use: the example's Modeler script with 1 000 000
// copies and no slope limit, then its Layout script on the project that run saved (a scene of
// 922 MB and 5 M keys).  Each host runs as a child process, in interleaved rounds, without a
// picture and with one; its time is the wall clock of the whole run and its peak memory the
// child's largest resident set (getrusage of the child).
//
// BM_ModelerPicture: quendal-modeler with and without --preview (1280 x 800); the ratio of the
//   times (target: at most 2).
// BM_LayoutPicture: quendal-layout without a picture, with the example's picture (--ground, four
//   frames) and with the default sheet of six frames over the plain ground; the ratios of the
//   times (target: at most 2) and the peak memory of each picture run (target: at most 1 GB).
// QDL_BENCH_SMALL=1 runs each once at 20 000 copies.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

extern char **environ;

namespace {

namespace fs = std::filesystem;

bool small() {
    const char *s = std::getenv("QDL_BENCH_SMALL");
    return s && s[0] == '1';
}
int copies() { return small() ? 20000 : 1000000; }
int rounds() { return small() ? 1 : 3; }

[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "pictures_bench: %s\n", why.c_str());
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Run {
    double seconds = 0;
    double peakBytes = 0;
};

// Runs the program with its arguments in `dir`, output to /dev/null; its wall time and peak
// resident memory.
Run run(const std::string &dir, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    fs::path back = fs::current_path();
    fs::current_path(dir);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    fs::current_path(back);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) fail("cannot start " + args[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) fail("cannot wait for " + args[0]);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peakBytes = double(usage.ru_maxrss) * 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(args[0] + " failed in " + dir);
    return r;
}

const std::string kBin = QDL_BIN_DIR, kExamples = std::string(QDL_SOURCE_DIR) + "/examples";

// The scratch folder with the example's inputs, the Modeler script at the bench's size and the
// project its run saves, kept as modeler.qdl for every Layout run to start from.
std::string gDir;

std::vector<std::string> modelerArgs(bool picture) {
    std::vector<std::string> a = {kBin + "/quendal-modeler", "--template", kExamples + "/terrain.obj", "--clipboard",
                                  kExamples + "/rock.obj", "--script", "modeler.json"};
    if (picture) a.insert(a.end(), {"--preview", "model.png"});
    return a;
}

const std::string &folder() {
    if (!gDir.empty()) return gDir;
    gDir = (fs::temp_directory_path() / ("qdl-pictures-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(gDir);
    std::atexit([] { fs::remove_all(gDir); });
    nlohmann::ordered_json modeler = nlohmann::ordered_json::parse(std::ifstream(kExamples + "/modeler.json"));
    auto &global = modeler["runs"][0]["dialogs"][1]["set"];
    global["Number Of Copies:"] = copies();
    global["Angle Dependent Distribution (Polygons only):"] = "No";
    std::ofstream(gDir + "/modeler.json") << modeler.dump();
    for (const char *f : {"layout.json", "rock_morph.obj", "swoop.mot", "swell.env"})
        fs::copy_file(kExamples + "/" + f, gDir + "/" + f);
    run(gDir, modelerArgs(false));
    fs::copy_file(gDir + "/rocks.qdl", gDir + "/modeler.qdl");
    return gDir;
}

Run layout(const std::vector<std::string> &picture) {
    const std::string &dir = folder();
    fs::copy_file(dir + "/modeler.qdl", dir + "/rocks.qdl", fs::copy_options::overwrite_existing);
    std::vector<std::string> a = {kBin + "/quendal-layout", "--script", "layout.json"};
    a.insert(a.end(), picture.begin(), picture.end());
    return run(dir, a);
}

void BM_ModelerPicture(benchmark::State &state) {
    const std::string &dir = folder();
    std::vector<double> plain, pictured, plainPeak, picturedPeak;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            Run a = run(dir, modelerArgs(false)), b = run(dir, modelerArgs(true));
            plain.push_back(a.seconds);
            plainPeak.push_back(a.peakBytes);
            pictured.push_back(b.seconds);
            picturedPeak.push_back(b.peakBytes);
        }
    }
    state.counters["copies"] = copies();
    state.counters["run_s"] = median(plain);
    state.counters["with_preview_s"] = median(pictured);
    state.counters["ratio"] = median(pictured) / median(plain);
    state.counters["run_peak_MB"] = median(plainPeak) / 1e6;
    state.counters["with_preview_peak_MB"] = median(picturedPeak) / 1e6;
}
BENCHMARK(BM_ModelerPicture)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LayoutPicture(benchmark::State &state) {
    const std::vector<std::string> example = {"--preview", "sheet.png", "--ground", kExamples + "/terrain.obj",
                                              "--preview-frames", "0,40,80,120"};
    const std::vector<std::string> six = {"--preview", "six.png"};
    std::vector<double> plain, withExample, withSix, examplePeak, sixPeak, plainPeak;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            Run a = layout({}), b = layout(example), c = layout(six);
            plain.push_back(a.seconds);
            plainPeak.push_back(a.peakBytes);
            withExample.push_back(b.seconds);
            examplePeak.push_back(b.peakBytes);
            withSix.push_back(c.seconds);
            sixPeak.push_back(c.peakBytes);
        }
    }
    state.counters["copies"] = copies();
    state.counters["scene_MB"] = double(fs::file_size(folder() + "/rocks.lws")) / 1e6;
    state.counters["run_s"] = median(plain);
    state.counters["run_peak_MB"] = median(plainPeak) / 1e6;
    state.counters["example_preview_s"] = median(withExample);
    state.counters["example_ratio"] = median(withExample) / median(plain);
    state.counters["example_peak_MB"] = median(examplePeak) / 1e6;
    state.counters["six_frames_s"] = median(withSix);
    state.counters["six_ratio"] = median(withSix) / median(plain);
    state.counters["six_peak_MB"] = median(sixPeak) / 1e6;
}
BENCHMARK(BM_LayoutPicture)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
