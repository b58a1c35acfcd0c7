// Kochanek-Bartels (tension, continuity, bias) interpolation of one animation channel, as the
// preview pictures evaluate a scene's motion keys.
//
// The value passes through every key.  Between key i and key i + 1 (frames t_i < t_(i+1)) it
// is the cubic Hermite curve from v_i to v_(i+1) with, for the differences
// d_(i-1) = v_i - v_(i-1) and d_i = v_(i+1) - v_i and key i's tension T, continuity C and
// bias B, the outgoing tangent of key i
//     (1-T)(1+C)(1+B)/2 * d_(i-1) + (1-T)(1-C)(1-B)/2 * d_i
// and the incoming tangent of key i
//     (1-T)(1-C)(1+B)/2 * d_(i-1) + (1-T)(1+C)(1-B)/2 * d_i,
// each scaled for keys unevenly spaced in time by 2 (t_(i+1) - t_i) / (t_(i+1) - t_(i-1)) for
// the outgoing and 2 (t_i - t_(i-1)) / (t_(i+1) - t_(i-1)) for the incoming one.  At the first
// and the last key, which lack a neighbour, the tangent is the one segment's difference times
// (1 - T).  With T = C = B = 0 and evenly spaced keys this is the Catmull-Rom spline, and two
// keys alone give a straight line.
//
// A key whose linear flag is set makes the segment after it a straight line.  Before the first
// key and after the last the value holds.  Keys are taken in order of their frames (the order
// given for equal frames); at a frame shared by several keys the last of them holds.
#pragma once

#include <cstddef>

namespace qp {

struct ChannelKey {
    double frame = 0;
    double value = 0;
    double tension = 0, continuity = 0, bias = 0;
    int linear = 0;   // 1: the segment after this key is a straight line
};

// The channel's value at `frame`.  `keys` must be in order of their frames (not decreasing);
// with no key the value is 0.
double evaluateChannel(const ChannelKey *keys, size_t count, double frame);

// The curve between keys[i] and keys[i + 1] (i + 1 < count, keys[i].frame < keys[i + 1].frame),
// as `evaluateChannel` follows it at the frames between them: the Hermite curve from `from` to
// `to` with the tangents `out` and `in`, in a parameter s = (frame - start) / (end - start)
// that runs from 0 to 1.  A linear segment has the chord, to - from, as both tangents.
struct ChannelSegment {
    double start = 0, end = 0;   // the two keys' frames
    double from = 0, to = 0;     // the two keys' values
    double out = 0, in = 0;      // the tangents leaving `from` and arriving at `to`
    bool linear = false;
};
ChannelSegment channelSegment(const ChannelKey *keys, size_t count, size_t i);

// The segment's value at parameter s, as `evaluateChannel` works it out.  Inline, so that loops
// over a segment's frames elsewhere (the glTF's rotations) take the same operations and bits.
inline double segmentValue(const ChannelSegment &g, double s) {
    if (g.linear) return g.from + (g.to - g.from) * s;
    double s2 = s * s, s3 = s2 * s;
    double h1 = 2 * s3 - 3 * s2 + 1;
    double h2 = -2 * s3 + 3 * s2;
    double h3 = s3 - 2 * s2 + s;
    double h4 = s3 - s2;
    return h1 * g.from + h2 * g.to + h3 * g.out + h4 * g.in;
}

}  // namespace qp
