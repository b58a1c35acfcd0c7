// Morph envelope files ("LWEN"): the body of every block's "Metamorph (envelope)" section.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "pro/state.h"

namespace qpro {

// The envelope file `name`, read on first use in this production (keys read whole before any
// early end or token that does not parse; a header that stops early gives no keys).
const EnvelopeData *envelopeFor(const char *name);

// Writes the envelope body: the channel count, the key count and two lines per key, with the
// values and frames varied under "Morphing:" and the frames fitted into the block's time span
// (`timeScale`, the block's closing frame over "Ending frame:    ", and `lastKeyFrame`).
// Shows "Invalid Envelope file!" when the file cannot be read.
void writeMorphEnvelope(FILE *file, const char *envelopeName, float timeScale);

}  // namespace qpro
