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

// The number of keys `writeMotionKeys` writes for a copy with this start frame: the keys whose
// own frame is later than it.  Draws nothing.
int32_t countMotionKeys(int32_t startFrame);

// Writes those keys through `writeKey`, varied and re-timed; shows "Invalid Motion file!" when
// the file cannot be read.
void writeMotionKeys(FILE *file, int32_t startFrame, int32_t closingFrame);

// Seeds the generator with base × `seedCounter` (wrapping) and advances the counter.
void reseedWithBase(uint32_t base);

}  // namespace qpro
