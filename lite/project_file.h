// The Modeler plug-in's project file operations.
#pragma once

#include <stdint.h>

namespace qlite {

// Writes "<name>.qdl": the copy count, the first `copyCount` copy locations and the project
// name.  1 after writing (and "Project has been saved!"); 0 after an error line naming the file,
// the previous file being kept.
int writeProjectFile(const char *name, int32_t copyCount);

// Reads and checks "<name>.qdl" as either plug-in writes it; the project name (the name it was
// loaded from), the stored name and the settings are left as they are.  1 after "Project has
// been loaded!"; 0 after an error line naming the file, nothing changed.
int readProjectFile(const char *name);

}  // namespace qlite
