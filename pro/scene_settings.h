// What the scene writer and the motion and envelope keys need of the scene settings, read once
// per production into one record, and the key that the motion code hands to the writer.
#pragma once

#include <stdint.h>

#include "pro/state.h"

namespace qpro {

// One key as the writer writes it: position and rotation (heading, pitch, bank), then scale,
// frame, linear flag and tension, continuity, bias.
struct SceneKey {
    double position[3];
    double rotation[3];
    double scale[3];
    int32_t frame;
    int32_t linear;
    double tcb[3];
};

// The motion keys' variations: ranges, which values vary, seeds and the per-axis flags of the
// "Keep Motion Structure:" offsets.
struct MotionSettings : SettingRanges {
    double velocityStart[3], velocityEnd[3];
    double positionFlags[3], scaleFlags[3];
    int positionAxes, scaleAxes;  // how many axes of each range differ
    int keepStructure;
    int varyPosition, varyScale, varyRotation, varyVelocity;
    int32_t positionSeed, scaleSeed, rotationSeed, velocitySeed;
    int32_t linear;               // "Linear Velocity:"
    int32_t endFrame;             // "Ending frame:    ", the re-timing denominator
};

// The envelope keys' variation ranges, used as 32-bit floats and integers.
struct EnvelopeSettings {
    int varying;                  // "Morphing:"
    float valueMin, valueMax;
    int32_t frameMin, frameMax;
    int32_t endFrame;
};

// Everything the writer reads of the settings.
struct SceneSettings {
    double scaleStart[3], scaleEnd[3];
    double orientStart[3], orientEnd[3];
    double velocityStart[3], velocityEnd[3];
    int32_t linear;               // "Linear Velocity:"
    int32_t hierarchy;            // "Hierarchy mode:"
    int32_t morphBehavior;        // "Morph Behavior:"
    int32_t morphSurfaces;        // "Morph Surfaces:"
    int motionFileGiven;          // a motion file is in use
    const char *morphObject;      // "Morph Obj.:"
    const char *morphEnvelope;    // "Morph Env.:"
    MotionSettings motion;
    EnvelopeSettings envelope;
};

// The current settings, as production hands them to the writer.
SceneSettings readSceneSettings();

}  // namespace qpro
