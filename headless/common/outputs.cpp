// The files a host writes, checked at start-up, before the plug-in runs: a save at exit that
// cannot succeed must not wait until the plug-in has replaced a project or a scene.
#include <cerrno>
#include <cctype>
#include <cstring>

#include "base/files.h"
#include "host_core.h"
#include "platform.h"

namespace qh {

namespace {

// The folder that holds `path`: "." for a bare name, the root for a name just below it.
std::string folderOf(const std::string &path) {
    size_t slash = path.find_last_of(kPathSeparators);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
#ifdef _WIN32
    // "C:\name": the folder is the drive's root, "C:\".
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
#endif
    return path.substr(0, slash);
}

bool endsWith(const std::string &name, const std::string &ending) {
    if (name.size() < ending.size()) return false;
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower((unsigned char)name[name.size() - ending.size() + i]) !=
            std::tolower((unsigned char)ending[i]))
            return false;
    return true;
}

}  // namespace

std::string outputProblem(const std::string &path, bool *inPlace) {
    if (inPlace) *inPlace = false;
    FileTarget target;
    if (fileTarget(path.c_str(), &target) != 0) return std::strerror(errno);
    if (target.way == TARGET_IN_PLACE) {
        if (inPlace) *inPlace = true;
        return "";
    }
    // A folder (or a link to one) can take no file: refused with the reason its writer gives.
    if (target.way == TARGET_FOLDER) return std::strerror(EISDIR);
    std::string folder = folderOf(target.path);
    FileStatus st;
    if (gFileOperations.status(folder.c_str(), 1, &st) != 0) return std::strerror(errno);
    if (st.kind == FILE_MISSING) return "the folder " + folder + " does not exist";
    if (st.kind != FILE_FOLDER) return folder + " is not a folder";
#ifndef _WIN32
    // Windows ignores the read-only attribute of a folder when files are made in it.
    if (gFileOperations.mayWrite(folder.c_str()) != 0)
        return "the folder " + folder + " cannot be written (" + std::strerror(errno) + ")";
#endif
    return "";
}

void checkOutputs(const std::vector<OutputFile> &outputs) {
    // Names first (a usage error), then the folders (a file that could not be written).
    std::vector<std::string> problems(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile &o = outputs[i];
        if (o.path.empty()) continue;
        bool device = false;
        problems[i] = outputProblem(o.path, &device);
        if (!device && !o.ending.empty() && !endsWith(o.path, o.ending))
            fail(kExitUsage, o.option + " takes a name ending in " + o.ending + ", not \"" + o.path + "\"");
    }
    for (size_t i = 0; i < outputs.size(); ++i)
        if (!problems[i].empty()) fail(kExitWriteFailed, outputs[i].failureLine(problems[i]));
}

}  // namespace qh
