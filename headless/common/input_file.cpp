// `readInputFile`: read-only, whole, regular files and pipes only.
#include "input_file.h"

#include "projectfile/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Flags some platforms do not have.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) 0
#endif

namespace qh {

namespace {

// Why a file of this kind cannot be read, or null when it can: regular files and pipes
// (FIFOs, and the sockets some shells use for process substitution).
const char *refusal(mode_t mode) {
    if (S_ISREG(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) return nullptr;
    if (S_ISDIR(mode)) return "is a folder, not a file";
    return "is a device, not a file";
}

}  // namespace

bool readInputFile(const std::string &path, std::string &bytes, std::string &error) {
    bytes.clear();
    struct stat named;
    if (stat(path.c_str(), &named) != 0) {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (const char *why = refusal(named.st_mode)) {
        error = why;
        return false;
    }
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_BINARY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat opened;
    const char *why = fstat(fd, &opened) != 0 ? "cannot be read" : refusal(opened.st_mode);
    if (why) {
        close(fd);
        error = why;
        return false;
    }
    if (S_ISREG(opened.st_mode)) bytes.reserve(static_cast<size_t>(opened.st_size));
    char chunk[1 << 16];
    for (;;) {
        long got = gFileOperations.read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int saved = errno;
            close(fd);
            bytes.clear();
            error = std::string("cannot be read (") + std::strerror(saved) + ")";
            return false;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

}  // namespace qh
