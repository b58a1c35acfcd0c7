// A large production: many copies, each receiving the keys of a long motion file with the
// orientation varied per key, and a morph envelope per copy.  The motion and envelope files are
// read once per production, so the time grows with the keys written.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "pro/plugin.h"
#include "pro/settings.h"
#include "pro/state.h"

namespace {

using namespace qpro;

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

std::string scratch(const char *name) { return std::string("/tmp/qdl-pro-bench-") + std::to_string(getpid()) + name; }

void writeText(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "w");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// N copies on a grid, a motion file of K keys, an envelope of 8 keys.
void prepare(int copies, int keys) {
    resetProState();
    gPro.coordinateSetCount = copies;
    gPro.loadedSets = (CoordinateSet *)malloc(sizeof(CoordinateSet) * copies);
    gPro.workingSets = (CoordinateSet *)malloc(sizeof(CoordinateSet) * copies);
    for (int i = 0; i < copies; ++i) gPro.loadedSets[i] = {(double)(i % 100), 0, (double)(i / 100)};
    std::string motion = "LWMO\n3\n9\n" + std::to_string(keys) + "\n";
    for (int k = 0; k < keys; ++k)
        motion += "0.5 1.5 2.5 0 0 0 1 1 1\n" + std::to_string(k * 2) + " 0 0 0 0\n";
    writeText(scratch(".mot"), motion);
    std::string envelope = "LWEN\n1\n1\n8\n";
    for (int k = 0; k < 8; ++k) envelope += "0.5 " + std::to_string(k * 30) + " 0 0 0 0\n";
    writeText(scratch(".env"), envelope);
    copyName(gPro.sceneFileName, scratch(".lws").c_str());
    copyName(gPro.objectFileName, "rock.lwo");
    copyName(gPro.motionFileName, scratch(".mot").c_str());
    copyName(gPro.morphObjectFileName, "morph.lwo");
    copyName(gPro.morphEnvelopeFileName, scratch(".env").c_str());
    gPro.motionFileGiven = 1;
    setInt(SLOT_END_FRAME, 2 * keys);
    setInt(SLOT_TRANSITION, TRANSITION_ONE_BY_ONE);
    setInt(SLOT_FILTER, FILTER_Z);
    setInt(SLOT_KEEP_MOTION, CHOICE_NO);
    setInt(SLOT_RANDOMIZE_ORIENTATION, 1);
    setInt(SLOT_SEED_ORIENTATION, 7);
    setVec(SLOT_END_ORIENT, 360, 90, 45);
    setVec(SLOT_END_SCALING, 2, 2, 2);
    setInt(SLOT_DISTRIBUTION, DISTRIBUTION_RANDOM);
}

void BM_ProduceWithMotionFile(benchmark::State &state) {
    int copies = (int)state.range(0), keys = (int)state.range(1);
    prepare(copies, keys);
    for (auto _ : state) benchmark::DoNotOptimize(produceScene());
    state.SetItemsProcessed(state.iterations() * (int64_t)copies * keys);
    remove(scratch(".lws").c_str());
    remove(scratch(".mot").c_str());
    remove(scratch(".env").c_str());
    resetProState();
}
BENCHMARK(BM_ProduceWithMotionFile)->Args({1000, 100})->Args({4000, 100})->Args({500, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
