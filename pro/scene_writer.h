// The scene file writer: the header, one block per object with its load line, visibility,
// motion keys and closing lines.  Every line ends with CR LF; floats print as "%f".
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "projectfile/format.h"

namespace qpro {

// Opens the scene file `name` as a temporary file beside it (renamed over it by
// `closeSceneFile`), writes the six header lines and sets the object count to 0.
// Null when the file cannot be created.
FILE *openSceneFile(ReplacementFile *out, const char *name, int32_t firstFrame, int32_t lastFrame);

// Writes an object block up to its closing key.  The name "NULL" writes the hidden null object;
// a name equal to "Morph Obj.:" writes a hidden, keyless block.  Positions are x, y, z; the
// variation rotation is heading, pitch, bank.
void writeObjectBlock(FILE *file, const char *objectName, int32_t startFrame, int32_t closingFrame,
                      const double opening[3], const double closing[3], int32_t distributionMode,
                      const double variationScale[3], const double variationRotation[3]);

// Writes one key (two lines).  A frame equal to the last key's frame is written one later.
void writeKey(FILE *file, int32_t frame, const double position[3], const double scale[3],
              int32_t linear, const double tcb[3], const double rotation[3]);

// Closes the block of the last `writeObjectBlock`: end behaviour, parent, shadows and the morph
// section.
void writeObjectTrailer(FILE *file);

// Closes the scene file and puts it in place of the previous one; 1 when everything was written,
// 0 otherwise (the previous file is then untouched).
int closeSceneFile(ReplacementFile *out);

}  // namespace qpro
