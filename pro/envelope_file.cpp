// Envelope files: reading once per production, variation and frame fitting of the keys.
#include "pro/envelope_file.h"

#include "pro/coordinates.h"
#include "pro/key_file.h"

namespace qpro {

namespace {

// Reads value, frame, linear, tension, continuity and bias; 0 unless the key is whole.
int readEnvelopeKey(TokenReader *reader, EnvelopeKey *key) {
    return readFloat(reader, &key->value) && readInteger(reader, &key->frame) &&
           readInteger(reader, &key->linear) && readFloat(reader, &key->tcb[0]) &&
           readFloat(reader, &key->tcb[1]) && readFloat(reader, &key->tcb[2]);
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

int nextEnvelopeKey(EnvelopeCursor *c, EnvelopeKeyOut *out) {
    if (c->next >= c->data->count) return 0;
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
    return 1;
}

}  // namespace qpro
