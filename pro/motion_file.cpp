// Motion files: reading once per production, counting, varying and re-timing the keys.
#include "pro/motion_file.h"

#include "pro/coordinates.h"
#include "pro/key_file.h"
#include "pro/plugin.h"
#include "pro/scene_writer.h"
#include "pro/settings.h"

namespace qpro {

namespace {

// Reads the nine values and the frame line of one key; 0 when the file ends or a token does
// not parse before the key is whole.
int readMotionKey(TokenReader *reader, MotionKey *key) {
    float *values[9] = {&key->position[0], &key->position[1], &key->position[2],
                        &key->rotation[0], &key->rotation[1], &key->rotation[2],
                        &key->scale[0],    &key->scale[1],    &key->scale[2]};
    for (float *v : values)
        if (!readFloat(reader, v)) return 0;
    return readInteger(reader, &key->frame) && readInteger(reader, &key->linear) &&
           readFloat(reader, &key->tcb[0]) && readFloat(reader, &key->tcb[1]) &&
           readFloat(reader, &key->tcb[2]);
}

// The per-axis "differs" flags of a range and how many are set.
int rangeFlags(const double start[3], const double end[3], double flags[3]) {
    int set = 0;
    for (int i = 0; i < 3; ++i) {
        flags[i] = start[i] != end[i] ? 1.0 : 0.0;
        set += start[i] != end[i];
    }
    return set;
}

// One offset per copy: a draw between the range's component sums divided by the number of
// differing axes, after reseeding with `seed`; 0 (no reseed) when no axis differs.
// A seed of 0 takes the calendar time as its base, as the per-key variations do, so that the
// copies' offsets differ from copy to copy.
double structureOffset(const double start[3], const double end[3], int differing, int32_t seed) {
    if (differing == 0) return 0.0;
    reseedWithBase(seed == 0 ? (uint32_t)currentTime() : (uint32_t)seed);
    return randomBetween((start[0] + start[1] + start[2]) / differing,
                         (end[0] + end[1] + end[2]) / differing);
}

// Varies three values from a range: seed 0 reseeds from the clock and adds the draws, any other
// seed reseeds with itself and replaces the values by the draws.
void varyTriple(double v[3], int32_t seed, const double start[3], const double end[3]) {
    if (seed == 0) {
        reseedWithBase((uint32_t)currentTime());
        for (int i = 0; i < 3; ++i) v[i] += randomBetween(start[i], end[i]);
    } else {
        reseedWithBase((uint32_t)seed);
        for (int i = 0; i < 3; ++i) v[i] = randomBetween(start[i], end[i]);
    }
}

void widen(const float in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = (double)in[i];
}

// The settings one copy's motion keys are varied with.
struct MotionVariation : SettingRanges {
    double velocityStart[3], velocityEnd[3];
    double positionFlags[3], scaleFlags[3];
    int positionAxes, scaleAxes;
    int keepStructure;
    int varyPosition, varyScale, varyRotation, varyVelocity;
    int32_t positionSeed, scaleSeed, rotationSeed, velocitySeed;
    double positionOffset, scaleOffset;
};

MotionVariation readVariation() {
    MotionVariation m;
    readRanges(&m);
    settingVector(SLOT_START_VELOCITY, m.velocityStart);
    settingVector(SLOT_END_VELOCITY, m.velocityEnd);
    m.positionAxes = rangeFlags(m.coordStart, m.coordEnd, m.positionFlags);
    m.scaleAxes = rangeFlags(m.scaleStart, m.scaleEnd, m.scaleFlags);
    m.keepStructure = settingInteger(SLOT_KEEP_MOTION) == CHOICE_YES;
    m.varyPosition = settingInteger(SLOT_RANDOMIZE_POSITION);
    m.varyScale = settingInteger(SLOT_RANDOMIZE_SCALING);
    m.varyRotation = settingInteger(SLOT_RANDOMIZE_ORIENTATION);
    m.varyVelocity = settingInteger(SLOT_RANDOMIZE_VELOCITY);
    m.positionSeed = settingInteger(SLOT_SEED_POSITION);
    m.scaleSeed = settingInteger(SLOT_SEED_SCALING);
    m.rotationSeed = settingInteger(SLOT_SEED_ORIENTATION);
    m.velocitySeed = settingInteger(SLOT_SEED_VELOCITY);
    m.positionOffset = m.scaleOffset = 0.0;
    return m;
}

// Adds offset × flag on every axis, a zero flag included.
void addStructureOffset(double v[3], double offset, const double flags[3]) {
    for (int i = 0; i < 3; ++i) v[i] += offset * flags[i];
}

// The re-timing ratio of a copy closing at `closingFrame`: closing over "Ending frame:    ", 1
// where that is 0.
double retimingRatio(int32_t closingFrame) {
    double ratio = (double)closingFrame / (double)settingInteger(SLOT_END_FRAME);
    return ratio == 0.0 ? 1.0 : ratio;
}

// Whether a key that passed the start-frame test is written, and at which frame: its re-timed
// frame t must not run back before the frame the copy's previous key was written at, and the
// frame it is written at (t, or t + 1 when it equals that previous frame) must come before the
// closing key, so every copy's keys run forward and end on its closing key.
bool keyStaysInSpan(const MotionKey &key, double ratio, int32_t previous, int32_t closingFrame,
                    int32_t *frame) {
    int32_t t = truncateToInt32((double)key.frame * ratio);
    if (t < previous) return false;
    int64_t written = t == previous ? (int64_t)t + 1 : (int64_t)t;
    if (written >= closingFrame) return false;
    *frame = t;
    return true;
}

}  // namespace

int32_t writtenFrame(int32_t frame, int32_t previous) {
    return frame == previous ? (int32_t)((uint32_t)frame + 1u) : frame;
}

void reseedWithBase(uint32_t base) {
    hostRandomSeed(&gPro.random, base * (uint32_t)gPro.seedCounter);
    gPro.seedCounter = (int32_t)((uint32_t)gPro.seedCounter + 1u);
}

const MotionData *currentMotion() {
    return keyFileFor(&gPro.motion, gPro.motionFileName, "LWMO", readMotionKey);
}

int32_t countMotionKeys(int32_t startFrame, int32_t closingFrame, int32_t openingFrame) {
    const MotionData *m = currentMotion();
    if (m->status != KEYFILE_OK) return 0;
    double ratio = retimingRatio(closingFrame);
    int32_t previous = openingFrame, n = 0;
    for (int32_t k = 0; k < m->count; ++k) {
        int32_t t;
        if (m->keys[k].frame <= startFrame ||
            !keyStaysInSpan(m->keys[k], ratio, previous, closingFrame, &t))
            continue;
        previous = writtenFrame(t, previous);
        ++n;
    }
    return n;
}

void writeMotionKeys(FILE *file, int32_t startFrame, int32_t closingFrame) {
    const MotionData *m = currentMotion();
    if (m->status == KEYFILE_UNREADABLE) {
        showInfo("Invalid Motion file!");
        return;
    }
    if (m->status != KEYFILE_OK) return;

    MotionVariation v = readVariation();
    if (v.keepStructure) {
        v.positionOffset = structureOffset(v.coordStart, v.coordEnd, v.positionAxes, v.positionSeed);
        v.scaleOffset = structureOffset(v.scaleStart, v.scaleEnd, v.scaleAxes, v.scaleSeed);
    }
    double ratio = retimingRatio(closingFrame);
    int32_t linear = settingInteger(SLOT_LINEAR_VELOCITY);

    for (int32_t k = 0; k < m->count; ++k) {
        const MotionKey &key = m->keys[k];
        int32_t frame;
        // The opening keys were written just before: `lastKeyFrame` is this copy's latest key.
        if (key.frame <= startFrame ||
            !keyStaysInSpan(key, ratio, gPro.lastKeyFrame, closingFrame, &frame))
            continue;
        double p[3], r[3], s[3], tcb[3];
        widen(key.position, p);
        widen(key.rotation, r);
        widen(key.scale, s);
        widen(key.tcb, tcb);
        if (v.varyPosition) {
            if (v.keepStructure) addStructureOffset(p, v.positionOffset, v.positionFlags);
            else varyTriple(p, v.positionSeed, v.coordStart, v.coordEnd);
        }
        if (v.varyScale) {
            if (v.keepStructure) addStructureOffset(s, v.scaleOffset, v.scaleFlags);
            else varyTriple(s, v.scaleSeed, v.scaleStart, v.scaleEnd);
        }
        if (v.varyRotation) varyTriple(r, v.rotationSeed, v.orientStart, v.orientEnd);
        if (v.varyVelocity) varyTriple(tcb, v.velocitySeed, v.velocityStart, v.velocityEnd);
        writeKey(file, frame, p, s, linear, tcb, r);
    }
}

}  // namespace qpro
