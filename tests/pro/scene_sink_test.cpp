// The scene file's own number formatting against printf, over millions of doubles of every
// magnitude, and the block buffer that hands the text to the file.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <limits>
#include <random>
#include <string>

#include "pro/scene_sink.h"
#include "tests/support/test_support.h"

namespace {

using qpro::formatFixed6;
using qpro::formatInteger;

std::string ours(double v) {
    char buffer[qpro::kNumberRoom];
    return std::string(buffer, formatFixed6(buffer, v));
}

std::string printfs(double v) {
    char buffer[512];
    int n = snprintf(buffer, sizeof buffer, "%f", v);
    return std::string(buffer, (size_t)n);
}

double fromBits(uint64_t bits) {
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// Counts the values that differ and shows the first few.
struct Compare {
    int failures = 0;
    void operator()(double v) {
        std::string a = ours(v), b = printfs(v);
        if (a == b) return;
        if (++failures <= 5) ADD_FAILURE() << "value " << printfs(v) << " (bits " << std::hex
                                           << [&] { uint64_t u; memcpy(&u, &v, 8); return u; }()
                                           << "): ours " << a << ", printf " << b;
    }
};

TEST(FormatFixed6, MatchesPrintfOnChosenValues) {
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-7, -1e-7, 4e-7, 5e-7, 6e-7, -5e-7,
                             1e-300, -1e-300, 4.9e-324, -4.9e-324, DBL_MIN, 0.0078125,
                             -0.0078125, 0.0234375, 1.0078125, 2.5e-7, 0.1234565, 999999.9999995,
                             1e12, -1e12, 999999999999.9999, 1e12 + 0.5, 123456789012345.678,
                             9007199254740993.0, 1e22, 1e23, -1e100, DBL_MAX, -DBL_MAX,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    Compare compare;
    for (double v : values) compare(v);
    EXPECT_EQ(compare.failures, 0);
    EXPECT_EQ(ours(-0.0), "-0.000000");
    EXPECT_EQ(ours(-1e-9), "-0.000000");
    EXPECT_EQ(ours(0.0078125), "0.007812");  // a tie goes to the even digit
    EXPECT_EQ(ours(0.0234375), "0.023438");
    EXPECT_EQ(ours(1e22), "10000000000000000000000.000000");
}

// Every tie at the sixth decimal that a double can hold exactly (multiples of 2^-7 and finer
// with a 5 in the seventh place), both signs.
TEST(FormatFixed6, TiesGoToEvenLikePrintf) {
    Compare compare;
    for (int k = -100000; k <= 100000; ++k) {
        compare(k / 128.0);
        compare(k / 64.0 + 1.0 / 128.0);
        compare(k * 1e-6 + 5e-7);
        compare(k * 1e-6 - 5e-7);
    }
    EXPECT_EQ(compare.failures, 0);
}

TEST(FormatFixed6, MatchesPrintfOnMillionsOfRandomDoubles) {
    std::mt19937_64 random(20260101);
    Compare compare;
    // Any bit pattern: every exponent, subnormals, infinities and NaNs.
    for (int i = 0; i < 1000000; ++i) compare(fromBits(random()));
    // Magnitudes from 1e-9 to 1e16 evenly by decade, random mantissas, both signs.
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    for (int i = 0; i < 2000000; ++i) {
        double v = unit(random) * pow(10.0, (double)(i % 26) - 9.0);
        compare(i & 1 ? -v : v);
    }
    // Near the exact path's limit and near a rounding boundary of the sixth decimal.
    for (int i = 0; i < 500000; ++i) {
        double v = 1e12 * unit(random) / 10.0;
        compare(v);
        double boundary = floor(unit(random) * 1e9) / 1e6 + 5e-7;
        compare(nextafter(boundary, 0.0));
        compare(nextafter(boundary, 1e9));
    }
    EXPECT_EQ(compare.failures, 0);
}

TEST(FormatInteger, MatchesPrintf) {
    std::mt19937 random(7);
    char buffer[16], expected[16];
    for (int32_t v : {0, 1, -1, 9, 10, -10, INT32_MAX, INT32_MIN}) {
        snprintf(expected, sizeof expected, "%d", v);
        EXPECT_EQ(std::string(buffer, formatInteger(buffer, v)), expected);
    }
    for (int i = 0; i < 100000; ++i) {
        int32_t v = (int32_t)random();
        snprintf(expected, sizeof expected, "%d", v);
        ASSERT_EQ(std::string(buffer, formatInteger(buffer, v)), expected);
    }
}

// Text larger than the block, numbers at its edge and a write that fails.
TEST(SceneSink, HandsEverythingToTheFileInBlocks) {
    std::string dir = qt::scratchDir();
    FILE *file = fopen((dir + "/s.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    qpro::SceneSink sink;
    ASSERT_EQ(qpro::sinkOpen(&sink, file, 0), qpro::PRO_OK);  // the smallest block
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        qpro::sinkFixed6(&sink, i * 1.25);
        qpro::sinkChar(&sink, ' ');
        qpro::sinkInteger(&sink, -i);
        qpro::sinkLiteral(&sink, "\r\n");
        expected += printfs(i * 1.25) + " " + std::to_string(-i) + "\r\n";
    }
    std::string big(10000, 'x');
    qpro::sinkText(&sink, big.data(), big.size());
    expected += big;
    EXPECT_EQ(qpro::sinkClose(&sink), qpro::PRO_OK);
    fclose(file);
    EXPECT_EQ(qt::readFile(dir + "/s.txt"), expected);

    FILE *full = fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(qpro::sinkOpen(&sink, full, 0), qpro::PRO_OK);
    for (int i = 0; i < 1000; ++i) qpro::sinkLiteral(&sink, "0123456789");
    EXPECT_EQ(sink.failed, 1);
    EXPECT_EQ(qpro::sinkClose(&sink), qpro::PRO_CANNOT_WRITE);
    fclose(full);
}

// The sink's formatter refuses values that are not finite, and the sink stops taking output:
// nothing reaches the file after the first of them, and closing reports the failure.
TEST(SceneSink, AValueThatIsNotFiniteMarksTheSinkOutOfRange) {
    char buffer[qpro::kNumberRoom];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {nan, -nan, inf, -inf}) EXPECT_EQ(qpro::formatFinite6(buffer, v), nullptr) << v;
    for (double v : {DBL_MAX, -DBL_MAX, 4.9e-324, 0.0, 1e12})
        EXPECT_EQ(std::string(buffer, qpro::formatFinite6(buffer, v)), printfs(v));

    std::string dir = qt::scratchDir();
    FILE *file = fopen((dir + "/s.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    qpro::SceneSink sink;
    ASSERT_EQ(qpro::sinkOpen(&sink, file, 0), qpro::PRO_OK);
    qpro::sinkLiteral(&sink, "before ");
    qpro::sinkFixed6(&sink, 1.5);
    ASSERT_EQ(qpro::sinkFlush(&sink), qpro::PRO_OK);
    qpro::sinkChar(&sink, ' ');
    qpro::sinkFixed6(&sink, -inf);
    EXPECT_EQ(sink.outOfRange, 1);
    EXPECT_EQ(sink.failed, 1);
    for (int i = 0; i < 1000; ++i) qpro::sinkFixed6(&sink, 2.0);
    EXPECT_EQ(qpro::sinkClose(&sink), qpro::PRO_OUT_OF_RANGE);
    fclose(file);
    EXPECT_EQ(qt::readFile(dir + "/s.txt"), "before 1.500000");
}

}  // namespace
