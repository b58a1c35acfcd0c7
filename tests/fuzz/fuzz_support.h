// What the fuzz targets share: a scratch folder per process, the input written to a file there
// (the same file every time) for the readers that take a file name, file contents read back,
// and quiet file operations (nothing synced to the disk, nothing created where the input
// names a path).  The targets are also built, without libFuzzer, as replay programs that run the
// kept inputs in the normal test run (replay_main.cpp); their asserts are on in both builds.
#pragma once

#ifdef NDEBUG
#error "the fuzz targets and their replays check with assert: build them without NDEBUG"
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/files.h"

namespace qf {

// The process's scratch folder, removed at exit.  The name
// lives as long as the process, since the removal runs after static objects are destroyed.
inline const std::string &scratchDir() {
    static const std::string *dir = [] {
        // In memory where the system has such a folder: the saves sync their folder, which on a
        // disk costs more than the rest of an input.
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error) &&
                                             access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "qdl-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("qdl fuzz: mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*dir, ignored);
        });
        return new std::string(pattern);
    }();
    return *dir;
}

inline std::string scratchPath(const std::string &name) { return scratchDir() + "/" + name; }

inline void writeFile(const std::string &path, const void *data, size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(("qdl fuzz: cannot write " + path).c_str());
        std::abort();
    }
}

// Writes the input to scratch file `name` and gives its path.
inline std::string writeInput(const std::string &name, const uint8_t *data, size_t size) {
    std::string path = scratchPath(name);
    writeFile(path, data, size);
    return path;
}

// The whole file, or "" when it cannot be read; `exists` tells the two apart.
inline std::string readFile(const std::string &path, bool *exists = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (exists) *exists = bool(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Syncing every save to the disk would make the targets slow and wear the disk; the bytes and
// the renames are what the checks look at.
inline int noSync(FILE *) { return 0; }

// Refuses to create or open for writing anything outside the scratch folder (a relative name is
// taken inside it, see `InScratch`): a fuzzed project or script names files of its own, and the
// fuzzer must not write where they point.
inline bool &workingInScratch() {
    static bool inside = false;
    return inside;
}
inline bool inScratch(const char *path) {
    std::string p = path ? path : "";
    const std::string &dir = scratchDir();
    bool inside = p.compare(0, dir.size() + 1, dir + "/") == 0 ||
                  (workingInScratch() && !p.empty() && p[0] != '/');
    if (!inside || p.find("..") != std::string::npos) {
        errno = EACCES;
        return false;
    }
    return true;
}
inline FILE *createInScratch(const char *path, unsigned permissions) {
    return inScratch(path) ? kSystemFileOperations.create(path, permissions) : nullptr;
}
inline FILE *openInPlaceInScratch(const char *path, int createOrEmpty) {
    return inScratch(path) ? kSystemFileOperations.openInPlace(path, createOrEmpty) : nullptr;
}

// Puts the plug-ins' (and hosts') file operations back, quiet and confined to the scratch
// folder.
inline void quietFileOperations() {
    gFileOperations = kSystemFileOperations;
    gFileOperations.sync = noSync;
    gFileOperations.create = createInScratch;
    gFileOperations.openInPlace = openInPlaceInScratch;
}

// The scratch folder as the working folder for one input, so the relative names an input holds
// land there too; the previous working folder comes back at the end of the input, where
// libFuzzer reads its corpus and writes what it finds.
class InScratch {
public:
    InScratch() : previous_(open(".", O_RDONLY | O_CLOEXEC)) {
        if (previous_ < 0 || chdir(scratchDir().c_str()) != 0) {
            std::perror("qdl fuzz: chdir");
            std::abort();
        }
        workingInScratch() = true;
    }
    ~InScratch() {
        workingInScratch() = false;
        if (fchdir(previous_) != 0) std::abort();
        close(previous_);
    }
    InScratch(const InScratch &) = delete;
    InScratch &operator=(const InScratch &) = delete;

private:
    int previous_;
};

}  // namespace qf
