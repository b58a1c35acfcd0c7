// `readInputFile`: read-only, whole, regular files and pipes only.
#include "input_file.h"

#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdlib>
#else
#include <unistd.h>
#endif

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

#ifdef _WIN32
// Opens `path` read-only when it names a file or a pipe: a folder or a device is refused by
// its attributes before it is opened, and by the opened handle's type after.
int openInput(const std::string &path, std::string &error) {
    wchar_t *wide = fileWideName(path.c_str());
    if (!wide) {
        error = kCannotOpen;
        return -1;
    }
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        std::free(wide);
        error = kCannotOpen;
        return -1;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        std::free(wide);
        error = attributes & FILE_ATTRIBUTE_DIRECTORY ? "is a folder, not a file" : "is a device, not a file";
        return -1;
    }
    int fd = _wopen(wide, _O_RDONLY | _O_BINARY);
    std::free(wide);
    if (fd < 0) {
        error = kCannotOpen;
        return -1;
    }
    DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        _close(fd);
        error = "is a device, not a file";
        return -1;
    }
    return fd;
}

void closeInput(int fd) { _close(fd); }
#else
void closeInput(int fd) { close(fd); }
#endif

#ifndef _WIN32
// Why a file of this kind cannot be read, or null when it can: regular files and pipes
// (FIFOs, and the sockets some shells use for process substitution).
const char *refusal(mode_t mode) {
    if (S_ISREG(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) return nullptr;
    if (S_ISDIR(mode)) return "is a folder, not a file";
    return "is a device, not a file";
}
#endif

}  // namespace

bool readInputFile(const std::string &path, std::string &bytes, std::string &error) {
    bytes.clear();
#ifdef _WIN32
    int fd = openInput(path, error);
    if (fd < 0) return false;
#else
    struct stat named;
    if (stat(path.c_str(), &named) != 0) {
        error = kCannotOpen;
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
        error = kCannotOpen;
        return false;
    }
    struct stat opened;
    const char *why = fstat(fd, &opened) != 0 ? kCannotRead : refusal(opened.st_mode);
    if (why) {
        close(fd);
        error = why;
        return false;
    }
    if (S_ISREG(opened.st_mode)) bytes.reserve(static_cast<size_t>(opened.st_size));
#endif
    char chunk[1 << 16];
    for (;;) {
        long got = gFileOperations.read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            closeInput(fd);
            bytes.clear();
            error = kCannotRead;
            return false;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    closeInput(fd);
    return true;
}

}  // namespace qh
