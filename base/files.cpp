// The file layer above the table: whole-file reading of regular files, what a target name is to
// a writer, the log's stream, and replacement files.  Every call of the system goes through
// `gFileOperations`; the table's implementations are files_posix.cpp and files_win32.cpp.
#include "files.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "files_system.h"

namespace {

// ---- names ----------------------------------------------------------------------------------

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool isAbsolute(const char *path) {
#ifdef _WIN32
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        return true;
#endif
    return isSeparator(path[0]);
}

// The length of the folder part of `path`, up to and including its last separator (0 for a
// bare name); the file name starts there.
size_t folderLength(const char *path) {
    size_t n = strlen(path);
    while (n > 0 && !isSeparator(path[n - 1])) --n;
    return n;
}

// The folder of `path` as the folder calls take it: its folder part, or "." for a bare name.
bool folderOf(const char *path, char *out, size_t size) {
    size_t n = folderLength(path);
    if (n == 0) {
        if (size < 2) return false;
        out[0] = '.';
        out[1] = '\0';
        return true;
    }
    if (n >= size) return false;
    memcpy(out, path, n);
    out[n] = '\0';
    return true;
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
constexpr int kMostLinkHops = 40;           // as many as the system itself follows
constexpr int kMostNameAttempts = 64;       // fresh random names tried before giving up
constexpr long long kStaleNanoseconds = 600LL * 1000000000LL;  // 10 minutes

// ---- what a target is -----------------------------------------------------------------------

bool copyName(char *out, size_t size, const char *name) {
    size_t n = strlen(name);
    if (n >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(out, name, n + 1);
    return true;
}

// Follows the link `path` (in `out->path`) hop by hop to the name it leads to; `st` becomes
// what that name is.  Each hop's text is taken relative to the folder of the link that holds
// it, so the walk names the file the system itself would reach.
int followLinks(FileTarget *out, FileStatus *st) {
    for (int hops = 0; st->kind == FILE_LINK; ++hops) {
        if (hops == kMostLinkHops) {
            errno = ELOOP;
            return -1;
        }
        char text[4096];
        long n = gFileOperations.readLink(out->path, text, sizeof text);
        if (n < 0) return -1;
        if (n == 0) {
            errno = ENOENT;
            return -1;
        }
        if (isAbsolute(text)) {
            if (!copyName(out->path, sizeof out->path, text)) return -1;
        } else {
            size_t folder = folderLength(out->path);
            if (folder + (size_t)n >= sizeof out->path) {
                errno = ENAMETOOLONG;
                return -1;
            }
            memcpy(out->path + folder, text, (size_t)n + 1);
        }
        if (gFileOperations.status(out->path, 0, st) != 0) return -1;
    }
    return 0;
}

// ---- stale temporaries ----------------------------------------------------------------------

// The process id in the folder entry `e` when it is a temporary of the file `name` (cut to
// `cut` bytes), in either form writers have used: ".NAME.PID.RANDOM.tmp" and the older
// ".NAME.PID.tmp"; else 0.
long temporaryProcess(const char *e, const char *name, size_t cut) {
    if (e[0] != '.' || strncmp(e + 1, name, cut) != 0 || e[1 + cut] != '.') return 0;
    const char *p = e + 2 + cut;
    long pid = 0;
    const char *digits = p;
    while (*p >= '0' && *p <= '9') {
        int digit = *p++ - '0';
        if (pid > (2147483647L - digit) / 10) return 0;  // beyond any process id
        pid = pid * 10 + digit;
    }
    if (p == digits || pid <= 0) return 0;
    if (strcmp(p, ".tmp") == 0) return pid;
    if (*p++ != '.') return 0;
    for (int k = 0; k < 16; ++k, ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return 0;
    return strcmp(p, ".tmp") == 0 ? pid : 0;
}

struct StaleScan {
    const char *file;       // the file replaced
    const char *name;       // its file name
    size_t cut;             // the bytes of the name a temporary carries
    FILE *probe;            // the temporary just made, whose time is "now" by the file system
    bool probed;            // `now` has been read
    bool probeFailed;
    long long now;
    char candidate[4096 + 256];
};

int removeIfStale(const char *entry, void *context) {
    StaleScan &s = *static_cast<StaleScan *>(context);
    long pid = temporaryProcess(entry, s.name, s.cut);
    if (pid == 0 || pid == systemProcessId()) return 0;
    if (gFileOperations.processExists(pid) != 0) return 0;  // running, or cannot be told
    if (!s.probed) {
        s.probed = true;
        FileStatus probe;
        s.probeFailed = gFileOperations.openedStatus(fileno(s.probe), &probe) != 0;
        s.now = probe.modified;
    }
    if (s.probeFailed) return 1;
    size_t folder = folderLength(s.file);
    size_t n = strlen(entry);
    if (folder + n >= sizeof s.candidate) return 0;
    memcpy(s.candidate, s.file, folder);
    memcpy(s.candidate + folder, entry, n + 1);
    FileStatus st;
    if (gFileOperations.status(s.candidate, 0, &st) != 0 || st.kind != FILE_REGULAR) return 0;
    if (st.modified > s.now - kStaleNanoseconds) return 0;
    gFileOperations.remove(s.candidate);
    return 0;
}

// Removes the temporaries of `file` that are stale (see replacementOpen); `probe` is the
// temporary just made beside it.  Nothing here can fail the save: what cannot be looked at or
// removed stays.
void removeStaleTemporaries(const char *file, FILE *probe) {
    char folder[4096];
    if (!folderOf(file, folder, sizeof folder)) return;
    StaleScan s = {};
    s.file = file;
    s.name = file + folderLength(file);
    s.cut = utf8Cut(s.name, kTemporaryNameBytes);
    s.probe = probe;
    gFileOperations.listFolder(folder, removeIfStale, &s);
}

}  // namespace

extern "C" {

int fileWrite(FILE *file, const void *data, size_t size) {
    return size == 0 || gFileOperations.write(data, size, file) == size;
}

int fileStartSync(FILE *file) { return gFileOperations.startSync(file); }

int fileOpenRegular(const char *path, size_t *size) {
    // The name is looked at before it is opened (opening a device can have effects of its own),
    // and the opened file again, since the name may have been replaced in between; opening
    // without blocking makes even that second look safe on a FIFO.
    FileStatus named;
    if (gFileOperations.status(path, 1, &named) != 0 || named.kind != FILE_REGULAR) return -1;
    int fd = gFileOperations.openRead(path);
    if (fd < 0) return -1;
    FileStatus opened;
    if (gFileOperations.openedStatus(fd, &opened) != 0 || opened.kind != FILE_REGULAR ||
        opened.size > (unsigned long long)SIZE_MAX) {
        gFileOperations.closeRead(fd);
        return -1;
    }
    *size = (size_t)opened.size;
    return fd;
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

int fileTarget(const char *path, FileTarget *out) {
    out->way = TARGET_REPLACE;
    out->exists = 0;
    out->permissions = 0;
    if (path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    if (!copyName(out->path, sizeof out->path, path)) return -1;
    FileStatus st;
    if (gFileOperations.status(path, 0, &st) != 0) return -1;
    if (st.kind == FILE_LINK) {
        // Where the system itself leads: a device or a pipe is written through the name given
        // (which also holds for the system's own links to descriptors), a folder refused, and
        // only a plain file or nothing at all needs the link's own hops.
        FileStatus led;
        if (gFileOperations.status(path, 1, &led) != 0) return -1;
        if (led.kind == FILE_FOLDER) {
            out->way = TARGET_FOLDER;
            return 0;
        }
        if (led.kind != FILE_REGULAR && led.kind != FILE_MISSING) {
            out->way = TARGET_IN_PLACE;
            return 0;
        }
        if (followLinks(out, &st) != 0) return -1;
    }
    switch (st.kind) {
    case FILE_MISSING:
        break;
    case FILE_REGULAR:
        out->exists = 1;
        out->permissions = st.permissions & 07777;
        break;
    case FILE_FOLDER:
        out->way = TARGET_FOLDER;
        break;
    default:
        out->way = TARGET_IN_PLACE;
        break;
    }
    return 0;
}

FILE *fileOpenStream(const char *path) {
    FileTarget t;
    if (fileTarget(path, &t) != 0) return nullptr;
    if (t.way == TARGET_FOLDER) {
        errno = EISDIR;
        return nullptr;
    }
    return gFileOperations.openInPlace(t.path, t.way == TARGET_REPLACE);
}

int replacementName(const char *path, unsigned long long random, char *out, size_t size) {
    size_t folder = folderLength(path);
    const char *name = path + folder;
    size_t cut = utf8Cut(name, kTemporaryNameBytes);
    int n = snprintf(out, size, "%.*s.%.*s.%ld.%08lx%08lx.tmp", (int)folder, path, (int)cut, name,
                     systemProcessId(), (unsigned long)(random >> 32), (unsigned long)(random & 0xFFFFFFFFu));
    return n >= 0 && (size_t)n < size ? 0 : -1;
}

int replacementOpen(ReplacementFile *r, const char *path) {
    r->file = nullptr;
    r->way = TARGET_REPLACE;
    r->path[0] = '\0';
    r->temporary[0] = '\0';
    FileTarget t;
    if (fileTarget(path, &t) != 0) return -1;
    r->way = t.way;
    memcpy(r->path, t.path, strlen(t.path) + 1);
    if (t.way == TARGET_IN_PLACE) {
        FILE *f = gFileOperations.openInPlace(t.path, 0);
        if (!f) return -1;
        // Opened without creating or emptying anything: a plain file that took the device's
        // name in between is left as it was.
        FileStatus opened;
        int bad = gFileOperations.openedStatus(fileno(f), &opened) != 0 ? errno : 0;
        if (!bad && (opened.kind == FILE_REGULAR || opened.kind == FILE_FOLDER)) bad = EAGAIN;
        if (bad) {
            gFileOperations.close(f);
            errno = bad;
            return -1;
        }
        r->file = f;
        return 0;
    }
    // A target that exists but may not be written is refused, as writing it in place would be.
    if ((t.exists || t.way == TARGET_FOLDER) && gFileOperations.mayWrite(t.path) != 0) {
        errno = EACCES;
        return -1;
    }
    // Until it has the target's permission bits the temporary is the user's own only.
    unsigned permissions = t.exists ? 0600 : 0666;
    for (int attempt = 1;; ++attempt) {
        unsigned long long random = 0;
        if (gFileOperations.random(&random, sizeof random) != 0) return -1;
        if (replacementName(t.path, random, r->temporary, sizeof r->temporary) != 0) {
            r->temporary[0] = '\0';
            errno = ENAMETOOLONG;
            return -1;
        }
        r->file = gFileOperations.create(r->temporary, permissions);
        if (r->file) break;
        int code = errno;
        r->temporary[0] = '\0';
        if (code != EEXIST || attempt == kMostNameAttempts) {
            errno = code;
            return -1;
        }
    }
    // The saved file keeps the permission bits of the file it replaces; where they cannot be
    // set it stays the user's own, which loses nothing.
    if (t.exists) gFileOperations.setPermissions(r->file, t.permissions);
    removeStaleTemporaries(t.path, r->file);
    return 0;
}

int replacementCommit(ReplacementFile *r) {
    if (!r->file) {
        errno = EBADF;
        return -1;
    }
    // The bytes reach the disk before the name points at them, so a crash leaves either the
    // previous file or the whole new one.
    int code = 0;
    if (gFileOperations.flush(r->file) != 0) {
        code = errno ? errno : EIO;
    } else if (gFileOperations.failed(r->file)) {
        code = EIO;
    } else if (gFileOperations.sync(r->file) != 0) {
        // A device or a pipe may have nothing to sync.
        bool nothing = r->way == TARGET_IN_PLACE && (errno == EINVAL || errno == ENOTSUP);
        if (!nothing) code = errno ? errno : EIO;
    }
    if (gFileOperations.close(r->file) != 0 && code == 0) code = errno ? errno : EIO;
    r->file = nullptr;
    if (r->way == TARGET_IN_PLACE) {
        errno = code;
        return code ? -1 : 0;
    }
    if (code == 0 && r->way == TARGET_FOLDER) code = EISDIR;
    if (code == 0 && gFileOperations.rename(r->temporary, r->path) != 0) code = errno ? errno : EIO;
    if (code == 0) {
        // The file is whole under its name now: a folder that cannot be synced is no failed
        // save.
        char folder[4096];
        if (folderOf(r->path, folder, sizeof folder)) gFileOperations.syncFolder(folder);
        r->temporary[0] = '\0';
        return 0;
    }
    gFileOperations.remove(r->temporary);
    r->temporary[0] = '\0';
    errno = code;
    return -1;
}

void replacementAbort(ReplacementFile *r) {
    int saved = errno;
    if (r->file) gFileOperations.close(r->file);
    r->file = nullptr;
    if (r->temporary[0]) gFileOperations.remove(r->temporary);
    r->temporary[0] = '\0';
    errno = saved;
}

int replaceWholeFile(const char *path, int count, const void *const *parts, const size_t *sizes) {
    ReplacementFile r;
    if (replacementOpen(&r, path) != 0) return -1;
    for (int i = 0; i < count; ++i) {
        if (!fileWrite(r.file, parts[i], sizes[i])) {
            replacementAbort(&r);
            return -1;
        }
    }
    return replacementCommit(&r);
}

}  // extern "C"
