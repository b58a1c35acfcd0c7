// The Layout host's scene reader on a scene shaped like the Layout plug-in's output for a large
// production: a hidden null, then one visible copy per coordinate set, each loading the same
// object file, parented to the null, with the benchmark's argument as its number of keys: 2 (an
// opening key at frame 0 and a closing key, what a production without a transition delay writes;
// 367 MB for 1 000 000 copies) or 4 (opening keys at frame 0 and at a start frame, a key from a
// motion file, the closing key; 612 MB).  At full size the scene holds 1 000 000 copies;
// QDL_BENCH_SMALL=1 makes it 20 000.
//
// BM_SceneReader times, in interleaved rounds, reading the file into memory (open, one read of
// the whole file into a fresh buffer) and the reader (`readSceneFile`, without keys), and
// reports the medians and their ratio; BM_SceneReaderWithKeys does the same with every key kept
// (as the preview reads a scene).
// Peak memory is measured on a separate load: the rise of the process's peak resident size over
// what it held before (free memory handed back and the peak reset first, through malloc_trim
// and /proc/self/clear_refs), for the reader and, as a yardstick, for the plain read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless/layout/scene_reader.h"

namespace {

int copyCount() {
    const char *small = std::getenv("QDL_BENCH_SMALL");
    return small && std::strcmp(small, "1") == 0 ? 20000 : 1000000;
}

// Appends "%f" of v (fixed, six decimals), as the plug-in writes its numbers.
void putFixed(std::string &out, double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

void putInt(std::string &out, long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void putKey(std::string &out, const double position[3], const double rotation[3], const double scale[3],
            int frame) {
    for (int i = 0; i < 3; ++i) putFixed(out, position[i]), out += ' ';
    for (int i = 0; i < 3; ++i) putFixed(out, rotation[i]), out += i < 2 ? " " : "\r\n";
    for (int i = 0; i < 3; ++i) putFixed(out, scale[i]), out += ' ';
    putInt(out, frame);
    out += " 0 0.000000 0.000000 0.000000\r\n";
}

std::vector<std::string> gSceneFiles;

// Writes the scene of `keys` keys per copy once per process; answers its path.
std::string sceneFile(int keys) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("qdl-scene-bench-" + std::to_string(getpid()) + "-" + std::to_string(keys) + ".lws"))
                           .string();
    if (std::find(gSceneFiles.begin(), gSceneFiles.end(), path) != gSceneFiles.end()) return path;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::string out = "LWSC\r\n1\r\nFirstFrame 0\r\nLastFrame 1200\r\nFrameStep 1\r\nFramesPerSecond 30.000000\r\n"
                      "AddNullObject Null\r\nShowObject 0 0\r\nObjectMotion (unnamed)\r\n9\r\nEndBehavior 1\r\n"
                      "ShadowOptions 7\r\n";
    const int copies = copyCount();
    uint32_t state = 1;
    auto draw = [&state] {  // 0 .. 1, reproducibly
        state = state * 214013u + 2531011u;
        return double((state >> 16) & 0x7FFF) / 32767.0;
    };
    for (int i = 0; i < copies; ++i) {
        out += "LoadObject scenes/rocks.lwo\r\nShowObject 7 7\r\nObjectMotion (unnamed)\r\n9\r\n";
        putInt(out, keys);
        out += "\r\n";
        const double opening[3] = {-250.0 + 500.0 * draw(), 400.0, -250.0 + 500.0 * draw()};
        const double closing[3] = {-250.0 + 500.0 * draw(), 12.0 * draw(), -250.0 + 500.0 * draw()};
        const double startRotation[3] = {0, 0, 0}, startScale[3] = {0.2, 0.2, 0.2};
        const double endRotation[3] = {360.0 * draw(), 90.0 * draw(), 45.0 * draw()};
        const double s = 0.5 + 1.5 * draw(), endScale[3] = {s, s, s};
        const int start = 1 + i % 1000;
        putKey(out, opening, startRotation, startScale, 0);
        if (keys == 4) {
            const double between[3] = {opening[0], 200.0 * draw(), opening[2]};
            putKey(out, opening, startRotation, startScale, start);
            putKey(out, between, startRotation, startScale, start + 60);
        }
        putKey(out, closing, endRotation, endScale, keys == 4 ? start + 120 : 120);
        out += "EndBehavior 1\r\nParentObject 1\r\nShadowOptions 7\r\n";
        if (out.size() > (size_t(8) << 20)) {
            std::fwrite(out.data(), 1, out.size(), f);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), f);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    if (gSceneFiles.empty())
        std::atexit([] {
            for (const auto &file : gSceneFiles) std::remove(file.c_str());
        });
    gSceneFiles.push_back(path);
    return path;
}

size_t fileSize(const std::string &path) { return size_t(std::filesystem::file_size(path)); }

// The baseline: the whole file into fresh memory, in one read.  The buffer is mapped anew each
// time (as the allocator does for a large file), so small and large files pay alike for the
// memory they land in.
size_t readIntoMemory(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    const size_t size = size_t(info.st_size);
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "no memory for %s\n", path.c_str());
        std::exit(1);
    }
    char *buffer = static_cast<char *>(memory);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buffer + got, size - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
    ::munmap(memory, size);
    return got;
}

void readScene(const std::string &path, bool withKeys) {
    ql::SceneInfo scene;
    std::string error;
    if (!ql::readSceneFile(path.c_str(), scene, error, withKeys)) {
        std::fprintf(stderr, "the bench scene does not read: %s\n", error.c_str());
        std::exit(1);
    }
    benchmark::DoNotOptimize(scene.objects.data());
}

// A line "Key:   N kB" of /proc/self/status, in bytes.
double statusBytes(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) * 1024.0;
    return 0;
}

// How far the resident size rises over its level before `work` runs.  Free memory the allocator
// still holds is handed back first, so that memory reused from earlier rounds counts, and the
// peak is reset.
template <class Work>
double peakRise(Work work) {
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    double before = statusBytes("VmRSS:");
    work();
    return statusBytes("VmHWM:") - before;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void sceneReader(benchmark::State &state, bool withKeys) {
    const std::string path = sceneFile(int(state.range(0)));
    const double size = double(fileSize(path));
    readScene(path, withKeys);  // warm the page cache and the allocator
    readIntoMemory(path);
    const double readerPeak = peakRise([&] { readScene(path, withKeys); });
    const double readPeak = peakRise([&] { readIntoMemory(path); });

    std::vector<double> readTimes, readerTimes;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        readIntoMemory(path);
        auto t1 = std::chrono::steady_clock::now();
        readScene(path, withKeys);
        auto t2 = std::chrono::steady_clock::now();
        readTimes.push_back(seconds(t1 - t0));
        readerTimes.push_back(seconds(t2 - t1));
        state.SetIterationTime(seconds(t2 - t1));
    }
    const double read = median(readTimes), reader = median(readerTimes);
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    state.counters["file_MB"] = size / 1e6;
    state.counters["copies"] = copyCount();
    state.counters["read_ms"] = read * 1e3;
    state.counters["reader_ms"] = reader * 1e3;
    state.counters["reader_per_read"] = reader / read;
    state.counters["peak_MB"] = readerPeak / 1e6;
    state.counters["peak_per_file"] = readerPeak / size;
    state.counters["read_peak_MB"] = readPeak / 1e6;
    state.counters["object_record_bytes"] = double(sizeof(ql::SceneObject));
}

void BM_SceneReader(benchmark::State &state) { sceneReader(state, false); }
void BM_SceneReaderWithKeys(benchmark::State &state) { sceneReader(state, true); }

BENCHMARK(BM_SceneReader)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SceneReaderWithKeys)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
