// Number formatting and the block buffer of the scene file.
#include "pro/scene_sink.h"

#include "base/files.h"

#include <assert.h>
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

namespace qpro {

namespace {

// "00" to "99", for two digits at a time.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Six decimals of `fraction` (below 1 000 000), zero-padded.
char *sixDigits(char *out, uint32_t fraction) {
    for (int i = 4; i >= 0; i -= 2) {
        uint32_t pair = fraction % 100;
        fraction /= 100;
        out[i] = kDigitPairs[2 * pair];
        out[i + 1] = kDigitPairs[2 * pair + 1];
    }
    return out + 6;
}

// Magnitudes below this take the exact integer path: value × 10^6 rounded stays below 2^63.
const double kExactLimit = 1e12;

// m × 10^6 / 2^shift rounded to nearest with ties to even, exactly, for m below 2^53 and a
// shift of at least 13.  The product (below 2^73) is held as two 64-bit halves, so this needs no
// 128-bit integer type (the 32-bit Windows build has none).
uint64_t scaledMillionths(uint64_t m, int shift) {
    assert(m < (1ull << 53) && shift >= 13);
    if (shift >= 128) return 0;  // below half a millionth: rounds to 0
    uint64_t a = (m & 0xFFFFFFFFu) * 1000000u;  // below 2^52
    uint64_t b = (m >> 32) * 1000000u;          // below 2^41
    uint64_t lo = a + (b << 32);
    uint64_t hi = (b >> 32) + (lo < a ? 1u : 0u);
    uint64_t q, restHi, restLo, halfHi, halfLo;
    if (shift < 64) {
        q = (lo >> shift) | (hi << (64 - shift));
        restHi = 0;
        restLo = lo & ((1ull << shift) - 1);
        halfHi = 0;
        halfLo = 1ull << (shift - 1);
    } else {
        int t = shift - 64;
        q = hi >> t;
        restHi = t ? hi & ((1ull << t) - 1) : 0;
        restLo = lo;
        halfHi = t ? 1ull << (t - 1) : 0;
        halfLo = t ? 0 : 1ull << 63;
    }
    bool above = restHi > halfHi || (restHi == halfHi && restLo > halfLo);
    bool tie = restHi == halfHi && restLo == halfLo;
    if (above || (tie && (q & 1))) ++q;
    return q;
}

}  // namespace

char *formatInteger(char *out, int32_t value) {
    return std::to_chars(out, out + 12, value).ptr;
}

char *formatFinite6(char *out, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    bool negative = (bits >> 63) != 0;
    double magnitude = negative ? -value : value;
    if (!(magnitude < kExactLimit)) {
        // Large values through the library's exact conversion; infinities and NaNs (which fail
        // the comparison above too) have no fixed notation.
        if (!(magnitude <= DBL_MAX)) return nullptr;
        return std::to_chars(out, out + kNumberRoom, value, std::chars_format::fixed, 6).ptr;
    }
    // magnitude = m × 2^e exactly, with -e at least 13 below kExactLimit.
    int exponent = (int)((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((1ull << 52) - 1);
    if (exponent != 0) mantissa |= 1ull << 52;
    uint64_t scaled = scaledMillionths(mantissa, 1075 - (exponent != 0 ? exponent : 1));
    if (negative) *out++ = '-';
    out = std::to_chars(out, out + 24, scaled / 1000000u).ptr;
    *out++ = '.';
    return sixDigits(out, (uint32_t)(scaled % 1000000u));
}

char *formatFixed6(char *out, double value) {
    if (char *end = formatFinite6(out, value)) return end;
    // printf's words; the library's NaN carries no sign, so the sign is written here.
    if (signbit(value)) *out++ = '-';
    const char *word = value != value ? "nan" : "inf";
    memcpy(out, word, 3);
    return out + 3;
}

void sinkRefuseValue(SceneSink *sink) {
    sink->outOfRange = 1;
    sink->failed = 1;
}

namespace {

// Why a failed sink failed.
int sinkFailure(const SceneSink *sink) { return sink->outOfRange ? PRO_OUT_OF_RANGE : PRO_CANNOT_WRITE; }

}  // namespace

int sinkOpen(SceneSink *sink, FILE *file, size_t capacity) {
    memset(sink, 0, sizeof *sink);
    if (capacity < 4 * kNumberRoom) capacity = 4 * kNumberRoom;
    sink->block = (char *)malloc(capacity);
    if (!sink->block) return PRO_NO_MEMORY;
    sink->file = file;
    sink->capacity = capacity;
    setvbuf(file, nullptr, _IONBF, 0);
    return PRO_OK;
}

int sinkFlush(SceneSink *sink) {
    if (sink->used && !sink->failed && !fileWrite(sink->file, sink->block, sink->used))
        sink->failed = 1;
    sink->used = 0;
    return sink->failed ? sinkFailure(sink) : PRO_OK;
}

int sinkClose(SceneSink *sink) {
    int result = sink->block ? sinkFlush(sink) : sinkFailure(sink);
    free(sink->block);
    sink->block = nullptr;
    sink->capacity = 0;
    return result;
}

}  // namespace qpro
