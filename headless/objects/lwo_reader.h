// The IFF object readers (LWO2, LWOB) and the OBJ reader behind `readObjectFile`.
#pragma once

#include <string>

#include "object_io.h"

namespace qh {

// True when the bytes start with FORM and the form type LWO2 or LWOB.
bool isIffObject(const std::string &bytes);

// Parses a whole LWO2 or LWOB file held in memory.
bool readIffObject(const std::string &bytes, ObjectData &out, std::string &error);

// Parses the text of a Wavefront OBJ file read from `path`, converted to the left-handed space;
// material libraries are looked for in the folder of `path`.
bool readObjText(const std::string &text, const std::string &path, ObjectData &out,
                 std::string &error);

}  // namespace qh
