// Motion files ("LWMO"): the keys every copy receives between its opening keys and its closing
// key, filtered by the copy's start frame, varied under the "Randomize :" settings and re-timed
// to the copy's closing frame.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "pro/state.h"

namespace qpro {

// The motion file named by "Motion File:", read on first use in this production (keys read
// whole before any early end or token that does not parse).
const MotionData *currentMotion();

// The number of keys `writeMotionKeys` writes for a copy with this start frame and closing
// frame whose last opening key is written at `openingFrame`: the keys whose own frame is later
// than the start frame and whose re-timed frame stays in the copy's span.  Draws nothing.
int32_t countMotionKeys(int32_t startFrame, int32_t closingFrame, int32_t openingFrame);

// Writes those keys through `writeKey`, varied and re-timed; shows "Invalid Motion file!" when
// the file cannot be read.  A key whose own frame is not later than the start frame, whose
// re-timed frame runs back before the copy's previous key, or which would be written at or
// after the closing frame is skipped: nothing is drawn or written for it.
void writeMotionKeys(FILE *file, int32_t startFrame, int32_t closingFrame);

// The frame `writeKey` writes a key at `frame` at after a key at `previous`: one later when the
// two are equal.
int32_t writtenFrame(int32_t frame, int32_t previous);

// Seeds the generator with base × `seedCounter` (wrapping) and advances the counter.
void reseedWithBase(uint32_t base);

}  // namespace qpro
