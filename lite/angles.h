// The angle constants of the Modeler plug-in, in one place.  Each is the value the plug-in has
// always computed with; the angles they give reach the logs and the saved models bit for bit, so
// none of them is replaced by the double nearest to pi or to 180 / pi.
#pragma once

namespace qlite {

// Pi to ten decimals: turns "Angle Dependent Limit Angle:" from degrees into radians.
constexpr double kPiTenDecimals = 3.1415926536;
// Pi to eleven decimals: the half turn added to the alignment turn about X of a normal that
// points downwards.
constexpr double kPiElevenDecimals = 3.14159265359;
// Degrees per radian, a little below 180 / pi: turns the alignment angles into degrees, so a
// right angle comes out as 89.99999999111323.
constexpr double kDegreesPerRadian = 57.295779507424825;

}  // namespace qlite
