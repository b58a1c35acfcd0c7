// Random values between two bounds, and the Shell sort of coordinate sets.
#include "pro/coordinates.h"

#include <assert.h>
#include <math.h>

#include "pro/state.h"

namespace qpro {

namespace {

// The 64-bit float nearest to 1/32767: maps the second draw onto [0, 1].
const double kUnitDraw = 1.0 / 32767.0;

// Truncates toward zero into a 64-bit integer clamped to the 32-bit range, so that the width
// |ia| + |ib| below never overflows.
int64_t clampedBound(double value) {
    if (isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return (int64_t)value;
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

double coordinate(const CoordinateSet &s, int axis) { return axis == 0 ? s.x : axis == 1 ? s.y : s.z; }

// One gapped insertion pass over the elements at offset, offset + gap, ... below count.
void insertionPass(CoordinateSet *sets, int32_t count, int32_t gap, int32_t offset, int axis) {
    for (int32_t p = offset + gap; p < count; p += gap) {
        for (int32_t q = p; q - gap >= offset &&
                            coordinate(sets[q], axis) < coordinate(sets[q - gap], axis);
             q -= gap) {
            CoordinateSet t = sets[q];
            sets[q] = sets[q - gap];
            sets[q - gap] = t;
        }
    }
}

}  // namespace

int32_t truncateToInt32(double value) { return (int32_t)clampedBound(value); }

double randomBetween(double a, double b, HostRandom *random) {
    double f = 1.0;
    double sa = a, sb = b;
    if (a > -1.0 && a < 1.0 && b > -1.0 && b < 1.0) {
        f = 10000.0;
        sa = a * 10000.0;
        sb = b * 10000.0;
    }
    int64_t ia = clampedBound(sa), ib = clampedBound(sb);
    if (ia == ib) return a;
    int64_t w = magnitude(ia) + magnitude(ib);
    int64_t r1 = hostRandomNext(random);
    if (w > 32768) {
        // One draw cannot wrap a range this wide: the two draws make one 30-bit value that
        // spans all of it (only whole units reach here: at scale 10000, w is below 20000).
        int64_t r2 = hostRandomNext(random);
        return ((double)(r1 * 32768 + r2) * (double)w) / 1073741824.0 - (double)magnitude(ia);
    }
    double v = (double)(r1 % w - magnitude(ia));
    int r2 = hostRandomNext(random);
    v = v + r2 * kUnitDraw;
    return v / f;
}

double randomBetween(double a, double b) { return randomBetween(a, b, &gPro.random); }

void sortCoordinateSets(CoordinateSet *sets, int32_t count, int axis) {
    assert(axis >= 0 && axis <= 2);
    for (int32_t gap = count / 2; gap > 1; gap /= 2)
        for (int32_t offset = 0; offset < gap; ++offset) insertionPass(sets, count, gap, offset, axis);
    insertionPass(sets, count, 1, 0, axis);
}

}  // namespace qpro
