// Motion files: reading once per production, counting, varying and re-timing the keys.
#include "pro/motion_file.h"

#include "pro/coordinates.h"
#include "pro/key_file.h"

namespace qpro {

namespace {

// Reads the nine values and the frame line of one key; PRO_OK, or PRO_MALFORMED when the file
// ends or a token does not parse before the key is whole.
int readMotionKey(TokenReader *reader, MotionKey *key) {
    float *values[9] = {&key->position[0], &key->position[1], &key->position[2],
                        &key->rotation[0], &key->rotation[1], &key->rotation[2],
                        &key->scale[0],    &key->scale[1],    &key->scale[2]};
    for (float *v : values)
        if (readFloat(reader, v) != PRO_OK) return PRO_MALFORMED;
    if (readInteger(reader, &key->frame) != PRO_OK || readInteger(reader, &key->linear) != PRO_OK ||
        readFloat(reader, &key->tcb[0]) != PRO_OK || readFloat(reader, &key->tcb[1]) != PRO_OK ||
        readFloat(reader, &key->tcb[2]) != PRO_OK)
        return PRO_MALFORMED;
    return PRO_OK;
}

// Reseeds for a variation with `seed`: a seed of 0 takes the calendar time as its base.
void reseedFor(int32_t seed) {
    reseedWithBase(seed == 0 ? (uint32_t)currentTime() : (uint32_t)seed);
}

// One offset per copy: a draw between the range's component sums divided by the number of
// differing axes, after reseeding; 0 (no reseed) when no axis differs.  A seed of 0 takes the
// calendar time as its base, as the per-key variations do, so the copies' offsets differ.
double structureOffset(const double start[3], const double end[3], int differing, int32_t seed) {
    if (differing == 0) return 0.0;
    reseedFor(seed);
    return randomBetween((start[0] + start[1] + start[2]) / differing,
                         (end[0] + end[1] + end[2]) / differing, &gPro.random);
}

// Varies three values from a range: seed 0 reseeds from the clock and adds the draws, any other
// seed reseeds with itself and replaces the values by the draws.
void varyTriple(double v[3], int32_t seed, const double start[3], const double end[3]) {
    reseedFor(seed);
    if (seed == 0) {
        for (int i = 0; i < 3; ++i) v[i] += randomBetween(start[i], end[i], &gPro.random);
    } else {
        for (int i = 0; i < 3; ++i) v[i] = randomBetween(start[i], end[i], &gPro.random);
    }
}

void widen(const float in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = (double)in[i];
}

// Adds offset × flag on every axis, a zero flag included.
void addStructureOffset(double v[3], double offset, const double flags[3]) {
    for (int i = 0; i < 3; ++i) v[i] += offset * flags[i];
}

// Whether a key is written, and at which frame before the writer's bump: its own frame must be
// later than the start frame, its re-timed frame t must not run back before the frame the
// copy's previous key was written at, and the frame it is written at (t, or t + 1 when it
// equals that previous frame) must come before the closing key, so every copy's keys run
// forward and end on its closing key.
bool keyStaysInSpan(const MotionKey &key, int32_t startFrame, double ratio, int32_t previous,
                    int32_t closingFrame, int32_t *frame) {
    if (key.frame <= startFrame) return false;
    int32_t t = truncateToInt32((double)key.frame * ratio);
    if (t < previous) return false;
    int64_t written = t == previous ? (int64_t)t + 1 : (int64_t)t;
    if (written >= closingFrame) return false;
    *frame = t;
    return true;
}

}  // namespace

double retimingRatio(const MotionSettings *s, int32_t closingFrame) {
    double ratio = (double)closingFrame / (double)s->endFrame;
    return ratio == 0.0 ? 1.0 : ratio;
}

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

int32_t countMotionKeys(const MotionSettings *settings, int32_t startFrame, int32_t closingFrame,
                        int32_t openingFrame) {
    const MotionData *m = currentMotion();
    if (m->status != KEYFILE_OK) return 0;
    double ratio = retimingRatio(settings, closingFrame);
    int32_t previous = openingFrame, n = 0, t;
    for (int32_t k = 0; k < m->count; ++k) {
        if (!keyStaysInSpan(m->keys[k], startFrame, ratio, previous, closingFrame, &t)) continue;
        previous = writtenFrame(t, previous);
        ++n;
    }
    return n;
}

int beginMotionKeys(MotionCursor *c, const MotionSettings *settings, int32_t startFrame,
                    int32_t closingFrame) {
    c->data = currentMotion();
    c->settings = settings;
    c->next = 0;
    c->startFrame = startFrame;
    c->closingFrame = closingFrame;
    c->ratio = retimingRatio(settings, closingFrame);
    c->positionOffset = c->scaleOffset = 0.0;
    if (c->data->status != KEYFILE_OK) return c->data->status;
    if (settings->keepStructure) {
        c->positionOffset = structureOffset(settings->coordStart, settings->coordEnd,
                                            settings->positionAxes, settings->positionSeed);
        c->scaleOffset = structureOffset(settings->scaleStart, settings->scaleEnd,
                                         settings->scaleAxes, settings->scaleSeed);
    }
    return KEYFILE_OK;
}

bool nextMotionKey(MotionCursor *c, int32_t previousFrame, SceneKey *out) {
    const MotionSettings &v = *c->settings;
    while (c->next < c->data->count) {
        const MotionKey &key = c->data->keys[c->next++];
        int32_t frame;
        if (!keyStaysInSpan(key, c->startFrame, c->ratio, previousFrame, c->closingFrame, &frame))
            continue;
        double *p = out->position, *r = out->rotation, *s = out->scale, *tcb = out->tcb;
        widen(key.position, p);
        widen(key.rotation, r);
        widen(key.scale, s);
        widen(key.tcb, tcb);
        if (v.varyPosition) {
            if (v.keepStructure) addStructureOffset(p, c->positionOffset, v.positionFlags);
            else varyTriple(p, v.positionSeed, v.coordStart, v.coordEnd);
        }
        if (v.varyScale) {
            if (v.keepStructure) addStructureOffset(s, c->scaleOffset, v.scaleFlags);
            else varyTriple(s, v.scaleSeed, v.scaleStart, v.scaleEnd);
        }
        if (v.varyRotation) varyTriple(r, v.rotationSeed, v.orientStart, v.orientEnd);
        if (v.varyVelocity) varyTriple(tcb, v.velocitySeed, v.velocityStart, v.velocityEnd);
        out->frame = frame;
        out->linear = v.linear;
        return true;
    }
    return false;
}

}  // namespace qpro
