// Envelope files: reading once per production, variation and frame fitting of the keys.
#include "pro/envelope_file.h"

#include "pro/coordinates.h"
#include "pro/key_file.h"
#include "pro/plugin.h"
#include "pro/settings.h"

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

void writeMorphEnvelope(FILE *file, const char *envelopeName, float timeScale) {
    if (gPro.lastKeyFrame == 0) {
        // The block's last key sits at frame 0: fit into the whole scene instead.
        gPro.lastKeyFrame = settingInteger(SLOT_END_FRAME);
        timeScale = 1.0f;
    }
    const EnvelopeData *e = envelopeFor(envelopeName);
    if (e->status == KEYFILE_UNREADABLE) {
        showInfo("Invalid Envelope file!");
        return;
    }
    if (e->status != KEYFILE_OK) return;

    fprintf(file, "%d\r\n %d\r\n", e->channelCount, e->count);
    int varying = settingInteger(SLOT_RANDOMIZE_MORPHING) != 0;
    float valueMin = (float)settingFloat(SLOT_MORPH_PERCENT_MIN);
    float valueMax = (float)settingFloat(SLOT_MORPH_PERCENT_MAX);
    int32_t frameMin = settingInteger(SLOT_MORPH_FRAMES_MIN);
    int32_t frameMax = settingInteger(SLOT_MORPH_FRAMES_MAX);

    for (int32_t k = 0; k < e->count; ++k) {
        const EnvelopeKey &key = e->keys[k];
        float value = key.value;
        int32_t frame = key.frame;
        if (varying) {
            if (value != 0.0f) value = (float)((double)value + randomBetween(valueMin, valueMax));
            if (frame > 0) frame = truncateToInt32((double)frame + randomBetween(frameMin, frameMax));
        }
        fprintf(file, "%f\r\n %d %d %f %f %f\r\n", (double)value, fitFrame(frame, key.frame, timeScale),
                key.linear, (double)key.tcb[0], (double)key.tcb[1], (double)key.tcb[2]);
    }
}

}  // namespace qpro
