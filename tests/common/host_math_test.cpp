// The project's own sine, cosine, arc cosine and logarithm: correctly rounded on arguments where
// C libraries round the other way (the values are the exact results rounded to nearest), the
// special values, and the identities the callers rely on.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "host/host_math.h"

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

}  // namespace
