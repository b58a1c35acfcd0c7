// The file table on Windows: the wide-character calls, with every name converted from UTF-8 by
// `fileWideName` only and every Win32 error given as the errno value the callers report.
// Links are followed by asking the system for the final name of the file a link leads to; a
// link whose file does not exist cannot be followed that way, and its save fails.
#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "files_system.h"

// The system's random source, exported by advapi32 under this name (RtlGenRandom).
extern "C" __declspec(dllimport) BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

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
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
        errno = EINVAL;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    case ERROR_CANT_RESOLVE_FILENAME:
        errno = ELOOP;
        break;
    default:
        errno = EIO;
        break;
    }
}

bool isMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

// A wide name back in UTF-8 into `out` (`size` bytes); false when it does not fit.
bool narrowName(const wchar_t *wide, char *out, size_t size) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, (int)size, nullptr, nullptr);
    return n > 0;
}

// A UTF-8 name as a malloc'd wide name; ENOENT when it cannot be converted.
wchar_t *wideOrFail(const char *path) {
    wchar_t *wide = fileWideName(path);
    if (!wide) errno = ENOENT;
    return wide;
}

long long nanosecondsOf(FILETIME t) {
    // 100-nanosecond steps since 1601 to nanoseconds since 1970.
    unsigned long long ticks = ((unsigned long long)t.dwHighDateTime << 32) | t.dwLowDateTime;
    return ((long long)ticks - 116444736000000000LL) * 100;
}

void fillFromAttributes(DWORD attributes, FILETIME written, unsigned long long size, FileStatus *out) {
    out->kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_FOLDER
                : (attributes & FILE_ATTRIBUTE_DEVICE) ? FILE_DEVICE
                                                       : FILE_REGULAR;
    out->permissions = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    out->modified = nanosecondsOf(written);
    out->size = out->kind == FILE_REGULAR ? size : 0;
}

// What an open handle is: its type, and for a file on a disk its attributes, time and size.
int fillFromHandle(HANDLE h, FileStatus *out) {
    *out = FileStatus{};
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_CHAR) {
        out->kind = FILE_DEVICE;
        return 0;
    }
    if (type == FILE_TYPE_PIPE) {
        out->kind = FILE_PIPE;
        return 0;
    }
    if (type != FILE_TYPE_DISK) {
        out->kind = FILE_OTHER;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        setErrnoFromWin32(GetLastError());
        return -1;
    }
    fillFromAttributes(info.dwFileAttributes, info.ftLastWriteTime,
                       ((unsigned long long)info.nFileSizeHigh << 32) | info.nFileSizeLow, out);
    return 0;
}

// Whether `wide`, a reparse point, is a symbolic link or a junction (other reparse points, such
// as files kept in a cloud, are files like any other).
bool isLink(const wchar_t *wide) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// Opens `wide` for asking about it only (no reading or writing), following links.
HANDLE openForQuestions(const wchar_t *wide) {
    return CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A stream over a handle just opened for writing; the handle is closed when none can be made.
FILE *streamOf(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) {
        setErrnoFromWin32(GetLastError());
        return nullptr;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return nullptr;
    }
    FILE *f = _fdopen(fd, "wb");
    if (!f) {
        int saved = errno;
        _close(fd);
        errno = saved;
    }
    return f;
}

int systemOpenRead(const char *path) {
    wchar_t *wide = wideOrFail(path);
    if (!wide) return -1;
    int fd = _wopen(wide, _O_RDONLY | _O_BINARY);
    free(wide);
    return fd;
}

long systemRead(int fd, void *buffer, size_t size) {
    // Large blocks in pieces of at most 1 GiB, which every system's read takes at once.
    size_t n = size > 0x40000000u ? 0x40000000u : size;
    for (;;) {
        long got = _read(fd, buffer, (unsigned)n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

int systemCloseRead(int fd) { return _close(fd); }

int systemStatus(const char *path, int followLinks, FileStatus *out) {
    *out = FileStatus{};
    wchar_t *wide = wideOrFail(path);
    if (!wide) return -1;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        DWORD code = GetLastError();
        if (isMissing(code)) {
            free(wide);
            out->kind = FILE_MISSING;
            return 0;
        }
        // A device (NUL, CON) has no attributes of a file; the opened name tells what it is.
        HANDLE h = openForQuestions(wide);
        free(wide);
        if (h == INVALID_HANDLE_VALUE) {
            setErrnoFromWin32(code);
            return -1;
        }
        int r = fillFromHandle(h, out);
        CloseHandle(h);
        return r;
    }
    int r = 0;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(wide)) {
        if (!followLinks) {
            out->kind = FILE_LINK;
        } else {
            HANDLE h = openForQuestions(wide);
            if (h == INVALID_HANDLE_VALUE) {
                DWORD code = GetLastError();
                if (isMissing(code)) {
                    out->kind = FILE_MISSING;
                } else {
                    setErrnoFromWin32(code);
                    r = -1;
                }
            } else {
                r = fillFromHandle(h, out);
                CloseHandle(h);
            }
        }
    } else {
        fillFromAttributes(data.dwFileAttributes, data.ftLastWriteTime,
                           ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow, out);
    }
    free(wide);
    return r;
}

int systemOpenedStatus(int fd, FileStatus *out) {
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return fillFromHandle(h, out);
}

long systemReadLink(const char *path, char *out, size_t size) {
    wchar_t *wide = wideOrFail(path);
    if (!wide) return -1;
    HANDLE h = openForQuestions(wide);
    free(wide);
    if (h == INVALID_HANDLE_VALUE) {
        setErrnoFromWin32(GetLastError());
        return -1;
    }
    wchar_t final[32768];
    DWORD n = GetFinalPathNameByHandleW(h, final, sizeof final / sizeof final[0], FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    DWORD code = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= sizeof final / sizeof final[0]) {
        setErrnoFromWin32(n == 0 ? code : ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    // "\\?\C:\..." and "\\?\UNC\server\..." as the other calls take them.
    const wchar_t *name = final;
    if (wcsncmp(name, L"\\\\?\\UNC\\", 8) == 0) {
        name += 6;
        final[6] = L'\\';
    } else if (wcsncmp(name, L"\\\\?\\", 4) == 0) {
        name += 4;
    }
    if (!narrowName(name, out, size)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return (long)strlen(out);
}

int systemMayWrite(const char *path) {
    wchar_t *wide = wideOrFail(path);
    if (!wide) return -1;
    DWORD a = GetFileAttributesW(wide);
    DWORD code = GetLastError();
    free(wide);
    if (a == INVALID_FILE_ATTRIBUTES) {
        setErrnoFromWin32(code);
        return -1;
    }
    if (a & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int systemRandom(void *buffer, size_t size) {
    if (SystemFunction036(buffer, (ULONG)size)) return 0;
    errno = EIO;
    return -1;
}

FILE *systemCreate(const char *path, unsigned) {
    wchar_t *wide = wideOrFail(path);
    if (!wide) return nullptr;
    // CREATE_NEW fails on any name that exists, a link's included.
    HANDLE h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    FILE *f = streamOf(h);
    if (!f && h != INVALID_HANDLE_VALUE) {
        int saved = errno;
        DeleteFileW(wide);  // made by this call, exclusively: nobody else's
        errno = saved;
    }
    free(wide);
    return f;
}

FILE *systemOpenInPlace(const char *path, int createOrEmpty) {
    wchar_t *wide = wideOrFail(path);
    if (!wide) return nullptr;
    FILE *f;
    if (createOrEmpty) {
        f = _wfopen(wide, L"wb");
    } else {
        f = streamOf(CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    free(wide);
    return f;
}

// Windows has no permission bits beyond the read-only attribute, which a target that is
// replaced does not have.
int systemSetPermissions(FILE *, unsigned) { return 0; }

size_t systemWrite(const void *data, size_t size, FILE *file) { return fwrite(data, 1, size, file); }

int systemFlush(FILE *file) { return fflush(file); }

int systemFailed(FILE *file) { return ferror(file); }

int systemSync(FILE *file) {
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(file));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A device or a pipe has no disk to sync to, as POSIX systems say with EINVAL.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        errno = EINVAL;
        return -1;
    }
    if (FlushFileBuffers(h)) return 0;
    setErrnoFromWin32(GetLastError());
    return -1;
}

int systemClose(FILE *file) { return fclose(file); }

int systemRename(const char *from, const char *to) {
    // Windows' rename fails when the target exists; MoveFileExW replaces it in one step, and
    // written through, the move is on the disk when it returns.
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
}

// The written-through move stands for the folder's sync.
int systemSyncFolder(const char *) { return 0; }

// Windows has no call that starts writing a file's bytes without waiting for them.
int systemStartSync(FILE *) { return 0; }

int systemListFolder(const char *folder, int (*each)(const char *name, void *context), void *context) {
    char pattern[4096 + 8];
    size_t f = strlen(folder);
    bool ends = f > 0 && (folder[f - 1] == '/' || folder[f - 1] == '\\');
    if (snprintf(pattern, sizeof pattern, "%s%s*", folder, ends ? "" : "\\") >= (int)sizeof pattern) {
        errno = ENAMETOOLONG;
        return -1;
    }
    wchar_t *widePattern = wideOrFail(pattern);
    if (!widePattern) return -1;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePattern, &found);
    free(widePattern);
    if (search == INVALID_HANDLE_VALUE) {
        setErrnoFromWin32(GetLastError());
        return -1;
    }
    do {
        char e[MAX_PATH * 4];
        if (narrowName(found.cFileName, e, sizeof e) && each(e, context) != 0) break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

int systemRemove(const char *path) {
    wchar_t *wide = wideOrFail(path);
    if (!wide) return -1;
    int r = 0;
    if (!DeleteFileW(wide)) {
        setErrnoFromWin32(GetLastError());
        r = -1;
    }
    free(wide);
    return r;
}

// A process counts as running while OpenProcess on its id succeeds; a refusal for want of
// rights means it exists.
int systemProcessExists(long pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid);
    if (h) {
        CloseHandle(h);
        return 1;
    }
    DWORD code = GetLastError();
    if (code == ERROR_INVALID_PARAMETER) return 0;
    return code == ERROR_ACCESS_DENIED ? 1 : -1;
}

}  // namespace

long systemProcessId() { return (long)_getpid(); }

extern "C" {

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

// A FIFO on Windows is a named pipe, whose reader is its server: opening it waits for nothing,
// so reading input opens as the plug-ins' readers do.
const FileOperations kSystemFileOperations = {
    systemOpenRead,     systemOpenRead,       systemRead,      systemCloseRead,
    systemStatus,       systemOpenedStatus,   systemReadLink,  systemMayWrite,
    systemRandom,       systemCreate,         systemOpenInPlace, systemSetPermissions,
    systemWrite,        systemFlush,          systemFailed,    systemSync,
    systemClose,        systemRename,         systemSyncFolder, systemListFolder,
    systemRemove,       systemProcessExists,  systemStartSync};
FileOperations gFileOperations = kSystemFileOperations;

}  // extern "C"
