// Transform values (random or ramped by distance) and the transform commands of one copy:
// taper, twist, bend, scale, rotate, offset, jitter and triple, each only when enabled.
#include "lite/transforms.h"

#include <assert.h>
#include <math.h>

#include "base/numeric.h"

#include "lite/angles.h"
#include "lite/records.h"
#include "lite/sampling.h"
#include "lite/state.h"

namespace qlite {

namespace {

const char *const kAxisLetters[] = {"X", "Y", "Z"};
const char *const kJitterTypes[] = {"GAUSSIAN", "UNIFORM", "NORMAL", "RADIAL"};

// The axis letter of an axis choice; an index outside the list reads as its first item.
const char *axisLetter(int slot) {
    int i = settingIndex(slot);
    return kAxisLetters[(i >= 0 && i < 3) ? i : 0];
}

bool variesWithDistance(const DistanceSettings &d) { return d.axis >= 1 && d.axis <= 3; }

// FIXEDFLEX along an axis between two distances: sets the falloff of the next deformation.
void fixedFlex(CommandSequence *cs, int axisSlot, int startSlot, int endSlot) {
    RequestValue args[3] = {tvString(axisLetter(axisSlot), 0), floatOfSlot(startSlot),
                            floatOfSlot(endSlot)};
    runOnCopy(cs, CMD_FIXEDFLEX, 3, args);
}

// The group's value between the settings in `minSlot` and `maxSlot`.
RequestValue groupValue(int minSlot, int maxSlot, const RequestValue *location, int varySlot,
                        int variationSlot) {
    return transformValue(&gLite.settings[minSlot], &gLite.settings[maxSlot], location,
                          distanceSettings(varySlot, variationSlot), &gLite.random);
}

void applyTaper(CommandSequence *cs, const RequestValue *location) {
    fixedFlex(cs, SLOT_TAPER_AXIS, SLOT_TAPER_START, SLOT_TAPER_END);
    RequestValue args[2] = {groupValue(SLOT_TAPER_MIN, SLOT_TAPER_MAX, location, SLOT_TAPER_VARY,
                                       SLOT_TAPER_VARIATION),
                            vectorOfSlot(SLOT_TAPER_CENTER)};
    runOnCopy(cs, CMD_TAPER, 2, args);
}

// TWIST turns about "Twist Axis:", the axis its falloff runs along.
void applyTwist(CommandSequence *cs, const RequestValue *location) {
    fixedFlex(cs, SLOT_TWIST_AXIS, SLOT_TWIST_START, SLOT_TWIST_END);
    RequestValue args[3] = {groupValue(SLOT_TWIST_MIN, SLOT_TWIST_MAX, location, SLOT_TWIST_VARY,
                                       SLOT_TWIST_VARIATION),
                            tvString(axisLetter(SLOT_TWIST_AXIS), 0),
                            vectorOfSlot(SLOT_TWIST_CENTER)};
    runOnCopy(cs, CMD_TWIST, 3, args);
}

void applyBend(CommandSequence *cs, const RequestValue *location) {
    fixedFlex(cs, SLOT_BEND_AXIS, SLOT_BEND_START, SLOT_BEND_END);
    RequestValue args[3] = {groupValue(SLOT_BEND_MIN, SLOT_BEND_MAX, location, SLOT_BEND_VARY,
                                       SLOT_BEND_VARIATION),
                            floatOfSlot(SLOT_BEND_DIRECTION), vectorOfSlot(SLOT_BEND_CENTER)};
    runOnCopy(cs, CMD_BEND, 3, args);
}

// Uniform scaling draws one factor from the X components, kept in single precision.
void applyScale(CommandSequence *cs, const RequestValue *location) {
    RequestValue factor;
    if (settingOn(SLOT_SCALE_UNIFORM)) {
        RequestValue lo = tvFloat(gLite.settings[SLOT_SCALE_MIN].vec[0]);
        RequestValue hi = tvFloat(gLite.settings[SLOT_SCALE_MAX].vec[0]);
        RequestValue f = transformValue(&lo, &hi, location,
                                        distanceSettings(SLOT_SCALE_VARY, SLOT_SCALE_VARIATION),
                                        &gLite.random);
        float single = (float)f.vec[0];
        factor = tvVector(single, single, single);
    } else {
        factor = groupValue(SLOT_SCALE_MIN, SLOT_SCALE_MAX, location, SLOT_SCALE_VARY,
                            SLOT_SCALE_VARIATION);
    }
    RequestValue args[2] = {factor, vectorOfSlot(SLOT_SCALE_CENTER)};
    runOnCopy(cs, CMD_SCALE, 2, args);
}

// Three ROTATEs, about X, Y and Z in that order, even for zero angles.
void applyRotate(CommandSequence *cs, const RequestValue *location) {
    RequestValue angles = groupValue(SLOT_ROTATE_MIN, SLOT_ROTATE_MAX, location,
                                     SLOT_ROTATE_VARY, SLOT_ROTATE_VARIATION);
    for (int axis = 0; axis < 3; ++axis) {
        RequestValue args[3] = {tvFloat(angles.vec[axis]), tvString(kAxisLetters[axis], 0),
                                vectorOfSlot(SLOT_ROTATE_CENTER)};
        runOnCopy(cs, CMD_ROTATE, 3, args);
    }
}

// Moves the copy by its offset; gives the offset, which the jitter centre follows.
RequestValue applyOffset(CommandSequence *cs, const RequestValue *location) {
    RequestValue v = groupValue(SLOT_OFFSET_MIN, SLOT_OFFSET_MAX, location, SLOT_OFFSET_VARY,
                                SLOT_OFFSET_VARIATION);
    runOnCopy(cs, CMD_MOVE, 1, &v);
    return v;
}

// "Jitter Center:" is given in the copy's own frame, so it moves with the copy's offset
// (`offset`, null when Offset is off).
void applyJitter(CommandSequence *cs, const RequestValue *location, const RequestValue *offset) {
    RequestValue radius = groupValue(SLOT_JITTER_MIN, SLOT_JITTER_MAX, location,
                                     SLOT_JITTER_VARY, SLOT_JITTER_VARIATION);
    int type = settingIndex(SLOT_JITTER_TYPE);
    RequestValue centre = vectorOfSlot(SLOT_JITTER_CENTER);
    if (offset)
        for (int c = 0; c < 3; ++c) centre.vec[c] += offset->vec[c];
    RequestValue args[3] = {radius, tvString(kJitterTypes[(type >= 0 && type < 4) ? type : 0], 0),
                            centre};
    runOnCopy(cs, CMD_JITTER, 3, args);
}

}  // namespace

double unitRandom() { return unitDraw(&gLite.random); }

DistanceSettings distanceSettings(int varySlot, int variationSlot) {
    DistanceSettings d;
    d.axis = settingIndex(varySlot);
    d.distance1 = settingFloat(varySlot + 1);
    d.distance2 = settingFloat(varySlot + 2);
    d.variation = settingFloat(variationSlot);
    return d;
}

double rampPosition(const RequestValue *location, const DistanceSettings &d, HostRandom *random) {
    assert(variesWithDistance(d));
    double lo = d.distance1, hi = d.distance2;
    if (d.distance2 < d.distance1) {
        lo = d.distance2;
        hi = d.distance1;
    }
    double c = location->vec[d.axis - 1];
    double shifted = c + (unitDraw(random) - 0.5) * (hi - lo) * d.variation * 0.01;
    double t;
    if (shifted <= lo)
        t = 0.0;
    else if (shifted >= hi)
        t = 1.0;
    else
        t = (shifted - lo) / (hi - lo);
    if (d.distance1 > d.distance2) t = 1.0 - t;
    return t;
}

RequestValue transformValue(const RequestValue *minimum, const RequestValue *maximum,
                            const RequestValue *location, const DistanceSettings &distance,
                            HostRandom *random) {
    bool isFloat = minimum->type == QDL_TYPE_FLOAT;
    int components = isFloat ? 1 : 3;
    double value[3] = {0, 0, 0};
    if (variesWithDistance(distance)) {
        double t = rampPosition(location, distance, random);
        for (int c = 0; c < components; ++c)
            value[c] = minimum->vec[c] + (maximum->vec[c] - minimum->vec[c]) * t;
    } else {
        for (int c = 0; c < components; ++c)
            value[c] = minimum->vec[c] + unitDraw(random) * (maximum->vec[c] - minimum->vec[c]);
    }
    return isFloat ? tvFloat(value[0]) : tvVector(value[0], value[1], value[2]);
}

void alignmentAngles(double nx, double ny, double nz, double *angleX, double *angleZ) {
    double ax, az;
    if (nx == 0) {
        // A normal in the YZ plane (or none at all): the turn about Z is 0 or a half turn and
        // the turn about X does the rest.  These angles are the ones every earlier run logged.
        double y = ny < -1.0 ? -1.0 : (ny > 1.0 ? 1.0 : ny);
        ax = qdlAcos(y);
        if (ny < 0) ax += kPiElevenDecimals;
        if (nz > 0) ax = -ax;
        az = 0.0;
        if (ny != 0) {
            double c = ny / sqrt(nx * nx + ny * ny);
            az = qdlAcos(c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c));
        }
    } else {
        // Turning (0, 1, 0) by az about Z gives (sin az, cos az, 0), and then by ax about X
        // (sin az, cos az cos ax, -cos az sin ax).  So sin az = nx, and the side s keeps cos az
        // of the sign of ny, as for normals in the YZ plane.
        double s = ny >= 0 ? 1.0 : -1.0;
        az = qdlAtan2(nx, s * sqrt(ny * ny + nz * nz));
        ax = qdlAtan2(-s * nz, s * ny);
    }
    *angleX = ax * kDegreesPerRadian;
    *angleZ = az * kDegreesPerRadian;
}

void applyCopyTransforms(CommandSequence *cs, const RequestValue *location) {
    if (settingOn(SLOT_TAPER)) applyTaper(cs, location);
    if (settingOn(SLOT_TWIST)) applyTwist(cs, location);
    if (settingOn(SLOT_BEND)) applyBend(cs, location);
    if (settingOn(SLOT_SCALE)) applyScale(cs, location);
    if (settingOn(SLOT_ROTATE)) applyRotate(cs, location);
    RequestValue offset;
    bool offsetOn = settingOn(SLOT_OFFSET);
    if (offsetOn) offset = applyOffset(cs, location);
    if (settingOn(SLOT_JITTER)) applyJitter(cs, location, offsetOn ? &offset : nullptr);
    if (settingOn(SLOT_TRIPLE)) runOnCopy(cs, CMD_TRIPLE, 0, nullptr);
}

}  // namespace qlite
