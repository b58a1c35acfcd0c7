// Speed of the Layout plug-in's scene production, each against the baseline it is measured by:
//
// - SceneText:       1 M coordinate sets (two keys each, about 350 MB of text) written by the
//                    scene writer into a stream, against a printf writer of the same bytes
//                    (target: at least 4 x faster), both without fsync;
// - SceneTextFsync:  the whole production of that scene, which fsyncs the file before it renames
//                    it into place, against one plain write of a prepared buffer of the same bytes
//                    and its fsync (target: within 2.5 x);
// - MotionCopies:    the production of 10 000 copies receiving the keys of a 1 000-key motion
//                    file (about 1.2 GB), against a plain write of the same bytes, both with their
//                    fsync (target: within 3 x);
// - VariedMotion:    copies with the orientation varied per key and a morph envelope, for
//                    reference.
//
// Each comparison runs both sides in interleaved rounds and reports the medians and their
// ratio as counters.  QDL_BENCH_SMALL=1 runs every benchmark once at a small size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "pro/plugin.h"
#include "pro/scene_writer.h"
#include "pro/settings.h"
#include "pro/state.h"

namespace {

using namespace qpro;

bool small() {
    const char *s = getenv("QDL_BENCH_SMALL");
    return s && s[0] == '1';
}
int rounds() { return small() ? 1 : 3; }

void setInt(int slot, int32_t v) {
    if (!gPro.settingValues[slot]) gPro.settingValues[slot] = (PanelValue *)calloc(1, sizeof(PanelValue));
    gPro.settingValues[slot]->integer = v;
}
void setVec(int slot, double x, double y, double z) {
    setInt(slot, 0);
    gPro.settingValues[slot]->vec[0] = x;
    gPro.settingValues[slot]->vec[1] = y;
    gPro.settingValues[slot]->vec[2] = z;
}

std::string scratch(const char *name) {
    return std::string("/tmp/qdl-pro-bench-") + std::to_string(getpid()) + name;
}

void writeText(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string readAll(const std::string &path) {
    std::string data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return data;
    fseek(f, 0, SEEK_END);
    data.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    if (fread(&data[0], 1, data.size(), f) != data.size()) data.clear();
    fclose(f);
    return data;
}

// One plain write of `data` (in 64 MiB calls), optionally followed by its fsync.
void plainWrite(const std::string &path, const std::string &data, bool sync) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) abort();
    for (size_t at = 0; at < data.size();) {
        ssize_t n = write(fd, data.data() + at, std::min(data.size() - at, (size_t)64 << 20));
        if (n <= 0) abort();
        at += (size_t)n;
    }
    if (sync) fsync(fd);
    close(fd);
}

double seconds(void (*work)(void *), void *arg) {
    auto t0 = std::chrono::steady_clock::now();
    work(arg);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// N copies of the object, scattered on coordinate sets of many magnitudes, opening at frame 0
// and closing at 60 with the scale and orientation ramps' end values.
void prepareScattered(int copies) {
    resetProState();
    gPro.coordinateSetCount = copies;
    gPro.loadedSets = (CoordinateSet *)malloc(sizeof(CoordinateSet) * (size_t)copies);
    gPro.workingSets = (CoordinateSet *)malloc(sizeof(CoordinateSet) * (size_t)copies);
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    for (int i = 0; i < copies; ++i)
        gPro.loadedSets[i] = {coordinate(random), coordinate(random) * 0.01, coordinate(random) * 30};
    copyName(gPro.sceneFileName, scratch(".lws").c_str());
    copyName(gPro.objectFileName, "rock.lwo");
    setInt(SLOT_END_FRAME, 60);
    setInt(SLOT_TRANSITION, TRANSITION_ALL_AT_ONCE);
    setInt(SLOT_PLACEMENT, PLACEMENT_SCATTERED);
    setInt(SLOT_FILTER, FILTER_NONE);
    setVec(SLOT_START_SCALING, 1, 1, 1);
    setVec(SLOT_END_SCALING, 1.5, 2, 2.5);
    setVec(SLOT_END_ORIENT, 360, 45, 12.5);
    setVec(SLOT_END_VELOCITY, 0.5, -0.25, 0);
}

// The scene `prepareScattered` produces, written with printf one line at a time.
void printfScene(const char *path) {
    FILE *f = fopen(path, "wb");
    fputs("LWSC\r\n1\r\n", f);
    fprintf(f, "FirstFrame %d\r\n", 0);
    fprintf(f, "LastFrame %d\r\n", 60);
    fputs("FrameStep 1\r\nFramesPerSecond 30.000000\r\n", f);
    fputs("AddNullObject Null\r\nShowObject 0 0\r\nObjectMotion (unnamed)\r\n9\r\nEndBehavior 1\r\n"
          "ShadowOptions 7\r\n", f);
    for (int i = 0; i < gPro.coordinateSetCount; ++i) {
        const CoordinateSet &s = gPro.loadedSets[i];
        fprintf(f, "LoadObject %s\r\n", gPro.objectFileName);
        fputs("ShowObject 7 7\r\nObjectMotion (unnamed)\r\n9\r\n", f);
        fprintf(f, "%d\r\n", 2);
        fprintf(f, "%f %f %f %f %f %f\r\n", s.x, s.y, s.z, 0.0, 0.0, 0.0);
        fprintf(f, "%f %f %f %d %d %f %f %f\r\n", 1.0, 1.0, 1.0, 0, 0, 0.0, 0.0, 0.0);
        fprintf(f, "%f %f %f %f %f %f\r\n", s.x, s.y, s.z, 360.0, 45.0, 12.5);
        fprintf(f, "%f %f %f %d %d %f %f %f\r\n", 1.5, 2.0, 2.5, 60, 0, 0.5, -0.25, 0.0);
        fputs("EndBehavior 1\r\nShadowOptions 7\r\n", f);
    }
    fclose(f);
}

void produce(void *) {
    if (produceScene() != PRO_OK) abort();
}
void printfWriter(void *) { printfScene(scratch(".printf.lws").c_str()); }

// The scene `prepareScattered` produces, through the writer into a plain stream: the null, then
// one block per coordinate set, as production calls it.
void sceneWriter(void *) {
    FILE *f = fopen(scratch(".ours.lws").c_str(), "wb");
    SceneSettings settings = readSceneSettings();
    SceneWriter w;
    if (!f || openSceneStream(&w, f, &settings, 0, 60) != PRO_OK) abort();
    gPro.lastKeyFrame = -1;
    const double zero[3] = {0, 0, 0};
    writeObjectBlock(&w, BLOCK_NULL, "", 0, 60, zero, zero, DISTRIBUTION_LINEAR, zero, zero);
    writeObjectTrailer(&w);
    for (int i = 0; i < gPro.coordinateSetCount; ++i) {
        const CoordinateSet &s = gPro.loadedSets[i];
        const double at[3] = {s.x, s.y, s.z};
        writeObjectBlock(&w, BLOCK_COPY, gPro.objectFileName, 0, 60, at, at, DISTRIBUTION_LINEAR,
                         zero, zero);
        writeObjectTrailer(&w);
    }
    if (closeSceneStream(&w) != PRO_OK || fclose(f) != 0) abort();
}

struct Prepared {
    std::string data;
    bool sync;
};
void plainWriter(void *arg) {
    Prepared *p = (Prepared *)arg;
    plainWrite(scratch(".plain.lws"), p->data, p->sync);
}

void cleanUp() {
    for (const char *n : {".lws", ".ours.lws", ".printf.lws", ".plain.lws", ".mot", ".env"})
        remove(scratch(n).c_str());
    resetProState();
}

// Runs `ours` and `baseline` in interleaved rounds; reports both medians and their ratio.
void compare(benchmark::State &state, void (*ours)(void *), void (*baseline)(void *), void *arg) {
    for (auto _ : state) {
        std::vector<double> a, b;
        for (int r = 0; r < rounds(); ++r) {
            a.push_back(seconds(ours, nullptr));
            b.push_back(seconds(baseline, arg));
        }
        double ma = median(a), mb = median(b);
        state.SetIterationTime(ma);
        state.counters["ours_ms"] = ma * 1e3;
        state.counters["baseline_ms"] = mb * 1e3;
        state.counters["ratio"] = ma / mb;
    }
}

void BM_SceneText(benchmark::State &state) {
    prepareScattered((int)state.range(0));
    produce(nullptr);
    sceneWriter(nullptr);
    printfWriter(nullptr);
    std::string scene = readAll(gPro.sceneFileName);
    if (scene != readAll(scratch(".printf.lws")) || scene != readAll(scratch(".ours.lws"))) {
        state.SkipWithError("the three writers do not write the same bytes");
        cleanUp();
        return;
    }
    scene.clear();
    compare(state, sceneWriter, printfWriter, nullptr);
    state.SetBytesProcessed(state.iterations() * (int64_t)readAll(gPro.sceneFileName).size());
    cleanUp();
}

void BM_SceneTextFsync(benchmark::State &state) {
    prepareScattered((int)state.range(0));
    produce(nullptr);
    Prepared prepared{readAll(gPro.sceneFileName), true};
    compare(state, produce, plainWriter, &prepared);
    cleanUp();
}

// N copies "All at once" from 0 to 2K, each receiving the K keys of the motion file after
// frame 0, unvaried.
void prepareMotion(int copies, int keys) {
    prepareScattered(copies);
    std::string motion = "LWMO\n3\n9\n" + std::to_string(keys) + "\n";
    for (int k = 0; k < keys; ++k)
        motion += "0.5 1.5 2.5 " + std::to_string(k % 360) + " 0 0 1 1 1\n" + std::to_string(k * 2) +
                  " 0 0 0 0\n";
    writeText(scratch(".mot"), motion);
    copyName(gPro.motionFileName, scratch(".mot").c_str());
    gPro.motionFileGiven = 1;
    setInt(SLOT_END_FRAME, 2 * keys);
}

void BM_MotionCopies(benchmark::State &state) {
    prepareMotion((int)state.range(0), (int)state.range(1));
    produce(nullptr);
    Prepared prepared{readAll(gPro.sceneFileName), true};
    compare(state, produce, plainWriter, &prepared);
    cleanUp();
}

void BM_VariedMotion(benchmark::State &state) {
    int copies = (int)state.range(0), keys = (int)state.range(1);
    prepareMotion(copies, keys);
    std::string envelope = "LWEN\n1\n1\n8\n";
    for (int k = 0; k < 8; ++k) envelope += "0.5 " + std::to_string(k * 30) + " 0 0 0 0\n";
    writeText(scratch(".env"), envelope);
    copyName(gPro.morphObjectFileName, "morph.lwo");
    copyName(gPro.morphEnvelopeFileName, scratch(".env").c_str());
    setInt(SLOT_TRANSITION, TRANSITION_ONE_BY_ONE);
    setInt(SLOT_FILTER, FILTER_Z);
    setInt(SLOT_KEEP_MOTION, ITEM_NO);
    setInt(SLOT_RANDOMIZE_ORIENTATION, 1);
    setInt(SLOT_SEED_ORIENTATION, 7);
    setInt(SLOT_DISTRIBUTION, DISTRIBUTION_RANDOM);
    for (auto _ : state) benchmark::DoNotOptimize(produceScene());
    state.SetItemsProcessed(state.iterations() * (int64_t)copies * keys);
    cleanUp();
}

const int kSets = small() ? 2000 : 1000000;
const int kCopies = small() ? 100 : 10000;
const int kKeys = small() ? 100 : 1000;

BENCHMARK(BM_SceneText)->Arg(kSets)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneTextFsync)->Arg(kSets)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionCopies)->Args({kCopies, kKeys})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariedMotion)->Args({small() ? 50 : 1000, small() ? 50 : 1000})->Unit(benchmark::kMillisecond);

}  // namespace
