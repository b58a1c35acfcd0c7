// Coordinate utilities: the plug-in's only source of random values, and the ordering of
// coordinate sets along one axis.
#pragma once

#include <stdint.h>

#include "base/random.h"
#include "host/values.h"

namespace qpro {

// A value between -|a| and +|b| (after truncating the ends to whole units, or to multiples of
// 1/10000 when both lie strictly inside (-1, 1)), drawn twice from `random`: the first draw gives
// the integer part, the second the fraction.  Equal truncated ends return `a` and draw nothing.
double randomBetween(double a, double b, HostRandom *random);

// The same, drawn from the state's generator.
double randomBetween(double a, double b);

// Sorts `sets` ascending by coordinate `axis` (0 x, 1 y, 2 z), in place, with a Shell sort of
// halving gaps; the order of equal coordinates is the one these exact passes give.
void sortCoordinateSets(CoordinateSet *sets, int32_t count, int axis);

// Truncates toward zero to a 32-bit integer, clamping values outside its range (NaN gives 0),
// so no conversion of an out-of-range double is ever undefined.
int32_t truncateToInt32(double value);

}  // namespace qpro
