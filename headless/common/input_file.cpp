// `readInputFile`: read-only, whole, regular files and pipes only, through the file table.
#include "input_file.h"

#include "base/files.h"

namespace qh {

namespace {

// Why a file of this kind cannot be read, or null when it can: regular files and pipes
// (FIFOs, and the sockets some shells use for process substitution).
const char *refusal(int kind) {
    if (kind == FILE_REGULAR || kind == FILE_PIPE) return nullptr;
    if (kind == FILE_FOLDER) return "is a folder, not a file";
    return "is a device, not a file";
}

}  // namespace

bool readInputFile(const std::string &path, std::string &bytes, std::string &error) {
    bytes.clear();
    // The name is looked at before it is opened (a folder or a device is refused then), and the
    // opened file again, since the name may have been replaced in between.
    FileStatus named;
    if (gFileOperations.status(path.c_str(), 1, &named) != 0 || named.kind == FILE_MISSING) {
        error = kCannotOpen;
        return false;
    }
    if (const char *why = refusal(named.kind)) {
        error = why;
        return false;
    }
    int fd = gFileOperations.openInput(path.c_str());
    if (fd < 0) {
        error = kCannotOpen;
        return false;
    }
    FileStatus opened;
    const char *why = gFileOperations.openedStatus(fd, &opened) != 0 ? kCannotRead : refusal(opened.kind);
    if (why) {
        gFileOperations.closeRead(fd);
        error = why;
        return false;
    }
    if (opened.kind == FILE_REGULAR) bytes.reserve(static_cast<size_t>(opened.size));
    char chunk[1 << 16];
    for (;;) {
        long got = gFileOperations.read(fd, chunk, sizeof chunk);
        if (got < 0) {
            gFileOperations.closeRead(fd);
            bytes.clear();
            error = kCannotRead;
            return false;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    gFileOperations.closeRead(fd);
    return true;
}

}  // namespace qh
