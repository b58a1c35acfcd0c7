// Prints one digest per elementary function of base/numeric.h over a fixed set of a million
// arguments.  scripts/test-windows.sh runs it from both builds: the Linux and the Windows
// programs must print the same lines, which shows the functions give the same bits on both.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/numeric.h"
#include "tests/common/xorshift.h"

namespace {

// FNV-1a over the bits of each result.
struct Digest {
    uint64_t hash = 0xCBF29CE484222325ull;
    void add(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            hash ^= (bits >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
};

const int kCount = 250000;
const double kPi = 3.14159265358979323846;

}  // namespace

int main() {
    Xorshift seq{0x9E3779B97F4A7C15ull};
    Digest sin, cos, acos, atan2, log;
    for (int i = 0; i < kCount; ++i) {
        // Angles in degrees over two turns each way, as the commands take them; then wide ones.
        double degrees = seq.unit() * 1440.0 - 720.0;
        double t = i % 4 == 3 ? (seq.unit() - 0.5) * 2e6 : degrees * kPi / 180.0;
        sin.add(qdlSin(t));
        cos.add(qdlCos(t));
        // Cosines across [-1, 1], every fourth one next to an end.
        double c = seq.unit() * 2.0 - 1.0;
        if (i % 4 == 0) c = (c < 0 ? -1.0 : 1.0) - (c < 0 ? -1.0 : 1.0) * seq.unit() * 1e-9;
        acos.add(qdlAcos(c));
        // Angles of vectors whose components span many sizes and signs, as normals give them.
        double ay = (seq.unit() - 0.5) * (i % 8 == 1 ? 1e-9 : 2.0);
        double ax = (seq.unit() - 0.5) * (i % 8 == 2 ? 1e6 : 2.0);
        atan2.add(qdlAtan2(ay, ax));
        // The jitter's (0, 1) and any positive double.
        uint64_t bits = seq.next() & 0x7FEFFFFFFFFFFFFFull;
        double any;
        std::memcpy(&any, &bits, sizeof any);
        log.add(qdlLog(i % 2 ? seq.unit() : any));
    }
    std::printf("sin %d %016" PRIx64 "\n", kCount, sin.hash);
    std::printf("cos %d %016" PRIx64 "\n", kCount, cos.hash);
    std::printf("acos %d %016" PRIx64 "\n", kCount, acos.hash);
    std::printf("atan2 %d %016" PRIx64 "\n", kCount, atan2.hash);
    std::printf("log %d %016" PRIx64 "\n", kCount, log.hash);
    return 0;
}
