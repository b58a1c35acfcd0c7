// The project's own sine, cosine, arc cosine, two-argument arc tangent and logarithm: correctly
// rounded on arguments where
// C libraries round the other way (the values are the exact results rounded to nearest), the
// special values, and the identities the callers rely on.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/numeric.h"
#include "tests/common/xorshift.h"

namespace {

enum Fn { kSin, kCos, kAcos, kLog };

struct Case {
    Fn fn;
    double x, expected;
};

double apply(Fn fn, double x) {
    switch (fn) {
        case kSin: return qdlSin(x);
        case kCos: return qdlCos(x);
        case kAcos: return qdlAcos(x);
        case kLog: return qdlLog(x);
    }
    return 0;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Arguments on which a C library misses the correctly rounded result by one ulp, with that
// result; and values at the ends of each range.
const Case kCases[] = {
    {kSin, -0x1.6e3dbc5e1bcacp+1, -0x1.1b5105ef38337p-2},
    {kSin, 0x1.2a676d0529dbp+3, 0x1.97809a3a76b65p-4},
    {kSin, -0x1.20dd3a37426c6p+18, 0x1.00a3633376375p-2},
    {kSin, 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},  // sin(pi as a double)
    {kSin, 0x1p-1074, 0x1p-1074},
    {kCos, 0x1.1e59f6fd48a1ap+2, -0x1.e32140974b66dp-3},
    {kCos, -0x1.5b6a54135cd9ap+3, -0x1.1b70f89471d31p-3},
    {kCos, 0x1.427c7635539fep+28, -0x1.05fd33833a673p-2},
    {kCos, 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},  // cos(pi / 2 as a double)
    {kCos, 0.0, 1.0},
    {kAcos, 0x1.26b200e0c582p-4, 0x1.7fb0816670d13p+0},
    {kAcos, 0x1.e219c3190a88cp-1, 0x1.5fae07dd07679p-2},
    {kAcos, 0x1.748568c636908p-2, 0x1.32ce73498e39fp+0},
    {kAcos, -0x1.ffffffffffffep-1, 0x1.921fb5170194bp+1},
    {kAcos, 0x1.fffffffffffffp-1, 0x1p-26},
    {kAcos, 1.0, 0.0},
    {kAcos, -1.0, 0x1.921fb54442d18p+1},
    {kAcos, 0.0, 0x1.921fb54442d18p+0},
    {kLog, 0x1.a0a13a11b2731p-1, -0x1.a625b205d4be9p-3},
    {kLog, 0x1.dfdc2c14fcep-1, -0x1.098b51cc11cf3p-4},
    {kLog, 0x1.31eaf76e0d35cp-3, -0x1.e6bbc171225b6p+0},
    {kLog, 0x1p-1074, -0x1.74385446d71c3p+9},
    {kLog, 0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9},
    {kLog, 2.0, 0x1.62e42fefa39efp-1},
    {kLog, 1.0, 0.0},
};

TEST(HostMath, CorrectlyRoundedOnArgumentsLibrariesMiss) {
    const char *names[] = {"sin", "cos", "acos", "log"};
    for (const Case &c : kCases)
        EXPECT_TRUE(sameBits(apply(c.fn, c.x), c.expected))
            << names[c.fn] << "(" << std::hexfloat << c.x << ") = " << apply(c.fn, c.x)
            << ", expected " << c.expected;
}

// atan2(y, x) on arguments where the C library misses the correctly rounded result by one ulp,
// in every quadrant and both sides of the diagonal, with that result; and tiny ratios, whose
// angle is the quotient itself, subnormal too.
struct Atan2Case {
    double y, x, expected;
};
const Atan2Case kAtan2Cases[] = {
    {0x1.57081ae1688d6p+604, 0x1.1d7f44ad2d8b4p+603, 0x1.2d2c31b5159bbp+0},
    {-0x1.187386aea0b04p-2, -0x1.187386b21e19p-2, -0x1.2d97c7f3fdfe3p+1},
    {0x1.34d130700149cp-1, 0x1.34d1307123565p-1, 0x1.921fb54352607p-1},
    {-0x1.99a9466f77a8dp-125, 0x1.f387f30b9ae97p-128, -0x1.6b66e07ce0eb5p+0},
    {0x1.ed3bac56f80a8p-3, 0x1.78d7fb4f6317ap-1, 0x1.43d2722edc14ap-2},
    {0x1.ecfb665b40f53p-4, 0x1.7719e3574ec95p+0, 0x1.4fb2b0f68b465p-4},
    {0x1.4b7ccc930fe6cp+0, -0x1.63d3f5d295ac4p-2, 0x1.d53ded28d0ba1p+0},
    {0x1.30bf42fdd1cd5p-1, -0x1.3103c606073f4p-1, 0x1.2da629b565eb2p+1},
    {0x1p-40, 1.0, 0x1p-40},
    {-0x1.78e02992fe674p-211, 0x1.a3e686e4eac1p+812, -0x0.72e27222073efp-1022},
    {1.0, 1.0, 0x1.921fb54442d18p-1},
    {1.0, -1.0, 0x1.2d97c7f3321d2p+1},
    {-1.0, 0x1p-1074, -0x1.921fb54442d18p+0},
    {0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+1023, 0x1.921fb54442d18p-1},
};

TEST(HostMath, Atan2CorrectlyRoundedOnArgumentsLibrariesMiss) {
    for (const Atan2Case &c : kAtan2Cases)
        EXPECT_TRUE(sameBits(qdlAtan2(c.y, c.x), c.expected))
            << "atan2(" << std::hexfloat << c.y << ", " << c.x << ") = " << qdlAtan2(c.y, c.x)
            << ", expected " << c.expected;
}

// Zeros and infinities give the C standard's values, signs included.
TEST(HostMath, Atan2SpecialValues) {
    const double inf = INFINITY, nan = NAN, pi = 0x1.921fb54442d18p+1, half = 0x1.921fb54442d18p+0;
    const Atan2Case cases[] = {
        {0.0, 1.0, 0.0},         {-0.0, 1.0, -0.0},        {0.0, -1.0, pi},
        {-0.0, -1.0, -pi},       {0.0, 0.0, 0.0},          {-0.0, 0.0, -0.0},
        {0.0, -0.0, pi},         {-0.0, -0.0, -pi},        {1.0, 0.0, half},
        {-1.0, -0.0, -half},     {inf, 1.0, half},         {-inf, -1.0, -half},
        {1.0, inf, 0.0},         {-1.0, inf, -0.0},        {1.0, -inf, pi},
        {-1.0, -inf, -pi},       {inf, inf, 0x1.921fb54442d18p-1},
        {-inf, -inf, -0x1.2d97c7f3321d2p+1},
    };
    for (const Atan2Case &c : cases)
        EXPECT_TRUE(sameBits(qdlAtan2(c.y, c.x), c.expected))
            << "atan2(" << c.y << ", " << c.x << ") = " << qdlAtan2(c.y, c.x);
    EXPECT_TRUE(std::isnan(qdlAtan2(nan, 1.0)));
    EXPECT_TRUE(std::isnan(qdlAtan2(1.0, nan)));
}

// Around the circle: the angle of (sin t, cos t) is t, within the library's rounding.
TEST(HostMath, Atan2GoesAroundTheCircle) {
    for (int deg = -179; deg <= 180; deg += 7) {
        double t = deg * 3.14159265358979323846 / 180;
        double a = qdlAtan2(std::sin(t), std::cos(t));
        EXPECT_NEAR(a, t, 1e-15) << deg;
        EXPECT_NEAR(a, std::atan2(std::sin(t), std::cos(t)), 4.5e-16) << deg;
        EXPECT_TRUE(sameBits(qdlAtan2(-std::sin(t), std::cos(t)), -a)) << deg;
    }
}

TEST(HostMath, SpecialValues) {
    const double inf = INFINITY, nan = NAN;
    EXPECT_TRUE(sameBits(qdlSin(-0.0), -0.0));
    EXPECT_TRUE(std::isnan(qdlSin(inf)));
    EXPECT_TRUE(std::isnan(qdlCos(-inf)));
    EXPECT_TRUE(std::isnan(qdlSin(nan)));
    EXPECT_TRUE(std::isnan(qdlAcos(1.0000000000000002)));
    EXPECT_TRUE(std::isnan(qdlAcos(-2.0)));
    EXPECT_TRUE(std::isnan(qdlAcos(nan)));
    EXPECT_EQ(qdlLog(0.0), -inf);
    EXPECT_EQ(qdlLog(-0.0), -inf);
    EXPECT_EQ(qdlLog(inf), inf);
    EXPECT_TRUE(std::isnan(qdlLog(-1.0)));
    EXPECT_TRUE(std::isnan(qdlLog(nan)));
}

// The quadrants: sin and cos of whole multiples of 30 degrees keep their signs and sizes.
TEST(HostMath, EveryQuadrantOfTheCircle) {
    for (int deg = -720; deg <= 720; deg += 30) {
        double t = deg * 3.14159265358979323846 / 180;
        double s = qdlSin(t), c = qdlCos(t);
        EXPECT_NEAR(s * s + c * c, 1.0, 4e-16) << deg;
        EXPECT_NEAR(s, std::sin(t), 2.3e-16) << deg;
        EXPECT_NEAR(c, std::cos(t), 2.3e-16) << deg;
    }
}

// The quick path of sin, cos and sincos gives the full evaluation's bits on every argument: one
// kind of argument per row, a few million of each.
TEST(HostMath, QuickSinCosMatchesTheFullEvaluationBitForBit) {
    enum Kind { kDegrees, kWide, kTiny, kNearHalfPi, kAnyBits, kEdge };
    const char *names[] = {"degrees", "wide", "tiny", "near k pi/2", "any bits", "range edge"};
    Xorshift seq{0x2545F4914F6CDD1Dull};
    for (int kind = kDegrees; kind <= kEdge; ++kind) {
        int mismatches = 0;
        for (int i = 0; i < 3000000 && mismatches < 5; ++i) {
            double x;
            switch (kind) {
                case kDegrees: x = (seq.unit() * 1440.0 - 720.0) * 3.14159265358979323846 / 180; break;
                case kWide: x = (seq.unit() - 0.5) * 2e5; break;
                case kTiny: x = std::ldexp(seq.unit() + 0.5, int(seq.next() % 90) - 70); break;
                case kNearHalfPi: {
                    // A whole multiple of pi/2 (as a double) moved by up to 64 ulps.
                    x = double(int64_t(seq.next() % 400001) - 200000) * 0x1.921fb54442d18p+0;
                    uint64_t bits;
                    std::memcpy(&bits, &x, sizeof bits);
                    bits += uint64_t(int64_t(seq.next() % 129) - 64);
                    std::memcpy(&x, &bits, sizeof x);
                    break;
                }
                case kAnyBits: {
                    uint64_t bits = seq.next();
                    std::memcpy(&x, &bits, sizeof x);
                    break;
                }
                default: {
                    // Around the quick path's limits 2^-26 and 2^20.
                    double edge = seq.next() & 1 ? 0x1p-26 : 0x1p20;
                    x = edge * (1.0 + (seq.unit() - 0.5) * 1e-6);
                    break;
                }
            }
            if (seq.next() & 1) x = -x;
            double s, c, s0, c0;
            qdlSinCos(x, &s, &c);
            qdlSinCosSlow(x, &s0, &c0);
            double s1 = qdlSin(x), c1 = qdlCos(x), s2 = qdlSinSlow(x), c2 = qdlCosSlow(x);
            bool nan = std::isnan(s0);
            bool same = nan ? std::isnan(s) && std::isnan(c) && std::isnan(s1) && std::isnan(c1)
                            : sameBits(s, s0) && sameBits(c, c0) && sameBits(s1, s2) &&
                                  sameBits(c1, c2) && sameBits(s, s2) && sameBits(c, c2);
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << names[kind] << ": x = " << std::hexfloat << x << " sincos " << s
                              << " " << c << ", full " << s0 << " " << c0;
            }
        }
    }
}

// Special values through the quick entry points: zeros keep their sign, cos(+-0) is 1, and
// infinities and NaN give NaN; whole multiples of pi/2 as doubles give the full evaluation's
// tiny remainders.
TEST(HostMath, QuickSinCosSpecialValues) {
    const double inf = INFINITY;
    double s, c;
    qdlSinCos(-0.0, &s, &c);
    EXPECT_TRUE(sameBits(s, -0.0));
    EXPECT_TRUE(sameBits(c, 1.0));
    EXPECT_TRUE(sameBits(qdlSin(0.0), 0.0));
    EXPECT_TRUE(sameBits(qdlCos(-0.0), 1.0));
    qdlSinCos(inf, &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    qdlSinCos(NAN, &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    for (int k = -1000; k <= 1000; ++k) {
        double x = k * 0x1.921fb54442d18p+0, s0, c0;
        qdlSinCos(x, &s, &c);
        qdlSinCosSlow(x, &s0, &c0);
        EXPECT_TRUE(sameBits(s, s0) && sameBits(c, c0)) << k;
        EXPECT_TRUE(sameBits(qdlSin(x), s0) && sameBits(qdlCos(x), c0)) << k;
    }
}

// The block form gives qdlSinCos's bits in every lane, whatever its neighbours are: lanes
// that the quick path settles beside lanes that fall back (zeros, tiny and huge angles, NaN,
// infinities, multiples of pi/2), and lengths that leave a remainder of every size.
TEST(HostMath, SinCosBlockMatchesSinCosInEveryLane) {
    Xorshift seq{0x9E3779B97F4A7C15ull};
    const double special[] = {0.0, -0.0, 0x1p-26, -0x1p-26, 0x1p20, 0x1.0000000000001p20,
                              0x1.921fb54442d18p-1, 0x1.921fb54442d19p-1, 0x1.921fb54442d18p+0,
                              0x1p-1074, 1e300, INFINITY, -INFINITY, NAN};
    const size_t lengths[] = {0, 1, 3, 4, 5, 7, 256, 1001};
    size_t mismatches = 0, total = 0;
    for (int round = 0; round < 2000 && mismatches < 5; ++round) {
        for (size_t n : lengths) {
            std::vector<double> x(n), s(n), c(n);
            for (double &v : x) {
                switch (seq.next() % 6) {
                    case 0: v = special[seq.next() % (sizeof special / sizeof *special)]; break;
                    case 1: v = (seq.unit() - 0.5) * 2e5; break;
                    case 2: {
                        uint64_t bits = seq.next();
                        std::memcpy(&v, &bits, sizeof v);
                        break;
                    }
                    default: v = (seq.unit() * 1440.0 - 720.0) * 3.14159265358979323846 / 180;
                }
            }
            // The block call (256-bit lanes where the processor has them), and the SSE2 form
            // that other processors use, four at a time.
            std::vector<double> s2(n), c2(n);
            qdlSinCosBlock(x.data(), n, s.data(), c.data());
            for (size_t i = 0; i + 4 <= n; i += 4) qdlSinCos4(&x[i], &s2[i], &c2[i]);
            for (size_t i = n / 4 * 4; i < n; ++i) qdlSinCos(x[i], &s2[i], &c2[i]);
            for (size_t i = 0; i < n; ++i, ++total) {
                double s0, c0;
                qdlSinCos(x[i], &s0, &c0);
                bool same = std::isnan(s0)
                                ? std::isnan(s[i]) && std::isnan(c[i]) && std::isnan(s2[i]) &&
                                      std::isnan(c2[i])
                                : sameBits(s[i], s0) && sameBits(c[i], c0) &&
                                      sameBits(s2[i], s0) && sameBits(c2[i], c0);
                if (!same && ++mismatches <= 5)
                    ADD_FAILURE() << "x = " << std::hexfloat << x[i] << " block " << s[i] << " "
                                  << c[i] << ", four " << s2[i] << " " << c2[i] << ", scalar "
                                  << s0 << " " << c0;
            }
        }
    }
    EXPECT_GT(total, size_t(2000000));
}

}  // namespace
