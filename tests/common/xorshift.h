// A fixed sequence of 64-bit numbers (xorshift), for tests that need many arguments that are the
// same on every system.
#pragma once

#include <cstdint>

struct Xorshift {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    double unit() { return double(next() >> 11) / 9007199254740992.0; }  // [0, 1)
};
