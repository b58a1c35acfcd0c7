// The plug-ins' file helpers: the operations table, whole-file reading of regular files, and
// replacement files.
#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <signal.h>
#endif

namespace {

// ---- the names ------------------------------------------------------------------------------

#ifdef _WIN32
// A Win32 error as the errno value the callers report.
void setErrnoFromWin32(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    default:
        errno = EIO;
        break;
    }
}

// A wide name back in UTF-8 into `out` (`size` bytes); false when it does not fit.
bool narrowName(const wchar_t *wide, char *out, size_t size) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, (int)size, nullptr, nullptr);
    return n > 0;
}

// The attributes of the file `path` names, INVALID_FILE_ATTRIBUTES when there is none (errno
// set then).
DWORD attributesOf(const char *path) {
    wchar_t *wide = fileWideName(path);
    if (!wide) {
        errno = ENOENT;
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD a = GetFileAttributesW(wide);
    if (a == INVALID_FILE_ATTRIBUTES) setErrnoFromWin32(GetLastError());
    free(wide);
    return a;
}
#endif

// Removes the file `path`; its errors are not reported (a temporary that cannot be removed
// is all that could be left).
void removeFile(const char *path) {
#ifdef _WIN32
    wchar_t *wide = fileWideName(path);
    if (wide) DeleteFileW(wide);
    free(wide);
#else
    remove(path);
#endif
}

// ---- the real operations --------------------------------------------------------------------

int systemOpenRead(const char *path) {
#ifdef _WIN32
    wchar_t *wide = fileWideName(path);
    if (!wide) {
        errno = ENOENT;
        return -1;
    }
    int fd = _wopen(wide, _O_RDONLY | _O_BINARY);
    free(wide);
    return fd;
#else
    int fd;
    do fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
#endif
}

long systemRead(int fd, void *buffer, size_t size) {
    // Large blocks in pieces of at most 1 GiB, which every system's read takes at once.
    size_t n = size > 0x40000000u ? 0x40000000u : size;
    for (;;) {
#ifdef _WIN32
        long got = _read(fd, buffer, (unsigned)n);
#else
        long got = (long)read(fd, buffer, n);
#endif
        if (got >= 0 || errno != EINTR) return got;
    }
}

int systemCloseRead(int fd) {
#ifdef _WIN32
    return _close(fd);
#else
    return close(fd);
#endif
}

FILE *systemCreate(const char *path) {
#ifdef _WIN32
    wchar_t *wide = fileWideName(path);
    if (!wide) {
        errno = ENOENT;
        return nullptr;
    }
    FILE *f = _wfopen(wide, L"wb");
    free(wide);
    return f;
#else
    return fopen(path, "wb");
#endif
}

size_t systemWrite(const void *data, size_t size, FILE *file) { return fwrite(data, 1, size, file); }

int systemFlush(FILE *file) { return fflush(file); }

int systemSync(FILE *file) {
#ifdef _WIN32
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(file));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (FlushFileBuffers(h)) return 0;
    setErrnoFromWin32(GetLastError());
    return -1;
#else
    int r;
    do r = fsync(fileno(file));
    while (r != 0 && errno == EINTR);
    return r;
#endif
}

int systemClose(FILE *file) { return fclose(file); }

int systemRename(const char *from, const char *to) {
#ifdef _WIN32
    // Windows' rename fails when the target exists; MoveFileExW replaces it in one step, and
    // written through, the move is on the disk when it returns (which stands for the folder
    // sync of other systems).
    wchar_t *wideFrom = fileWideName(from), *wideTo = fileWideName(to);
    int r = -1;
    if (!wideFrom || !wideTo) {
        errno = ENOENT;
    } else if (MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        r = 0;
    } else {
        setErrnoFromWin32(GetLastError());
    }
    free(wideFrom);
    free(wideTo);
    return r;
#else
    return rename(from, to);
#endif
}

long processId() {
#ifdef _WIN32
    return (long)_getpid();
#else
    return (long)getpid();
#endif
}

// The folder part of `path` ("." for a bare name) and where its file name starts.
void splitPath(const char *path, char *folder, size_t size, const char **name) {
    const char *slash = strrchr(path, '/');
#ifdef _WIN32
    const char *back = strrchr(path, '\\');
    if (back && (!slash || back > slash)) slash = back;
#endif
    *name = slash ? slash + 1 : path;
    if (!slash) {
        snprintf(folder, size, ".");
    } else if (slash == path) {
        snprintf(folder, size, "/");
    } else {
        snprintf(folder, size, "%.*s", (int)(slash - path), path);
    }
}

// The length of `name` cut to at most `limit` bytes without splitting a UTF-8 character: the
// cut never lands before a continuation byte.
size_t utf8Cut(const char *name, size_t limit) {
    size_t n = strlen(name);
    if (n <= limit) return n;
    size_t cut = limit;
    while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80) --cut;
    return cut;
}

constexpr size_t kTemporaryNameBytes = 200;

// Forces the folder entry of `path` to the disk after a rename, so the new name survives a
// crash.  The file is already whole under its name by then, so a failure here is not a failed
// save.
void syncFolderOf(const char *path) {
#ifndef _WIN32
    char folder[4096];
    const char *name;
    splitPath(path, folder, sizeof folder, &name);
    int fd = open(folder, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
#else
    (void)path;
#endif
}

// Removes the temporaries of `path` left by processes that are no longer running: names of the
// form ".<cut name>.<pid>.tmp" in the target's folder whose process does not exist.  A
// temporary of a live process (or one whose state cannot be told) is never touched.
// The process id in a folder entry `e` when it is a temporary of the target file `name` (cut to
// `cut` bytes) left by another process, else 0.
long temporaryProcess(const char *e, const char *name, size_t cut) {
    if (e[0] != '.' || strncmp(e + 1, name, cut) != 0 || e[1 + cut] != '.') return 0;
    const char *digits = e + 2 + cut;
    char *end = nullptr;
    errno = 0;
    long pid = strtol(digits, &end, 10);
    if (end == digits || errno != 0 || strcmp(end, ".tmp") != 0 || pid <= 0) return 0;
    if (pid == processId()) return 0;
    return pid;
}

// Whether the process `pid` is certainly gone.  On Windows a process counts as running while
// OpenProcess on its id succeeds; a refusal for want of rights means it exists.
bool processGone(long pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid);
    if (h) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_INVALID_PARAMETER;
#else
    return kill((pid_t)pid, 0) != 0 && errno == ESRCH;
#endif
}

void removeStaleTemporaries(const char *path) {
    char folder[4096];
    const char *name;
    splitPath(path, folder, sizeof folder, &name);
    size_t cut = utf8Cut(name, kTemporaryNameBytes);
#ifdef _WIN32
    char pattern[4096 + 8];
    size_t f = strlen(folder);
    bool ends = f > 0 && (folder[f - 1] == '/' || folder[f - 1] == '\\');
    if (snprintf(pattern, sizeof pattern, "%s%s*", folder, ends ? "" : "\\") >= (int)sizeof pattern)
        return;
    wchar_t *widePattern = fileWideName(pattern);
    if (!widePattern) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePattern, &found);
    free(widePattern);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        char e[MAX_PATH * 4];
        if (!narrowName(found.cFileName, e, sizeof e)) continue;
        long pid = temporaryProcess(e, name, cut);
        if (pid == 0 || !processGone(pid)) continue;
        char stale[4096 + MAX_PATH * 4];
        if (snprintf(stale, sizeof stale, "%s%s%s", folder, ends ? "" : "\\", e) < (int)sizeof stale)
            removeFile(stale);
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    DIR *dir = opendir(folder);
    if (!dir) return;
    while (struct dirent *entry = readdir(dir)) {
        const char *e = entry->d_name;
        long pid = temporaryProcess(e, name, cut);
        if (pid == 0 || !processGone(pid)) continue;
        char stale[4096 + 256];
        if (snprintf(stale, sizeof stale, "%s/%s", folder, e) < (int)sizeof stale) remove(stale);
    }
    closedir(dir);
#endif
}

}  // namespace

extern "C" {

#ifdef _WIN32
wchar_t *fileWideName(const char *path) {
    UINT page = CP_UTF8;
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) {
        page = CP_ACP;
        n = MultiByteToWideChar(page, 0, path, -1, nullptr, 0);
    }
    if (n <= 0) return nullptr;
    wchar_t *wide = (wchar_t *)malloc(sizeof(wchar_t) * (size_t)n);
    if (wide && MultiByteToWideChar(page, 0, path, -1, wide, n) != n) {
        free(wide);
        wide = nullptr;
    }
    return wide;
}
#endif

const FileOperations kSystemFileOperations = {systemOpenRead, systemRead,  systemCloseRead,
                                              systemCreate,   systemWrite, systemFlush,
                                              systemSync,     systemClose, systemRename};
FileOperations gFileOperations = kSystemFileOperations;

int fileWrite(FILE *file, const void *data, size_t size) {
    return size == 0 || gFileOperations.write(data, size, file) == size;
}

int fileOpenRegular(const char *path, size_t *size) {
    // The name is looked at before it is opened (opening a device can have effects of its own),
    // and the opened file again, since the name may have been replaced in between; opening
    // without blocking makes even that second look safe on a FIFO.
#ifdef _WIN32
    DWORD a = attributesOf(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return -1;
    int fd = gFileOperations.openRead(path);
    if (fd < 0) return -1;
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    LARGE_INTEGER bytes;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &bytes) ||
        (unsigned long long)bytes.QuadPart > (size_t)-1) {
        gFileOperations.closeRead(fd);
        return -1;
    }
    *size = (size_t)bytes.QuadPart;
    return fd;
#else
    struct stat named;
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return -1;
    int fd = gFileOperations.openRead(path);
    if (fd < 0) return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        gFileOperations.closeRead(fd);
        return -1;
    }
    *size = (size_t)opened.st_size;
    return fd;
#endif
}

long fileReadFully(int fd, void *buffer, size_t n) {
    size_t got = 0;
    while (got < n) {
        long r = gFileOperations.read(fd, (unsigned char *)buffer + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    return (long)got;
}

int fileReadToEnd(int fd, size_t expected, unsigned char **data, size_t *size) {
    size_t cap = expected + 1, len = 0;
    unsigned char *buf = (unsigned char *)malloc(cap);
    if (!buf) return -2;
    for (;;) {
        if (len + 1 >= cap) {
            unsigned char *grown = (unsigned char *)realloc(buf, cap * 2);
            if (!grown) {
                free(buf);
                return -2;
            }
            buf = grown;
            cap *= 2;
        }
        long got = gFileOperations.read(fd, buf + len, cap - 1 - len);
        if (got < 0) {
            free(buf);
            return -1;
        }
        if (got == 0) break;
        len += (size_t)got;
    }
    *data = buf;
    *size = len;
    return 0;
}

void fileCloseRead(int fd) { gFileOperations.closeRead(fd); }

int readWholeFile(const char *path, unsigned char **data, size_t *size) {
    *data = nullptr;
    *size = 0;
    size_t expected = 0;
    int fd = fileOpenRegular(path, &expected);
    if (fd < 0) return -1;
    // A file that grows while it is read is read to its end.
    int r = fileReadToEnd(fd, expected, data, size);
    fileCloseRead(fd);
    return r == 0 ? 0 : -2;
}

int replacementName(const char *path, char *out, size_t size) {
    char folder[4096];
    const char *name;
    splitPath(path, folder, sizeof folder, &name);
    size_t cut = utf8Cut(name, kTemporaryNameBytes);
    int n;
    if (name == path)
        n = snprintf(out, size, ".%.*s.%ld.tmp", (int)cut, name, processId());
    else
        n = snprintf(out, size, "%.*s.%.*s.%ld.tmp", (int)(name - path), path, (int)cut, name,
                     processId());
    return n >= 0 && (size_t)n < size ? 0 : -1;
}

int replacementOpen(ReplacementFile *r, const char *path) {
    memset(r, 0, sizeof *r);
    size_t n = strlen(path);
    if (n == 0 || n >= sizeof r->path) return -1;
    memcpy(r->path, path, n + 1);
    if (replacementName(path, r->temporary, sizeof r->temporary) != 0) {
        r->temporary[0] = '\0';
        return -1;
    }
    // A target that exists but may not be written is refused, as writing it in place would be.
#ifdef _WIN32
    DWORD attributes = attributesOf(path);
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
#else
    struct stat target;
    bool exists = stat(path, &target) == 0;
    if (exists && access(path, W_OK) != 0) {
#endif
        r->temporary[0] = '\0';
        errno = EACCES;
        return -1;
    }
    removeStaleTemporaries(path);
    r->file = gFileOperations.create(r->temporary);
    if (!r->file) {
        int saved = errno;
        removeFile(r->temporary);
        r->temporary[0] = '\0';
        errno = saved;
        return -1;
    }
#ifndef _WIN32
    // The saved file keeps the permission bits of the file it replaces.
    if (exists && S_ISREG(target.st_mode)) fchmod(fileno(r->file), target.st_mode & 07777);
#endif
    return 0;
}

int replacementCommit(ReplacementFile *r) {
    if (!r->file) return -1;
    // The bytes reach the disk before the name points at them, so a crash leaves either the
    // previous file or the whole new one.
    bool ok = gFileOperations.flush(r->file) == 0 && !ferror(r->file) &&
              gFileOperations.sync(r->file) == 0;
    ok = gFileOperations.close(r->file) == 0 && ok;
    r->file = nullptr;
    if (ok && gFileOperations.rename(r->temporary, r->path) == 0) {
        syncFolderOf(r->path);
        r->temporary[0] = '\0';
        return 0;
    }
    int saved = errno;
    removeFile(r->temporary);
    r->temporary[0] = '\0';
    errno = saved;
    return -1;
}

void replacementAbort(ReplacementFile *r) {
    if (r->file) gFileOperations.close(r->file);
    r->file = nullptr;
    if (r->temporary[0]) removeFile(r->temporary);
    r->temporary[0] = '\0';
}

}  // extern "C"
