// Per-copy transform values and the commands that apply them to the pasted copy.
#pragma once

#include "base/random.h"
#include "host/modeler_services.h"

namespace qlite {

// One draw of the module's generator scaled to [0, 1], both ends reachable: `unitDraw` of the
// state's generator.
double unitRandom();

// The four distance settings that end every transform group.
struct DistanceSettings {
    int axis;          // "Vary With Distance Along:": 0 none, 1 X, 2 Y, 3 Z
    double distance1;  // "Min. Value Distance:"
    double distance2;  // "Max. Value Distance:"
    double variation;  // "% Variation:", a percentage
};

// The distance settings of the group whose "Vary With Distance Along:" is `varySlot`, with its
// "% Variation:" in `variationSlot`.
DistanceSettings distanceSettings(int varySlot, int variationSlot);

// A copy's value between a minimum and a maximum: by chance, or ramped along an axis by the
// copy's location.  A float when the minimum is a float record, otherwise a vector.  Draws from
// `random`: one draw per component by chance, one for the ramp's variation.
RequestValue transformValue(const RequestValue *minimum, const RequestValue *maximum,
                            const RequestValue *location, const DistanceSettings &distance,
                            HostRandom *random);

// The ramp position t in [0, 1] of a copy along the axis of `distance` (1 X, 2 Y, 3 Z), from
// "Min. Value Distance:" to "Max. Value Distance:" (reversed when they are), its coordinate
// shifted by one draw from `random` scaled by "% Variation:".
double rampPosition(const RequestValue *location, const DistanceSettings &distance,
                    HostRandom *random);

// The angles in degrees (about X, about Z) whose turns, first about Z and then about X, take a
// copy's +Y axis onto the unit normal (nx, ny, nz).
void alignmentAngles(double nx, double ny, double nz, double *angleX, double *angleZ);

// Runs the enabled transforms on the pasted copy, in their fixed order, drawing from the
// state's generator.  The commands' results are not looked at.
void applyCopyTransforms(CommandSequence *cs, const RequestValue *location);

}  // namespace qlite
