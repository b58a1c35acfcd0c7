// Morph envelope files ("LWEN"): the body of every block's "Metamorph (envelope)" section.  The
// writer asks for the keys one at a time.
#pragma once

#include <stdint.h>

#include "pro/scene_settings.h"
#include "pro/state.h"

namespace qpro {

// The envelope file `name`, read on first use in this production; a file that does not read
// whole gives no keys and reads as one that cannot be opened.
const EnvelopeData *envelopeFor(const char *name);

// One envelope key as written: the (varied) value, the fitted frame, and the file's linear
// flag, tension, continuity and bias.
struct EnvelopeKeyOut {
    double value;
    int32_t frame;
    int32_t linear;
    double tcb[3];
};

// One section's walk through the envelope keys.
struct EnvelopeCursor {
    const EnvelopeData *data;
    const EnvelopeSettings *settings;
    int32_t next;
    float timeScale;
};

// Starts a section for a block whose trailer ratio is `timeScale` (its closing frame over
// "Ending frame:    "): when the block's last key sits at frame 0, `lastKeyFrame` becomes
// "Ending frame:    " and the scale 1.  KEYFILE_OK when the file gives keys, else its status
// (the caller reports KEYFILE_UNREADABLE).
int beginEnvelope(EnvelopeCursor *cursor, const EnvelopeSettings *settings, const char *name,
                  float timeScale);

// The section's next key, its value and frame varied under "Morphing:" and its frame fitted
// into the block's span; false when there is none left.
bool nextEnvelopeKey(EnvelopeCursor *cursor, EnvelopeKeyOut *key);

}  // namespace qpro
