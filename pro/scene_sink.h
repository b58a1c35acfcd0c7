// The scene file's output: text gathered in a large block of memory and handed to the file a
// block at a time, with its own formatting of integers and of floats in fixed notation with six
// decimals (the bytes printf's "%d" and "%f" give).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/files.h"
#include "pro/messages.h"

namespace qpro {

// Room one formatted number may take: "%f" of the largest double has 309 digits before the point.
constexpr size_t kNumberRoom = 400;

// Writes a finite `value` as printf's "%f" does (a minus sign for every negative value, -0
// included, at least one digit, the point and six decimals, rounded to nearest with ties to even)
// at `out`, which has kNumberRoom bytes.  Returns the end, or null, having written nothing, for
// an infinity or a NaN, which no scene may hold.
char *formatFinite6(char *out, double value);

// The same, with printf's "nan", "-nan", "inf" and "-inf" for the values that are not finite.
char *formatFixed6(char *out, double value);

// Writes `value` as "%d" does; `out` has at least 12 bytes.  Returns the end.
char *formatInteger(char *out, int32_t value);

// A block buffer in front of a file.  `failed` records the first write that did not go through,
// or the first value that is not finite (`outOfRange` tells which); later output is dropped.
struct SceneSink {
    FILE *file;
    char *block;
    size_t used;
    size_t capacity;
    int failed;
    int outOfRange;
};

// Allocates the block (`capacity` bytes, at least 4 × kNumberRoom) in front of `file`, which it
// switches to unbuffered since every write is already a whole block.  PRO_OK, or PRO_NO_MEMORY
// when the memory is not there.
int sinkOpen(SceneSink *sink, FILE *file, size_t capacity);
// Hands what the block holds to the file; PRO_OK when everything so far went through, else
// PRO_OUT_OF_RANGE (a value was not finite) or PRO_CANNOT_WRITE.
int sinkFlush(SceneSink *sink);
// Flushes and releases the block (the file stays open); PRO_OK when everything went through,
// else as `sinkFlush` (PRO_CANNOT_WRITE for a sink that holds no block).
int sinkClose(SceneSink *sink);

// Makes room for `n` more bytes, handing the block to the file when it is too full.
inline char *sinkRoom(SceneSink *sink, size_t n) {
    if (sink->capacity - sink->used < n) sinkFlush(sink);
    return sink->block + sink->used;
}
inline void sinkText(SceneSink *sink, const char *text, size_t n) {
    if (n > sink->capacity) {
        sinkFlush(sink);
        if (!sink->failed && !fileWrite(sink->file, text, n)) sink->failed = 1;
        return;
    }
    char *at = sinkRoom(sink, n);
    for (size_t i = 0; i < n; ++i) at[i] = text[i];
    sink->used += n;
}
template <size_t N>
inline void sinkLiteral(SceneSink *sink, const char (&text)[N]) {
    sinkText(sink, text, N - 1);
}
// Marks the sink out of range and failed: the scene must not be written.
void sinkRefuseValue(SceneSink *sink);
inline void sinkFixed6(SceneSink *sink, double value) {
    char *at = sinkRoom(sink, kNumberRoom);
    char *end = formatFinite6(at, value);
    if (!end) {
        sinkRefuseValue(sink);
        return;
    }
    sink->used = (size_t)(end - sink->block);
}
inline void sinkInteger(SceneSink *sink, int32_t value) {
    char *at = sinkRoom(sink, 16);
    sink->used = (size_t)(formatInteger(at, value) - sink->block);
}
inline void sinkChar(SceneSink *sink, char c) {
    *sinkRoom(sink, 1) = c;
    sink->used++;
}

}  // namespace qpro
