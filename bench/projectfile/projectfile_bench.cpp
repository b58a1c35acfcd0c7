// Project files of many coordinate sets: the Layout's Load and Save and the Modeler's writer,
// each measured beside its baseline in the same run: a copy of the same file as `cp` makes it
// (the whole file read, written to a new file) followed by an fsync of the copy.  Saves fsync
// their file too before it replaces the previous one, so both sides pay for the disk.
//
// 1 000 000 sets (a 24 MB file) by default; QDL_BENCH_SMALL=1 takes 10 000, for a quick run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lite/state.h"
#include "pro/plugin.h"
#include "pro/state.h"
#include "pro/project_operations.h"
#include "lite/project_file.h"

namespace {

int setCount() { return getenv("QDL_BENCH_SMALL") ? 10000 : 1000000; }

// Beside the build, not in a RAM-backed temp folder, so the fsyncs reach a disk.
std::string base() {
    static std::string b = std::string(QDL_BENCH_SCRATCH) + "/qdl-projectfile-bench-" + std::to_string(getpid());
    return b;
}

// A Layout-written project of `n` sets, saved through the plug-in itself.
void makeProject(int n) {
    qpro::resetProState();
    qpro::gPro.coordinateSetCount = n;
    qpro::gPro.loadedSets = (CoordinateSet *)malloc(sizeof(CoordinateSet) * (size_t)n);
    qpro::gPro.workingSets = (CoordinateSet *)malloc(sizeof(CoordinateSet) * (size_t)n);
    for (int i = 0; i < n; ++i)
        qpro::gPro.loadedSets[i] = {i * 0.5, (i % 977) * 0.25, -i * 0.125};
    qpro::copyName(qpro::gPro.projectName, base().c_str());
    qpro::copyName(qpro::gPro.sceneFileName, (base() + ".lws").c_str());
    if (qpro::saveProject() != qpro::PRO_OK) abort();
}

// What `cp FROM TO && sync TO` does: the whole file read, written to a new file, fsynced.
void copyAndSync(const std::string &from, const std::string &to) {
    int in = open(from.c_str(), O_RDONLY);
    struct stat st;
    fstat(in, &st);
    std::vector<char> buffer((size_t)st.st_size);
    size_t got = 0;
    while (got < buffer.size()) {
        ssize_t r = read(in, buffer.data() + got, buffer.size() - got);
        if (r <= 0) abort();
        got += (size_t)r;
    }
    close(in);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t put = 0;
    while (put < buffer.size()) {
        ssize_t w = write(out, buffer.data() + put, buffer.size() - put);
        if (w <= 0) abort();
        put += (size_t)w;
    }
    if (fsync(out) != 0) abort();
    close(out);
}

void bytesProcessed(benchmark::State &state) {
    struct stat st;
    stat((base() + ".qdl").c_str(), &st);
    state.SetBytesProcessed(state.iterations() * (int64_t)st.st_size);
    state.counters["sets"] = setCount();
}

void BM_Baseline_CopyAndFsync(benchmark::State &state) {
    makeProject(setCount());
    for (auto _ : state) copyAndSync(base() + ".qdl", base() + ".copy");
    bytesProcessed(state);
    remove((base() + ".copy").c_str());
    remove((base() + ".qdl").c_str());
}

void BM_LayoutLoad(benchmark::State &state) {
    makeProject(setCount());
    for (auto _ : state)
        if (qpro::loadProject() != qpro::PRO_OK) abort();
    bytesProcessed(state);
    remove((base() + ".qdl").c_str());
}

void BM_LayoutSave(benchmark::State &state) {
    makeProject(setCount());
    for (auto _ : state)
        if (qpro::saveProject() != qpro::PRO_OK) abort();
    bytesProcessed(state);
    remove((base() + ".qdl").c_str());
}

// The Modeler's copy stage writes the head only: N, the sets and the name.
void BM_ModelerSave(benchmark::State &state) {
    makeProject(setCount());
    int n = setCount();
    qlite::gLite.copyCount = n;
    qlite::gLite.copyLocations = qpro::gPro.loadedSets;
    snprintf(qlite::gLite.projectName, sizeof qlite::gLite.projectName, "%s", base().c_str());
    for (auto _ : state)
        if (qlite::writeProjectFile(base().c_str(), n) != 1) abort();
    qlite::gLite.copyLocations = nullptr;
    qlite::gLite.copyCount = 0;
    bytesProcessed(state);
    remove((base() + ".qdl").c_str());
}

// The order interleaves each measurement with its baseline.
BENCHMARK(BM_Baseline_CopyAndFsync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayoutLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayoutSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModelerSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
