// The Layout plug-in's project operations: Load and Save of the ".qdl" project file with the
// coordinate sets, the scene settings and the file names, and the target sets of "Transform".
#pragma once

#include "pro/messages.h"

namespace qpro {

// Reads `projectName` followed by ".qdl".  The whole file is checked before anything changes:
// PRO_OK after "Project has been loaded (N Coordinates Sets)!"; without a message and with
// nothing changed, PRO_CANNOT_OPEN (it cannot be opened or read), PRO_MALFORMED or
// PRO_NO_MEMORY.
int loadProject();

// Writes `projectName` followed by ".qdl" through a temporary file; PRO_OK after "Project has
// been saved!", PRO_CANNOT_CREATE or PRO_CANNOT_WRITE after a one-line failure message (the
// previous file is then untouched).
int saveProject();

// Reads the coordinate sets of the project `name` (cut at its first ".qdl", then ".qdl"
// appended) as the target sets; only N and the sets are read, so whatever follows them does not
// matter.  PRO_OK after "Target has been loaded!"; PRO_CANNOT_OPEN, PRO_NO_MEMORY or
// PRO_MALFORMED after a one-line failure message (nothing changed).
int loadTarget(const char *name);

// `name` cut at its first ".qdl" and followed by ".qdl", into `path` of `size` bytes.
void targetPath(const char *name, char *path, int size);

}  // namespace qpro
