// Envelope files: reading once per production, variation and frame fitting of the keys.
#include "pro/envelope_file.h"

#include "pro/coordinates.h"
#include "pro/key_file.h"

namespace qpro {

namespace {

// Reads value, frame, linear, tension, continuity and bias; PRO_OK when the key is whole, else
// PRO_MALFORMED.
int readEnvelopeKey(TokenReader *reader, EnvelopeKey *key) {
    if (readFloat(reader, &key->value) != PRO_OK || readInteger(reader, &key->frame) != PRO_OK ||
        readInteger(reader, &key->linear) != PRO_OK || readFloat(reader, &key->tcb[0]) != PRO_OK ||
        readFloat(reader, &key->tcb[1]) != PRO_OK || readFloat(reader, &key->tcb[2]) != PRO_OK)
        return PRO_MALFORMED;
    return PRO_OK;
}

// The frame a key lands on.  t is the (varied) frame scaled in 32-bit float arithmetic; its
// truncation is compared with the block's last key, which t becomes when later; a t that is
// then 0 or less (the untruncated value: 0.75 is more than 0) gives the file's own frame.  The
// frame written is t truncated.
int32_t fitFrame(int32_t frame, int32_t fileFrame, float timeScale) {
    double t = (double)((float)frame * timeScale);
    if (truncateToInt32(t) > gPro.lastKeyFrame) t = (double)gPro.lastKeyFrame;
    if (t <= 0.0) return fileFrame;
    return truncateToInt32(t);
}

}  // namespace

const EnvelopeData *envelopeFor(const char *name) {
    return keyFileFor(&gPro.envelope, name, "LWEN", readEnvelopeKey);
}

int beginEnvelope(EnvelopeCursor *c, const EnvelopeSettings *settings, const char *name,
                  float timeScale) {
    if (gPro.lastKeyFrame == 0) {
        // The block's last key sits at frame 0: fit into the whole scene instead.
        gPro.lastKeyFrame = settings->endFrame;
        timeScale = 1.0f;
    }
    c->data = envelopeFor(name);
    c->settings = settings;
    c->next = 0;
    c->timeScale = timeScale;
    return c->data->status;
}

bool nextEnvelopeKey(EnvelopeCursor *c, EnvelopeKeyOut *out) {
    if (c->next >= c->data->count) return false;
    const EnvelopeKey &key = c->data->keys[c->next++];
    const EnvelopeSettings &s = *c->settings;
    float value = key.value;
    int32_t frame = key.frame;
    if (s.varying) {
        if (value != 0.0f)
            value = (float)((double)value + randomBetween(s.valueMin, s.valueMax, &gPro.random));
        if (frame > 0)
            frame = truncateToInt32((double)frame +
                                    randomBetween(s.frameMin, s.frameMax, &gPro.random));
    }
    out->value = (double)value;
    out->frame = fitFrame(frame, key.frame, c->timeScale);
    out->linear = key.linear;
    for (int i = 0; i < 3; ++i) out->tcb[i] = (double)key.tcb[i];
    return true;
}

}  // namespace qpro
