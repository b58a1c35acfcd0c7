// Scene file writer: header, object blocks, keys and trailers, byte for byte.
#include "pro/scene_writer.h"

#include <string.h>

#include "pro/coordinates.h"
#include "pro/envelope_file.h"
#include "pro/motion_file.h"
#include "pro/settings.h"
#include "pro/state.h"

namespace qpro {

namespace {

// The opening keys: frame 0 (only for a later start) and the start frame, from the opening
// position with the start scale, velocity and orientation.
void writeOpeningKeys(FILE *file, int32_t startFrame, const double opening[3]) {
    double scale[3], tcb[3], rotation[3];
    settingVector(SLOT_START_SCALING, scale);
    settingVector(SLOT_START_VELOCITY, tcb);
    settingVector(SLOT_START_ORIENT, rotation);
    int32_t linear = settingInteger(SLOT_LINEAR_VELOCITY);
    if (startFrame > 0) writeKey(file, 0, opening, scale, linear, tcb, rotation);
    writeKey(file, startFrame, opening, scale, linear, tcb, rotation);
}

// The closing key; its scale and rotation follow the distribution mode.  "Random" draws
// heading, pitch, bank, then scale x, y, z.
void writeClosingKey(FILE *file, int32_t closingFrame, const double closing[3],
                     int32_t distributionMode, const double variationScale[3],
                     const double variationRotation[3]) {
    double scale[3], rotation[3], tcb[3];
    settingVector(SLOT_END_VELOCITY, tcb);
    if (distributionMode == DISTRIBUTION_VARIATION) {
        memcpy(scale, variationScale, sizeof scale);
        memcpy(rotation, variationRotation, sizeof rotation);
    } else if (distributionMode == DISTRIBUTION_RANDOM) {
        double s0[3], s1[3], r0[3], r1[3];
        settingVector(SLOT_START_SCALING, s0);
        settingVector(SLOT_END_SCALING, s1);
        settingVector(SLOT_START_ORIENT, r0);
        settingVector(SLOT_END_ORIENT, r1);
        for (int i = 0; i < 3; ++i) rotation[i] = randomBetween(r0[i], r1[i]);
        for (int i = 0; i < 3; ++i) scale[i] = randomBetween(s0[i], s1[i]);
    } else {
        settingVector(SLOT_END_SCALING, scale);
        settingVector(SLOT_END_ORIENT, rotation);
    }
    writeKey(file, closingFrame, closing, scale, settingInteger(SLOT_LINEAR_VELOCITY), tcb, rotation);
}

// The five morph lines of a block: the envelope section and the morph target's settings.
void writeMorphSection(FILE *file, float timeScale) {
    fputs("Metamorph (envelope)\r\n", file);
    writeMorphEnvelope(file, gPro.morphEnvelopeFileName, timeScale);
    fprintf(file, "EndBehavior %d\r\n", settingInteger(SLOT_MORPH_BEHAVIOR) + 1);
    fputs("MorphTarget 2\r\n", file);
    fprintf(file, "MorphSurfaces %d\r\n", settingInteger(SLOT_MORPH_SURFACES) == CHOICE_YES ? 1 : 0);
}

}  // namespace

FILE *openSceneFile(ReplacementFile *out, const char *name, int32_t firstFrame, int32_t lastFrame) {
    if (replacementOpen(out, name) != 0) return nullptr;
    FILE *file = out->file;
    fputs("LWSC\r\n", file);
    fputs("1\r\n", file);
    fprintf(file, "FirstFrame %d\r\n", firstFrame);
    fprintf(file, "LastFrame %d\r\n", lastFrame);
    fputs("FrameStep 1\r\n", file);
    fputs("FramesPerSecond 30.000000\r\n", file);
    gPro.writer.objectCount = 0;
    return file;
}

void writeKey(FILE *file, int32_t frame, const double position[3], const double scale[3],
              int32_t linear, const double tcb[3], const double rotation[3]) {
    // Two keys at one frame would collapse: the second moves one frame on (tested once only).
    int32_t f = writtenFrame(frame, gPro.lastKeyFrame);
    fprintf(file, "%f %f %f %f %f %f\r\n", position[0], position[1], position[2], rotation[0],
            rotation[1], rotation[2]);
    fprintf(file, "%f %f %f %d %d %f %f %f\r\n", scale[0], scale[1], scale[2], f, linear, tcb[0],
            tcb[1], tcb[2]);
    gPro.lastKeyFrame = f;
}

void writeObjectBlock(FILE *file, const char *objectName, int32_t startFrame, int32_t closingFrame,
                      const double opening[3], const double closing[3], int32_t distributionMode,
                      const double variationScale[3], const double variationRotation[3]) {
    SceneWriterState &w = gPro.writer;
    w.blockEndFrame = closingFrame;
    w.blockHidden = strcmp(objectName, gPro.morphObjectFileName) == 0;
    w.blockNull = 0;
    if (strcmp(objectName, "NULL") == 0) {
        fputs("AddNullObject Null\r\n", file);
        w.blockHidden = 1;
        w.blockNull = 1;
    } else {
        fprintf(file, "LoadObject %s\r\n", objectName);
    }
    fputs(w.blockHidden ? "ShowObject 0 0\r\n" : "ShowObject 7 7\r\n", file);
    fputs("ObjectMotion (unnamed)\r\n", file);
    fputs("9\r\n", file);
    if (!w.blockHidden) {
        int32_t keys = 2 + (startFrame > 0 ? 1 : 0);
        if (gPro.motionFileGiven) {
            // Where the last opening key will land, bumps included.
            int32_t opening = gPro.lastKeyFrame;
            if (startFrame > 0) opening = writtenFrame(0, opening);
            opening = writtenFrame(startFrame, opening);
            keys += countMotionKeys(startFrame, closingFrame, opening);
        }
        fprintf(file, "%d\r\n", keys);
        writeOpeningKeys(file, startFrame, opening);
        if (gPro.motionFileGiven) writeMotionKeys(file, startFrame, closingFrame);
        writeClosingKey(file, closingFrame, closing, distributionMode, variationScale,
                        variationRotation);
    }
    w.objectCount++;
}

void writeObjectTrailer(FILE *file) {
    const SceneWriterState &w = gPro.writer;
    double ratio = (double)w.blockEndFrame / (double)settingInteger(SLOT_END_FRAME);
    if (ratio == 0.0) ratio = 1.0;
    fputs("EndBehavior 1\r\n", file);
    if (w.objectCount > 1 && settingInteger(SLOT_HIERARCHY) != HIERARCHY_NONE)
        fputs("ParentObject 1\r\n", file);
    fputs("ShadowOptions 7\r\n", file);
    if (gPro.morphObjectFileName[0] != '\0' && !w.blockNull) writeMorphSection(file, (float)ratio);
}

int closeSceneFile(ReplacementFile *out) { return replacementCommit(out) == 0 ? 1 : 0; }

}  // namespace qpro
