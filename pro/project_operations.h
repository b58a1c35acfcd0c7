// The Layout plug-in's project operations: Load and Save of the ".qdl" project file with the
// coordinate sets, the scene settings and the file names, and the target sets of "Transform".
#pragma once

namespace qpro {

// Reads `projectName` followed by ".qdl".  The whole file is checked before anything changes:
// 1 when it was read, 0 (nothing changed, no message) when it cannot be opened or is malformed.
int loadProject();

// Writes `projectName` followed by ".qdl" through a temporary file; 1 after "Project has been
// saved!", 0 after a one-line failure message (the previous file is then untouched).
int saveProject();

// Reads the coordinate sets of the project `name` (cut at its first ".qdl", then ".qdl"
// appended) as the target sets; only N and the sets are read, so whatever follows them does not
// matter.  1 after "Target has been loaded!", 0 after a one-line failure message (nothing
// changed).
int loadTarget(const char *name);

// `name` cut at its first ".qdl" and followed by ".qdl", into `path` of `size` bytes.
void targetPath(const char *name, char *path, int size);

}  // namespace qpro
