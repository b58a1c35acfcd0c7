// The per-frame rotations (see rotations.h).
//
// A block of frames goes through stages over arrays: each turning channel's half angles, taken
// segment by segment with the preview's own operations (the same bits as evaluateChannel); their
// sines and cosines; then, a group of frames at a time, the quaternions, their sides and their
// 16-bit components.  The stages take two frames at a time in 128-bit lanes, or four in 256-bit
// lanes where the processor has AVX2 (chosen at run time), each lane doing the one-frame
// operations in their order; compilers without vector extensions take one frame at a time.
#include "headless/gltf/rotations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/numeric.h"
#include "headless/gltf/gltf_writer.h"

namespace qg {

// A node's sampling: the state carried from block to block, and the scratch of one block.
struct RotationBlock {
    static constexpr size_t kFrames = RotationSampler::kFrames;

    // The state carried from block to block.
    const std::vector<qp::ChannelKey> *keys[3] = {};
    bool still[3] = {};
    double scale[3] = {};
    double stillSine[3] = {}, stillCosine[3] = {};
    double origin = 0;                    // the first frame
    size_t done = 0;                      // frames made
    size_t segment[3] = {};               // each channel's segment: its first key
    bool haveSegment[3] = {};
    qp::ChannelSegment segments[3];
    double previous[4] = {0, 0, 0, 1};    // the last sample, as computed
    double side = 1;                      // +1 when it was written as computed, -1 negated

    // Scratch, with room for a last group of lanes.
    double angles[3][kFrames + 4];
    double sines[3][kFrames + 4], cosines[3][kFrames + 4];
};


namespace {

constexpr double kPi = QDL_PI;

// The quaternion (x, y, z, w) of heading, pitch and bank (degrees) in the glTF's axes:
// S (Ry(h) Rx(p) Rz(b)) S = Ry(-h) Rx(-p) Rz(b), with S the flip of z.
// From the sines and cosines of the half angles -h / 2, -p / 2 and b / 2: qy * qx * qz.
inline void quaternionOf(double sy, double cy, double sx, double cx, double sz, double cz, double q[4]) {
    double ax = cy * sx, ay = cx * sy, az = -sx * sy, aw = cx * cy;  // qy * qx
    q[0] = cz * ax + sz * ay;
    q[1] = cz * ay - sz * ax;
    q[2] = cz * az + sz * aw;
    q[3] = cz * aw - sz * az;
}

// A component of a unit quaternion as a 16-bit normalized integer, rounded to nearest, halves
// away from zero (a value that is not a number, which only keys that are not could give, as
// -1).
inline int16_t toShort(double v) {
    double x = v * 32767.0;
    x = x >= -32767.0 ? x : -32767.0;
    x = x <= 32767.0 ? x : 32767.0;
    return static_cast<int16_t>(static_cast<int>(x + std::copysign(0.5, x)));
}

// Sines and cosines for the per-frame quaternions, which keep 16 bits: the angle less the nearest
// multiple k of pi / 64, r (|r| <= pi / 128), is taken from short Taylor series, and combined
// with the sine and cosine of k pi / 64, which a table holds (the project's own qdlSinCos, so
// every system has the same table), by the angle sum formulas.  Within 2e-15 of the true values,
// with IEEE operations only, so every system gives the same bits.  Angles of 1e6 and beyond (or
// not finite) take qdlSinCos instead: `reducible` tells.
constexpr double kStepsPerRadian = 0x1.45f306dc9c883p+4;  // 64 / pi
constexpr double kStepHigh = 0x1.921fb54p-5;              // pi / 64 in 28 bits: k times it is exact
constexpr double kStepLow = 0x1.10b4611a62633p-35;        // the rest
constexpr double kRound = 0x1.8p52;  // x + kRound - kRound is x rounded to a whole number
constexpr double kS3 = -1.0 / 6, kS5 = 1.0 / 120;
constexpr double kC2 = -0.5, kC4 = 1.0 / 24, kC6 = -1.0 / 720;

// sin and cos of j pi / 64, j = 0 .. 127, side by side.
struct StepTable {
    double value[128][2];
};

const StepTable &stepTable() {
    static const StepTable table = [] {
        StepTable t;
        for (int j = 0; j < 128; ++j) qdlSinCos(double(j) * (kPi / 64), &t.value[j][0], &t.value[j][1]);
        return t;
    }();
    return table;
}

inline bool reducible(double a) { return a > -1e6 && a < 1e6; }

inline void stepSinCos(const StepTable &table, double a, double *sine, double *cosine) {
    if (!reducible(a)) {
        qdlSinCos(a, sine, cosine);
        return;
    }
    double biased = a * kStepsPerRadian + kRound;
    double k = biased - kRound;
    uint64_t bits;
    std::memcpy(&bits, &biased, sizeof bits);
    const double *step = table.value[bits & 127];  // k mod 128
    double r = (a - k * kStepHigh) - k * kStepLow;
    double r2 = r * r;
    double sr = r + (r * r2) * (kS3 + r2 * kS5);
    double cr = 1 + r2 * (kC2 + r2 * (kC4 + r2 * kC6));
    *sine = step[0] * cr + step[1] * sr;
    *cosine = step[1] * cr - step[0] * sr;
}

// Which lanes of a group of samples (at most four) are written negated: entry (state, negative,
// positive), state 1 when the sample before the group was, negative and positive the lanes whose
// dot products with the samples before them are below and above 0.  A sample is negated when it
// points away from the one before it as written: its dot product with that one as computed has
// the sign opposite to that one's side (a product of 0 keeps the sample as computed).
struct SideTable {
    uint8_t flipped[2][16][16];
};

constexpr SideTable makeSideTable() {
    SideTable t{};
    for (int state = 0; state < 2; ++state)
        for (int negative = 0; negative < 16; ++negative)
            for (int positive = 0; positive < 16; ++positive) {
                int s = state, flipped = 0;
                for (int l = 0; l < 4; ++l) {
                    s = s ? (positive >> l) & 1 : (negative >> l) & 1;
                    flipped |= s << l;
                }
                t.flipped[state][negative][positive] = uint8_t(flipped);
            }
    return t;
}
constexpr SideTable kSideTable = makeSideTable();

// Channel c's half angles at the block's n frames into b.angles[c], with the arithmetic of
// evaluateChannel, each segment found once; `segment(g, from, to)` makes the frames from `from`
// to `to` (not included) of a curved segment g where it can, and answers where it stopped.
template <class Segment>
inline void blockAngles(RotationBlock &b, int c, size_t n, Segment &&segment) {
    const std::vector<qp::ChannelKey> &keys = *b.keys[c];
    const size_t count = keys.size();
    const double scale = b.scale[c];
    double *out = b.angles[c];
    size_t &i = b.segment[c];
    // Frame origin + done + k; the frames and the keys' frames are whole numbers.
    const double first = b.origin + double(int64_t(b.done));
    size_t k = 0;
    while (k < n) {
        double frame = first + double(int64_t(k));
        if (!(frame >= keys[0].frame)) {
            out[k++] = keys[0].value * scale;
            continue;
        }
        while (i + 1 < count && keys[i + 1].frame <= frame) {
            ++i;
            b.haveSegment[c] = false;
        }
        if (i + 1 >= count) {
            // Past the last key (and so are the frames after this one).
            for (; k < n; ++k) out[k] = keys[count - 1].value * scale;
            return;
        }
        if (!b.haveSegment[c]) {
            b.segments[c] = qp::channelSegment(keys.data(), count, i);
            b.haveSegment[c] = true;
        }
        // The frames before the next key.
        const double before = keys[i + 1].frame - frame;  // at least 1
        const size_t end = before < double(n - k) ? k + size_t(before) : n;
        const qp::ChannelSegment g = b.segments[c];
        const double span = g.end - g.start;
        size_t m = g.linear ? k : segment(g, k, end);
        for (; m < end; ++m) {
            double s = (b.origin + double(int64_t(b.done + m)) - g.start) / span;
            out[m] = qp::segmentValue(g, s) * scale;
        }
        k = end;
    }
}

#if defined(__GNUC__)
#define QG_INLINE inline __attribute__((always_inline))

// Vectors of W doubles and their masks, 32-bit and 16-bit integers.
template <int W>
struct Lanes;
template <>
struct Lanes<2> {
    typedef double D __attribute__((vector_size(16)));
    typedef int64_t M __attribute__((vector_size(16)));
    typedef int32_t I __attribute__((vector_size(8)));
};
template <>
struct Lanes<4> {
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t M __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(16)));
};
typedef int32_t I4 __attribute__((vector_size(16)));
typedef int16_t S8 __attribute__((vector_size(16)));

template <int W>
QG_INLINE typename Lanes<W>::D all(double d) {
    if constexpr (W == 4) return typename Lanes<W>::D{d, d, d, d};
    else return typename Lanes<W>::D{d, d};
}
template <int W>
QG_INLINE typename Lanes<W>::D load(const double *p) {
    typename Lanes<W>::D v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <int W>
QG_INLINE void store(double *p, typename Lanes<W>::D v) {
    std::memcpy(p, &v, sizeof v);
}
// Lanes 0, 1, ... of `frames` from `first` on: first, first + 1, ...
template <int W>
QG_INLINE typename Lanes<W>::D count(double first) {
    if constexpr (W == 4) return all<W>(first) + typename Lanes<W>::D{0, 1, 2, 3};
    else return all<W>(first) + typename Lanes<W>::D{0, 1};
}
// The lane before each lane: the last of `before`, then the first W - 1 of `v`.
template <int W>
QG_INLINE typename Lanes<W>::D shifted(typename Lanes<W>::D before, typename Lanes<W>::D v) {
    if constexpr (W == 4) return __builtin_shufflevector(before, v, 3, 4, 5, 6);
    else return __builtin_shufflevector(before, v, 1, 2);
}
// Bit l set where lane l of the mask is.
template <int W>
QG_INLINE unsigned laneBits(typename Lanes<W>::M m) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (W == 4) return unsigned(__builtin_ia32_movmskpd256((typename Lanes<4>::D)m));
    else return unsigned(__builtin_ia32_movmskpd((typename Lanes<2>::D)m));
#else
    unsigned bits = 0;
    for (int l = 0; l < W; ++l) bits |= unsigned(m[l] & 1) << l;
    return bits;
#endif
}

// qp::segmentValue's curve in W lanes.
template <int W>
QG_INLINE typename Lanes<W>::D hermite(const qp::ChannelSegment &g, typename Lanes<W>::D s) {
    typename Lanes<W>::D s2 = s * s, s3 = s2 * s;
    typename Lanes<W>::D h1 = all<W>(2) * s3 - all<W>(3) * s2 + all<W>(1);
    typename Lanes<W>::D h2 = all<W>(-2) * s3 + all<W>(3) * s2;
    typename Lanes<W>::D h3 = s3 - all<W>(2) * s2 + s;
    typename Lanes<W>::D h4 = s3 - s2;
    return h1 * all<W>(g.from) + h2 * all<W>(g.to) + h3 * all<W>(g.out) + h4 * all<W>(g.in);
}

// stepSinCos in W lanes, for angles that are all reducible.
template <int W>
QG_INLINE void stepSinCos(const StepTable &table, typename Lanes<W>::D a, typename Lanes<W>::D *sine,
                          typename Lanes<W>::D *cosine) {
    typedef typename Lanes<W>::D D;
    D biased = a * all<W>(kStepsPerRadian) + all<W>(kRound);
    D k = biased - all<W>(kRound);
    typename Lanes<W>::M index = (typename Lanes<W>::M)biased & 127;
    D r = (a - k * all<W>(kStepHigh)) - k * all<W>(kStepLow);
    D r2 = r * r;
    D sr = r + (r * r2) * (all<W>(kS3) + r2 * all<W>(kS5));
    D cr = all<W>(1) + r2 * (all<W>(kC2) + r2 * (all<W>(kC4) + r2 * all<W>(kC6)));
    D stepSine, stepCosine;
    if constexpr (W == 4) {
        const double *s0 = table.value[index[0]], *s1 = table.value[index[1]], *s2 = table.value[index[2]],
                     *s3 = table.value[index[3]];
        stepSine = D{s0[0], s1[0], s2[0], s3[0]};
        stepCosine = D{s0[1], s1[1], s2[1], s3[1]};
    } else {
        const double *s0 = table.value[index[0]], *s1 = table.value[index[1]];
        stepSine = D{s0[0], s1[0]};
        stepCosine = D{s0[1], s1[1]};
    }
    *sine = stepSine * cr + stepCosine * sr;
    *cosine = stepCosine * cr - stepSine * sr;
}

// toShort in W lanes, as 32-bit integers.
template <int W>
QG_INLINE typename Lanes<W>::I toShorts(typename Lanes<W>::D v) {
    typedef typename Lanes<W>::D D;
    D x = v * all<W>(32767.0);
    x = x >= all<W>(-32767.0) ? x : all<W>(-32767.0);
    x = x <= all<W>(32767.0) ? x : all<W>(32767.0);
    D half = (D)(((typename Lanes<W>::M)x & (typename Lanes<W>::M)all<W>(-0.0)) | (typename Lanes<W>::M)all<W>(0.5));
    return __builtin_convertvector(x + half, typename Lanes<W>::I);  // toward zero
}

// Four 32-bit integers that fit 16 bits each, and four more, as eight 16-bit integers.
QG_INLINE S8 narrow(I4 a, I4 b) {
#if defined(__SSE2__)
    return (S8)__builtin_ia32_packssdw128(a, b);  // no value saturates
#else
    return S8{int16_t(a[0]), int16_t(a[1]), int16_t(a[2]), int16_t(a[3]),
              int16_t(b[0]), int16_t(b[1]), int16_t(b[2]), int16_t(b[3])};
#endif
}

// Stores the components of W frames as 16-bit integers, c[k] holding component k of each:
// component k of frame f at out + 2 (4 f + k).
template <int W>
QG_INLINE void interleave(const typename Lanes<W>::I *c, char *out) {
    if constexpr (W == 4) {
        S8 ab = narrow(c[0], c[1]), cd = narrow(c[2], c[3]);  // a0 .. a3 b0 .. b3, c0 .. c3 d0 .. d3
        S8 low = __builtin_shufflevector(ab, cd, 0, 8, 1, 9, 2, 10, 3, 11);    // a0 c0 a1 c1 ..
        S8 high = __builtin_shufflevector(ab, cd, 4, 12, 5, 13, 6, 14, 7, 15);  // b0 d0 b1 d1 ..
        S8 first = __builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11);    // frames 0, 1
        S8 second = __builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15);  // frames 2, 3
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + 16, &second, sizeof second);
    } else {
        I4 ab = {c[0][0], c[1][0], c[2][0], c[3][0]}, cd = {c[0][1], c[1][1], c[2][1], c[3][1]};
        S8 both = narrow(ab, cd);
        std::memcpy(out, &both, sizeof both);
    }
}

// The block's next n frames (at most kFrames) as 16-bit components into out[0 .. 8 n), W frames
// at a time.
template <int W>
QG_INLINE void rotationBlockBody(RotationBlock &b, size_t n, char *out) {
    typedef typename Lanes<W>::D D;
    typedef typename Lanes<W>::M M;
    const StepTable &table = stepTable();
    const size_t groups = (n + W - 1) / W;  // the lanes past n are made and not used
    for (int c = 0; c < 3; ++c) {
        if (b.still[c]) continue;
        double *angles = b.angles[c], *sine = b.sines[c], *cosine = b.cosines[c];
        blockAngles(b, c, n, [&](const qp::ChannelSegment &g, size_t from, size_t to) {
            const D span = all<W>(g.end - g.start), start = all<W>(g.start), scale = all<W>(b.scale[c]);
            size_t m = from;
            for (; m + W <= to; m += W) {
                D frames = all<W>(b.origin) + count<W>(double(int64_t(b.done + m)));
                store<W>(angles + m, hermite<W>(g, (frames - start) / span) * scale);
            }
            return m;
        });
        for (size_t f = n; f < W * groups; ++f) angles[f] = 0;
        M far = (M)all<W>(0);  // lanes whose angles are not reducible
        for (size_t f = 0; f < W * groups; f += W) {
            D a = load<W>(angles + f), sv, cv;
            far |= ~((a > all<W>(-1e6)) & (a < all<W>(1e6)));
            stepSinCos<W>(table, a, &sv, &cv);
            store<W>(sine + f, sv);
            store<W>(cosine + f, cv);
        }
        if (laneBits<W>(far))
            for (size_t f = 0; f < W * groups; ++f) stepSinCos(table, angles[f], sine + f, cosine + f);
    }

    // Pitch and bank at 0 throughout, as most nodes have them, leave qy alone: (+-0, sy, +-0,
    // cy), whose components and dot products with one another (zeros aside) are those of the
    // full product.
    const bool headingOnly = b.still[1] && b.still[2] && b.stillSine[1] == 0 && b.stillCosine[1] == 1 &&
                             b.stillSine[2] == 0 && b.stillCosine[2] == 1;
    auto sine = [&](int c, size_t f) { return b.still[c] ? all<W>(b.stillSine[c]) : load<W>(b.sines[c] + f); };
    auto cosine = [&](int c, size_t f) { return b.still[c] ? all<W>(b.stillCosine[c]) : load<W>(b.cosines[c] + f); };
    int state = b.side < 0;  // 1: the last sample was written negated
    D last[4] = {all<W>(b.previous[0]), all<W>(b.previous[1]), all<W>(b.previous[2]), all<W>(b.previous[3])};
    for (size_t f = 0; f < W * groups; f += W) {
        D q[4];
        if (headingOnly) {
            q[0] = q[2] = all<W>(0.0);
            q[1] = sine(0, f);
            q[3] = cosine(0, f);
        } else {
            D sy = sine(0, f), cy = cosine(0, f), sx = sine(1, f), cx = cosine(1, f), sz = sine(2, f),
              cz = cosine(2, f);
            D ax = cy * sx, ay = cx * sy, az = -sx * sy, aw = cx * cy;  // as quaternionOf
            q[0] = cz * ax + sz * ay;
            q[1] = cz * ay - sz * ax;
            q[2] = cz * az + sz * aw;
            q[3] = cz * aw - sz * az;
        }
        // Each lane's dot product with the sample before it (the zero terms of a heading alone
        // change no sign).
        D dot = headingOnly ? q[1] * shifted<W>(last[1], q[1]) + q[3] * shifted<W>(last[3], q[3])
                            : q[0] * shifted<W>(last[0], q[0]) + q[1] * shifted<W>(last[1], q[1]) +
                                  q[2] * shifted<W>(last[2], q[2]) + q[3] * shifted<W>(last[3], q[3]);
        unsigned negative = laneBits<W>(dot < all<W>(0.0)), positive = laneBits<W>(dot > all<W>(0.0));
        if (b.done + f == 0) negative &= ~1u, positive &= ~1u;  // the node's first sample stays
        const unsigned flipped = kSideTable.flipped[state][negative][positive];
        alignas(32) static const double kSides[16][4] = {
            {1, 1, 1, 1}, {-1, 1, 1, 1}, {1, -1, 1, 1}, {-1, -1, 1, 1}, {1, 1, -1, 1}, {-1, 1, -1, 1},
            {1, -1, -1, 1}, {-1, -1, -1, 1}, {1, 1, 1, -1}, {-1, 1, 1, -1}, {1, -1, 1, -1}, {-1, -1, 1, -1},
            {1, 1, -1, -1}, {-1, 1, -1, -1}, {1, -1, -1, -1}, {-1, -1, -1, -1}};
        const D sides = load<W>(kSides[flipped & ((1u << W) - 1)]);
        typename Lanes<W>::I c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = headingOnly && k % 2 == 0 ? typename Lanes<W>::I{} : toShorts<W>(sides * q[k]);
        const size_t lanes = std::min<size_t>(W, n - f);
        if (lanes == W) {
            interleave<W>(c, out + 8 * f);
            state = int(flipped >> (W - 1)) & 1;
            for (int k = 0; k < 4; ++k) last[k] = q[k];
        } else {
            char group[8 * W];
            interleave<W>(c, group);
            std::memcpy(out + 8 * f, group, lanes * 8);
            state = int(flipped >> (lanes - 1)) & 1;
            for (int k = 0; k < 4; ++k) last[k] = all<W>(q[k][lanes - 1]);
        }
    }
    for (int k = 0; k < 4; ++k) b.previous[k] = last[k][W - 1];
    b.side = state ? -1.0 : 1.0;
    b.done += n;
}

void rotationBlock(RotationBlock &b, size_t n, char *out) { rotationBlockBody<2>(b, n, out); }

#if defined(__x86_64__) || defined(__i386__)
// The same operations on 256-bit registers where the processor has them: the same bits.
__attribute__((target("avx2"))) void rotationBlockWide(RotationBlock &b, size_t n, char *out) {
    rotationBlockBody<4>(b, n, out);
}
#endif

#else
// One frame at a time, for compilers without vector extensions: the same operations.
void rotationBlock(RotationBlock &b, size_t n, char *out) {
    const StepTable &table = stepTable();
    for (int c = 0; c < 3; ++c) {
        if (b.still[c]) continue;
        blockAngles(b, c, n, [](const qp::ChannelSegment &, size_t from, size_t) { return from; });
        for (size_t f = 0; f < n; ++f) stepSinCos(table, b.angles[c][f], b.sines[c] + f, b.cosines[c] + f);
    }
    int state = b.side < 0;
    for (size_t f = 0; f < n; ++f) {
        double v[6];
        for (int c = 0; c < 3; ++c) {
            v[2 * c] = b.still[c] ? b.stillSine[c] : b.sines[c][f];
            v[2 * c + 1] = b.still[c] ? b.stillCosine[c] : b.cosines[c][f];
        }
        double q[4];
        quaternionOf(v[0], v[1], v[2], v[3], v[4], v[5], q);
        double dot = q[0] * b.previous[0] + q[1] * b.previous[1] + q[2] * b.previous[2] + q[3] * b.previous[3];
        state = b.done + f > 0 && (state ? dot > 0 : dot < 0);
        for (int k = 0; k < 4; ++k) {
            int16_t component = toShort((state ? -1.0 : 1.0) * q[k]);
            std::memcpy(out + 2 * (4 * f + k), &component, sizeof component);
            b.previous[k] = q[k];
        }
    }
    b.side = state ? -1.0 : 1.0;
    b.done += n;
}
#endif

bool gAllowWide = true;

// The kernel for this processor.
void (*rotationKernel())(RotationBlock &, size_t, char *) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (gAllowWide && __builtin_cpu_supports("avx2")) return rotationBlockWide;
#endif
    return rotationBlock;
}

}  // namespace

void rotationQuaternion(double h, double p, double b, double q[4]) {
    double sy, cy, sx, cx, sz, cz;
    qdlSinCos(h * (-kPi / 180 / 2), &sy, &cy);
    qdlSinCos(p * (-kPi / 180 / 2), &sx, &cx);
    qdlSinCos(b * (kPi / 180 / 2), &sz, &cz);
    quaternionOf(sy, cy, sx, cx, sz, cz, q);
}

void allowWideRotations(bool allow) { gAllowWide = allow; }

RotationSampler::RotationSampler() : block_(std::make_unique<RotationBlock>()), kernel_(rotationKernel()) {}
RotationSampler::~RotationSampler() = default;

void RotationSampler::start(const std::vector<qp::ChannelKey> *channels, const bool *still, const double *stillValue,
                            long long first) {
    RotationBlock &b = *block_;
    const double half[3] = {-kPi / 180 / 2, -kPi / 180 / 2, kPi / 180 / 2};  // -h, -p, b
    b.origin = double(first);
    b.done = 0;
    b.previous[0] = b.previous[1] = b.previous[2] = 0;
    b.previous[3] = 1;
    b.side = 1;
    for (int c = 0; c < 3; ++c) {
        b.keys[c] = &channels[c];
        b.still[c] = still[c];
        b.scale[c] = half[c];
        b.segment[c] = 0;
        b.haveSegment[c] = false;
        if (still[c]) stepSinCos(stepTable(), stillValue[c] * half[c], &b.stillSine[c], &b.stillCosine[c]);
    }
}

void RotationSampler::next(size_t n, char *out) { kernel_(*block_, n, out); }

}  // namespace qg
