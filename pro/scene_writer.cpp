// Scene file writer: header, object blocks, keys and trailers, byte for byte.
#include "pro/scene_writer.h"

#include <string.h>

#include "pro/coordinates.h"
#include "pro/envelope_file.h"
#include "pro/messages.h"
#include "pro/motion_file.h"
#include "pro/settings.h"
#include "pro/state.h"

namespace qpro {

namespace {

// The array parameters are really pointers, so the size is spelled out as three doubles; sizeof on
// either name would give a pointer's size.
void copy3(double out[3], const double in[3]) { memcpy(out, in, 3 * sizeof(double)); }

// "%f %f %f" of three values.
void writeTriple(SceneSink *sink, const double v[3]) {
    // No result is checked here: a value that is not finite marks the sink as failed, the rest of
    // the text is still formatted but dropped, and closing reports it.
    sinkFixed6(sink, v[0]);
    sinkChar(sink, ' ');
    sinkFixed6(sink, v[1]);
    sinkChar(sink, ' ');
    sinkFixed6(sink, v[2]);
}

// What ends a key, motion or envelope: the frame, the linear flag, tension, continuity and bias.
void writeKeyEnd(SceneSink *sink, int32_t frame, int32_t linear, const double tcb[3]) {
    sinkInteger(sink, frame);
    sinkChar(sink, ' ');
    sinkInteger(sink, linear);
    sinkChar(sink, ' ');
    writeTriple(sink, tcb);
    sinkLiteral(sink, "\r\n");
}

// `n` is the length of `prefix` without its terminator, counted by hand at each call: "EndBehavior
// " is 12 with its space. Change both together.
void writeLineOfInteger(SceneSink *sink, const char *prefix, size_t n, int32_t value) {
    sinkText(sink, prefix, n);
    sinkInteger(sink, value);
    sinkLiteral(sink, "\r\n");
}

// A key of the opening position with the start scale, velocity and orientation.
SceneKey openingKey(const SceneSettings &s, int32_t frame, const double opening[3]) {
    SceneKey k;
    copy3(k.position, opening);
    copy3(k.rotation, s.orientStart);
    copy3(k.scale, s.scaleStart);
    copy3(k.tcb, s.velocityStart);
    k.frame = frame;
    k.linear = s.linear;
    return k;
}

// The closing key; its scale and rotation follow the distribution mode.  "Random" draws
// heading, pitch, bank, then scale x, y, z.
SceneKey closingKey(const SceneSettings &s, int32_t closingFrame, const double closing[3],
                    int32_t distributionMode, const double variationScale[3],
                    const double variationRotation[3]) {
    SceneKey k;
    copy3(k.position, closing);
    copy3(k.tcb, s.velocityEnd);
    if (distributionMode == DISTRIBUTION_VARIATION) {
        copy3(k.scale, variationScale);
        copy3(k.rotation, variationRotation);
    } else if (distributionMode == DISTRIBUTION_RANDOM) {
        // Both loops take their numbers from the one generator in `gPro`, so swapping them would
        // give the same draws to different fields.
        for (int i = 0; i < 3; ++i)
            k.rotation[i] = randomBetween(s.orientStart[i], s.orientEnd[i], &gPro.random);
        for (int i = 0; i < 3; ++i)
            k.scale[i] = randomBetween(s.scaleStart[i], s.scaleEnd[i], &gPro.random);
    } else {
        copy3(k.scale, s.scaleEnd);
        copy3(k.rotation, s.orientEnd);
    }
    k.frame = closingFrame;
    k.linear = s.linear;
    return k;
}

// The copy's motion keys, as the motion file hands them over one by one.
void writeMotionKeys(SceneWriter *w, int32_t startFrame, int32_t closingFrame) {
    MotionCursor cursor;
    int status = beginMotionKeys(&cursor, &w->settings->motion, startFrame, closingFrame);
    if (status == KEYFILE_UNREADABLE) showInfo(kInvalidMotionFile);
    // Any status but KEYFILE_OK writes no keys, though only an unreadable file shows a message.
    // The block's key count is already written by now, so `countMotionKeys` has to agree with what
    // this loop writes.
    if (status != KEYFILE_OK) return;
    SceneKey key;
    while (nextMotionKey(&cursor, gPro.lastKeyFrame, &key)) writeKey(w, key);
}

// The envelope body: the channel count, the key count and two lines per key.
void writeEnvelopeBody(SceneWriter *w, float timeScale) {
    SceneSink *sink = &w->sink;
    EnvelopeCursor cursor;
    int status = beginEnvelope(&cursor, &w->settings->envelope, w->settings->morphEnvelope, timeScale);
    if (status == KEYFILE_UNREADABLE) showInfo(kInvalidEnvelopeFile);
    // Without a usable envelope not even the two counts are written; the caller's "EndBehavior"
    // line then follows the section title directly.
    if (status != KEYFILE_OK) return;
    sinkInteger(sink, cursor.data->channelCount);
    sinkLiteral(sink, "\r\n ");
    sinkInteger(sink, cursor.data->count);
    sinkLiteral(sink, "\r\n");
    EnvelopeKeyOut key;
    while (nextEnvelopeKey(&cursor, &key)) {
        sinkFixed6(sink, key.value);
        sinkLiteral(sink, "\r\n ");
        // Envelope frames go out as the cursor gives them: they neither pass through
        // `writtenFrame` nor touch `gPro.lastKeyFrame`, which belongs to the motion keys.
        writeKeyEnd(sink, key.frame, key.linear, key.tcb);
    }
}

// The five morph lines of a block: the envelope section and the morph target's settings.
void writeMorphSection(SceneWriter *w, float timeScale) {
    SceneSink *sink = &w->sink;
    sinkLiteral(sink, "Metamorph (envelope)\r\n");
    writeEnvelopeBody(w, timeScale);
    // The setting counts from 0 and the file from 1, so MORPH_STOP (0) is written as 1 and
    // MORPH_RESET (2) as 3.
    writeLineOfInteger(sink, "EndBehavior ", 12, w->settings->morphBehavior + 1);
    // The number is fixed, so the caller must write the null block first and the morph target
    // block second.
    sinkLiteral(sink, "MorphTarget 2\r\n");
    // "Yes" is item 0, so the index cannot be written as it is: 0 becomes 1 and 1 becomes 0.
    writeLineOfInteger(sink, "MorphSurfaces ", 14, w->settings->morphSurfaces == ITEM_YES ? 1 : 0);
}

}  // namespace

int openSceneStream(SceneWriter *w, FILE *file, const SceneSettings *settings,
                    int32_t firstFrame, int32_t lastFrame) {
    // This also clears `w->out`, leaving its file null for a plain stream; `flushSceneFile` relies
    // on that.
    memset(w, 0, sizeof *w);
    w->settings = settings;
    int opened = sinkOpen(&w->sink, file, kSceneBlockBytes);
    if (opened != PRO_OK) return opened;
    SceneSink *sink = &w->sink;
    // Write failures from here on are not returned; the sink remembers them until the writer is
    // closed.
    sinkLiteral(sink, "LWSC\r\n1\r\n");
    writeLineOfInteger(sink, "FirstFrame ", 11, firstFrame);
    writeLineOfInteger(sink, "LastFrame ", 10, lastFrame);
    sinkLiteral(sink, "FrameStep 1\r\nFramesPerSecond 30.000000\r\n");
    w->objectCount = 0;
    return PRO_OK;
}

int openSceneFile(SceneWriter *w, const char *name, const SceneSettings *settings,
                  int32_t firstFrame, int32_t lastFrame) {
    // Kept in a local until the stream is open, because `openSceneStream` zeroes the whole writer
    // and would lose the temporary file's record.
    ReplacementFile out;
    if (replacementOpen(&out, name) != 0) return PRO_CANNOT_CREATE;
    int opened = openSceneStream(w, out.file, settings, firstFrame, lastFrame);
    if (opened != PRO_OK) {
        replacementAbort(&out);
        return opened;
    }
    w->out = out;
    return PRO_OK;
}

void writeKey(SceneWriter *w, const SceneKey &key) {
    SceneSink *sink = &w->sink;
    // Two keys at one frame would collapse: the second moves one frame on (tested once only).
    int32_t f = writtenFrame(key.frame, gPro.lastKeyFrame);
    writeTriple(sink, key.position);
    sinkChar(sink, ' ');
    writeTriple(sink, key.rotation);
    sinkLiteral(sink, "\r\n");
    writeTriple(sink, key.scale);
    sinkChar(sink, ' ');
    writeKeyEnd(sink, f, key.linear, key.tcb);
    // Stores the frame as written, not as asked for, so a bump carries on: after a key at 0, keys
    // asked for at 0 and 1 land on 1 and 2. Blocks do not reset it.
    gPro.lastKeyFrame = f;
}

void writeObjectBlock(SceneWriter *w, BlockKind kind, const char *objectName, int32_t startFrame,
                      int32_t closingFrame, const double opening[3], const double closing[3],
                      int32_t distributionMode, const double variationScale[3],
                      const double variationRotation[3]) {
    const SceneSettings &s = *w->settings;
    SceneSink *sink = &w->sink;
    // `writeObjectTrailer` reads the end frame and the kind back, so it must run before the next
    // block starts.
    w->blockEndFrame = closingFrame;
    w->blockKind = kind;
    // For BLOCK_NULL `objectName` is never read, here or below; the other kinds need a terminated
    // string.
    w->blockHidden = kind != BLOCK_COPY || strcmp(objectName, s.morphObject) == 0;
    if (kind == BLOCK_NULL) {
        sinkLiteral(sink, "AddNullObject Null\r\n");
    } else {
        sinkLiteral(sink, "LoadObject ");
        sinkText(sink, objectName, strlen(objectName));
        sinkLiteral(sink, "\r\n");
    }
    if (w->blockHidden) sinkLiteral(sink, "ShowObject 0 0\r\nObjectMotion (unnamed)\r\n9\r\n");
    else sinkLiteral(sink, "ShowObject 7 7\r\nObjectMotion (unnamed)\r\n9\r\n");
    if (!w->blockHidden) {
        // The closing key and the key at `startFrame`, plus one at frame 0 when the start is
        // later: 2 keys for a start of 0, 3 for a start of 30.
        int32_t keys = 2 + (startFrame > 0 ? 1 : 0);
        if (s.motionFileGiven) {
            // Where the last opening key will land, bumps included.
            int32_t opened = gPro.lastKeyFrame;
            // Repeats the bumps `writeKey` will make, without writing, since the count precedes
            // the keys. With the last key at 0 and a start of 1, the opening keys land on 1 and 2,
            // so 2 is passed on.
            if (startFrame > 0) opened = writtenFrame(0, opened);
            opened = writtenFrame(startFrame, opened);
            keys += countMotionKeys(&s.motion, startFrame, closingFrame, opened);
        }
        sinkInteger(sink, keys);
        sinkLiteral(sink, "\r\n");
        if (startFrame > 0) writeKey(w, openingKey(s, 0, opening));
        writeKey(w, openingKey(s, startFrame, opening));
        if (s.motionFileGiven) writeMotionKeys(w, startFrame, closingFrame);
        // Built only after the motion keys are out, so any random draws for it come last in the
        // block. A hidden block makes none of them.
        writeKey(w, closingKey(s, closingFrame, closing, distributionMode, variationScale,
                               variationRotation));
    }
    // Hidden blocks count too, so during the trailer this is the block's own number, starting at
    // 1.
    w->objectCount++;
}

void writeObjectTrailer(SceneWriter *w) {
    const SceneSettings &s = *w->settings;
    SceneSink *sink = &w->sink;
    double ratio = retimingRatio(&s.motion, w->blockEndFrame);
    sinkLiteral(sink, "EndBehavior 1\r\n");
    // The first object is the parent itself, so only later ones get the line.
    if (w->objectCount > 1 && s.hierarchy != HIERARCHY_NONE) sinkLiteral(sink, "ParentObject 1\r\n");
    sinkLiteral(sink, "ShadowOptions 7\r\n");
    // Only the null goes without a morph section; the morph target's own block and hidden copies
    // get one as well.
    if (s.morphObject[0] != '\0' && w->blockKind != BLOCK_NULL) writeMorphSection(w, (float)ratio);
}

void flushSceneFile(SceneWriter *w) {
    // The result is not lost: a failed sink stays failed and `closeSceneFile` returns the reason.
    sinkFlush(&w->sink);
    if (w->out.file) gFileOperations.flush(w->out.file);
}

int closeSceneStream(SceneWriter *w) { return sinkClose(&w->sink); }

int closeSceneFile(SceneWriter *w) {
    // The sink must be emptied before the commit, or the last partial block would be missing from
    // the file put in place. On failure the temporary file is given up instead.
    int closed = closeSceneStream(w);
    if (closed != PRO_OK) {
        replacementAbort(&w->out);
        return closed;
    }
    return replacementCommit(&w->out) == 0 ? PRO_OK : PRO_CANNOT_WRITE;
}

}  // namespace qpro
