// The scene file writer: the header, one block per object with its load line, visibility,
// motion keys and closing lines.  Every line ends with CR LF; floats print as "%f" does.  The
// text goes through a block buffer to the file, never held whole.
#pragma once

#include <stdint.h>

#include "pro/scene_settings.h"
#include "pro/scene_sink.h"
#include "projectfile/format.h"

namespace qpro {

// What a block stands for.
enum BlockKind {
    BLOCK_NULL,          // the hidden null parent, always object 1
    BLOCK_MORPH_TARGET,  // the hidden morph target, object 2 when there is one
    BLOCK_COPY           // a copy of "Object File:"
};

// How large the blocks handed to the file are.
constexpr size_t kSceneBlockBytes = 1u << 20;

// The writer of one scene file, alive from `openSceneFile` to `closeSceneFile`.
struct SceneWriter {
    ReplacementFile out;   // the temporary file and its target, for `openSceneFile`
    SceneSink sink;
    const SceneSettings *settings;
    int32_t objectCount;   // blocks written so far, including the one being closed
    int32_t blockEndFrame; // closing frame of the block being written
    BlockKind blockKind;
    int blockHidden;       // the null, the morph target, or a copy of the morph object
};

// Opens the scene file `name` as a temporary file beside it (renamed over it by
// `closeSceneFile`), writes the six header lines and sets the object count to 0.  `settings`
// must outlive the writer.  PRO_OK, PRO_CANNOT_CREATE when the file cannot be created, or
// PRO_NO_MEMORY when the block buffer cannot be.
int openSceneFile(SceneWriter *w, const char *name, const SceneSettings *settings,
                  int32_t firstFrame, int32_t lastFrame);

// The same into an open stream, which the writer neither replaces nor closes; PRO_NO_MEMORY
// when memory for the block buffer is not there.  `closeSceneStream` ends it: PRO_OK when
// everything went through, else PRO_OUT_OF_RANGE or PRO_CANNOT_WRITE.
int openSceneStream(SceneWriter *w, FILE *file, const SceneSettings *settings,
                    int32_t firstFrame, int32_t lastFrame);
int closeSceneStream(SceneWriter *w);

// Writes an object block up to its closing key.  A hidden block (the null, the morph target, or
// a copy whose name equals "Morph Obj.:") has no keys.  Positions are x, y, z; the variation
// rotation is heading, pitch, bank.
void writeObjectBlock(SceneWriter *w, BlockKind kind, const char *objectName, int32_t startFrame,
                      int32_t closingFrame, const double opening[3], const double closing[3],
                      int32_t distributionMode, const double variationScale[3],
                      const double variationRotation[3]);

// Writes one key (two lines).  A frame equal to the last key's frame is written one later.
void writeKey(SceneWriter *w, const SceneKey &key);

// Closes the block of the last `writeObjectBlock`: end behaviour, parent, shadows and the morph
// section.
void writeObjectTrailer(SceneWriter *w);

// Hands everything written so far to the file (for readers of the temporary file).
void flushSceneFile(SceneWriter *w);

// Closes the scene file and puts it in place of the previous one; PRO_OK when everything was
// written, else PRO_OUT_OF_RANGE (a value was not finite) or PRO_CANNOT_WRITE, the previous file
// then being untouched.
int closeSceneFile(SceneWriter *w);

}  // namespace qpro
