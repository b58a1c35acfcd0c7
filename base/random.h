/*
 * The linear congruential generator that both plug-ins draw their random numbers from.
 * Each plug-in keeps its own state; it is 1 when the module is loaded.
 */
#ifndef QDL_BASE_RANDOM_H
#define QDL_BASE_RANDOM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostRandom {
    uint32_t state;
} HostRandom;

#define HOST_RANDOM_INITIAL_STATE 1u

static inline void hostRandomSeed(HostRandom *r, uint32_t seed) { r->state = seed; }

/* One draw: a value from 0 to 32767. */
static inline int hostRandomNext(HostRandom *r) {
    r->state = r->state * 214013u + 2531011u;
    return (int)((r->state >> 16) & 0x7FFFu);
}

#ifdef __cplusplus
}
#endif

#endif
