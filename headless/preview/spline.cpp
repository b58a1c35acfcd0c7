// Kochanek-Bartels channel evaluation.
#include "headless/preview/spline.h"

namespace qp {

ChannelSegment channelSegment(const ChannelKey *keys, size_t count, size_t i) {
    const ChannelKey &k0 = keys[i], &k1 = keys[i + 1];
    ChannelSegment g;
    g.start = k0.frame;
    g.end = k1.frame;
    g.from = k0.value;
    g.to = k1.value;
    // This division is exact in time units: the header's precondition that the two frames differ
    // keeps the later quotients finite, and evaluateChannel meets it by stepping past keys with
    // equal frames.
    double span = k1.frame - k0.frame;  // > 0
    double d = k1.value - k0.value;
    if (k0.linear == 1) {
        g.linear = true;
        g.out = g.in = d;
        return g;
    }

    // Outgoing tangent of k0; a neighbour at the same frame counts as none.
    g.out = (1 - k0.tension) * d;
    // With frames 0, 10, 20, values 0, 10, 40 and zero parameters, key 1 has dPrev 10 and d 30, so
    // its tangent is (5 + 15) * (20 / 20) = 20.
    if (i > 0 && keys[i - 1].frame < k0.frame) {
        const ChannelKey &kp = keys[i - 1];
        double dPrev = k0.value - kp.value;
        double t = 1 - k0.tension, c = k0.continuity, b = k0.bias;
        g.out = (t * (1 + c) * (1 + b) / 2 * dPrev + t * (1 - c) * (1 - b) / 2 * d) *
                (2 * span / (k1.frame - kp.frame));
    }
    // Incoming tangent of k1.
    g.in = (1 - k1.tension) * d;
    // Continuity enters with the opposite sign to the outgoing tangent, so a nonzero value bends
    // the curve at the key.
    if (i + 2 < count && keys[i + 2].frame > k1.frame) {
        const ChannelKey &kn = keys[i + 2];
        double dNext = kn.value - k1.value;
        double t = 1 - k1.tension, c = k1.continuity, b = k1.bias;
        g.in = (t * (1 - c) * (1 + b) / 2 * d + t * (1 + c) * (1 - b) / 2 * dNext) *
               (2 * span / (kn.frame - k0.frame));
    }
    return g;
}

double evaluateChannel(const ChannelKey *keys, size_t count, double frame) {
    if (count == 0) return 0;
    // Written as a negation so that a NaN frame also returns the first value.
    if (!(frame >= keys[0].frame)) return keys[0].value;
    // The segment: the last key at or before the frame.
    size_t i = 0;
    while (i + 1 < count && keys[i + 1].frame <= frame) ++i;
    // Beyond this point keys[i].frame <= frame < keys[i + 1].frame, so the parameter lies from 0
    // up to 1.
    if (i + 1 >= count) return keys[count - 1].value;

    ChannelSegment g = channelSegment(keys, count, i);
    return segmentValue(g, (frame - g.start) / (g.end - g.start));
}

}  // namespace qp
