// Motion files ("LWMO"): the keys every copy receives between its opening keys and its closing
// key, filtered by the copy's start frame and span, varied under the "Randomize :" settings and
// re-timed to the copy's closing frame.  The writer asks for them one at a time.
#pragma once

#include <stdint.h>

#include "pro/scene_settings.h"
#include "pro/state.h"

namespace qpro {

// The motion file named by "Motion File:", read on first use in this production; a file that
// does not read whole gives no keys and reads as one that cannot be opened.
const MotionData *currentMotion();

// The number of keys a copy with this start frame and closing frame receives, its last opening
// key being written at `openingFrame`: the keys whose own frame is later than the start frame
// and whose re-timed frame stays in the copy's span.  Draws nothing.
int32_t countMotionKeys(const MotionSettings *settings, int32_t startFrame, int32_t closingFrame,
                        int32_t openingFrame);

// One copy's walk through the motion keys.
struct MotionCursor {
    const MotionData *data;
    const MotionSettings *settings;
    int32_t next;              // the file key to look at next
    int32_t startFrame, closingFrame;
    double ratio;              // the re-timing ratio
    double positionOffset, scaleOffset;
};

// Starts a copy's keys: KEYFILE_OK after drawing the copy's "Keep Motion Structure:" offsets,
// or the file's status when it gives no keys (the caller reports KEYFILE_UNREADABLE).
int beginMotionKeys(MotionCursor *cursor, const MotionSettings *settings, int32_t startFrame,
                    int32_t closingFrame);

// The copy's next key, varied and re-timed, given the frame its previous key was written at;
// false when there is none left.  A key whose own frame is not later than the start frame, whose
// re-timed frame runs back before the previous key, or which would be written at or after the
// closing frame is skipped: nothing is drawn for it.
bool nextMotionKey(MotionCursor *cursor, int32_t previousFrame, SceneKey *key);

// The re-timing ratio of a copy closing at `closingFrame`: closing over "Ending frame:    ", 1
// where that is 0.
double retimingRatio(const MotionSettings *settings, int32_t closingFrame);

// The frame a key at `frame` is written at after a key at `previous`: one later when the two
// are equal.
int32_t writtenFrame(int32_t frame, int32_t previous);

// Seeds the generator with base × `seedCounter` (wrapping) and advances the counter.
void reseedWithBase(uint32_t base);

}  // namespace qpro
