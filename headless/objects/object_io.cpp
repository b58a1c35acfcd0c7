// `readObjectFile`: reads the whole file (read-only; a pipe to its end) and hands it to the
// reader its content (FORM LWO2 or LWOB) or, failing that, its ".obj" extension names.
#include <cctype>

#include "headless/common/input_file.h"
#include "lwo_reader.h"

namespace qh {

namespace {

bool hasObjExtension(const std::string &path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".obj";
}

}  // namespace

bool surfaceColor(const ObjectData &object, const std::string &name, std::array<double, 3> &color) {
    for (const ObjectSurface &s : object.surfaces)
        if (s.name == name) {
            color = s.color;
            return true;
        }
    return false;
}

bool readObjectFile(const std::string &path, ObjectData &out, std::string &error) {
    out = ObjectData();
    std::string content, why;
    if (!readInputFile(path, content, why)) {
        error = why == kCannotOpen || why == kCannotRead ? why + " " + path : path + " " + why;
        return false;
    }
    bool ok;
    if (isIffObject(content))
        ok = readIffObject(content, out, why);
    else if (hasObjExtension(path))
        ok = readObjText(content, path, out, why);
    else {
        error = path + ": not an object file (LWO2, LWOB or OBJ)";
        return false;
    }
    if (!ok) error = path + ": " + why;
    return ok;
}

}  // namespace qh
