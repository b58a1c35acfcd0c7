// The Modeler plug-in's project file operations.
#pragma once

#include <stdint.h>

#include "lite/messages.h"

namespace qlite {

// Writes "<name>.qdl": the copy count, the first `copyCount` copy locations and the project
// name.  LITE_OK after writing (and "Project has been saved!"); LITE_FILE_FAILED after an error
// line naming the file, the previous file being kept.
int saveProjectFile(const char *name, int32_t copyCount);

// `saveProjectFile` with the result callers of the writer have always had: 1 after writing, 0
// after the error line.
int writeProjectFile(const char *name, int32_t copyCount);

// Reads and checks "<name>.qdl" as either plug-in writes it; the project name (the name it was
// loaded from), the stored name and the settings are left as they are.  LITE_OK after "Project
// has been loaded!"; LITE_FILE_FAILED after an error line naming the file, nothing changed.
int readProjectFile(const char *name);

}  // namespace qlite
