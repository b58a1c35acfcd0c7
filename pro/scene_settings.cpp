// Reading the writer's settings record from the scene settings.
#include "pro/scene_settings.h"

#include "pro/settings.h"

namespace qpro {

namespace {

// The per-axis "differs" flags of a range and how many are set.
int rangeFlags(const double start[3], const double end[3], double flags[3]) {
    int set = 0;
    for (int i = 0; i < 3; ++i) {
        // The comparison is exact and ignores direction, so a reversed range counts as differing
        // too. Start {0, 0, 0} and end {10, 0, 5} give flags {1, 0, 1} and a result of 2.
        flags[i] = start[i] != end[i] ? 1.0 : 0.0;
        set += start[i] != end[i];
    }
    return set;
}

MotionSettings readMotionSettings() {
    // The record starts uninitialised, so a field added to MotionSettings needs its own assignment
    // here.
    MotionSettings m;
    // Fills the inherited SettingRanges part, and must come before the rangeFlags calls below,
    // which compare those ranges.
    readRanges(&m);
    settingVector(SLOT_START_VELOCITY, m.velocityStart);
    settingVector(SLOT_END_VELOCITY, m.velocityEnd);
    m.positionAxes = rangeFlags(m.coordStart, m.coordEnd, m.positionFlags);
    m.scaleAxes = rangeFlags(m.scaleStart, m.scaleEnd, m.scaleFlags);
    // Reduces the choice to 0 or 1, while the randomize settings below keep their stored integers.
    m.keepStructure = settingInteger(SLOT_KEEP_MOTION) == ITEM_YES;
    m.varyPosition = settingInteger(SLOT_RANDOMIZE_POSITION);
    m.varyScale = settingInteger(SLOT_RANDOMIZE_SCALING);
    m.varyRotation = settingInteger(SLOT_RANDOMIZE_ORIENTATION);
    m.varyVelocity = settingInteger(SLOT_RANDOMIZE_VELOCITY);
    m.positionSeed = settingInteger(SLOT_SEED_POSITION);
    m.scaleSeed = settingInteger(SLOT_SEED_SCALING);
    m.rotationSeed = settingInteger(SLOT_SEED_ORIENTATION);
    m.velocitySeed = settingInteger(SLOT_SEED_VELOCITY);
    m.linear = settingInteger(SLOT_LINEAR_VELOCITY);
    // produceScene refuses an ending frame of 0 before it reads this record, which keeps the
    // denominator non-zero.
    m.endFrame = settingInteger(SLOT_END_FRAME);
    return m;
}

EnvelopeSettings readEnvelopeSettings() {
    EnvelopeSettings e;
    e.varying = settingInteger(SLOT_RANDOMIZE_MORPHING) != 0;
    // Narrowed from double, so a percentage may be rounded to the nearest float. Minimum and
    // maximum are taken as stored, with no check of their order.
    e.valueMin = (float)settingFloat(SLOT_MORPH_PERCENT_MIN);
    e.valueMax = (float)settingFloat(SLOT_MORPH_PERCENT_MAX);
    e.frameMin = settingInteger(SLOT_MORPH_FRAMES_MIN);
    e.frameMax = settingInteger(SLOT_MORPH_FRAMES_MAX);
    e.endFrame = settingInteger(SLOT_END_FRAME);
    return e;
}

}  // namespace

SceneSettings readSceneSettings() {
    SceneSettings s;
    settingVector(SLOT_START_SCALING, s.scaleStart);
    settingVector(SLOT_END_SCALING, s.scaleEnd);
    settingVector(SLOT_START_ORIENT, s.orientStart);
    settingVector(SLOT_END_ORIENT, s.orientEnd);
    settingVector(SLOT_START_VELOCITY, s.velocityStart);
    settingVector(SLOT_END_VELOCITY, s.velocityEnd);
    // The same slot also feeds `motion.linear`; both copies agree because no setting changes while
    // the record is being filled.
    s.linear = settingInteger(SLOT_LINEAR_VELOCITY);
    s.hierarchy = settingInteger(SLOT_HIERARCHY);
    s.morphBehavior = settingInteger(SLOT_MORPH_BEHAVIOR);
    s.morphSurfaces = settingInteger(SLOT_MORPH_SURFACES);
    // Comes from gPro and not from a slot; loadProject sets it according to whether the motion
    // file name is empty.
    s.motionFileGiven = gPro.motionFileGiven;
    // These two point into gPro's name buffers and are not copies, so the names must stay
    // unchanged as long as the record is in use.
    s.morphObject = gPro.morphObjectFileName;
    s.morphEnvelope = gPro.morphEnvelopeFileName;
    s.motion = readMotionSettings();
    s.envelope = readEnvelopeSettings();
    return s;
}

}  // namespace qpro
