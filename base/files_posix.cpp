// The file table on POSIX systems: each operation one call of the system (or a few, where the
// system needs them), retried on EINTR, names taken as they are.
#include "files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "files_system.h"

namespace {

int kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FILE_REGULAR;
    if (S_ISDIR(mode)) return FILE_FOLDER;
    if (S_ISLNK(mode)) return FILE_LINK;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FILE_DEVICE;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_PIPE;
    return FILE_OTHER;
}

void fill(const struct stat &st, FileStatus *out) {
    out->kind = kindOf(st.st_mode);
    out->permissions = (unsigned)(st.st_mode & 07777);
    out->modified = (long long)st.st_mtim.tv_sec * 1000000000LL + (long long)st.st_mtim.tv_nsec;
    out->size = st.st_size > 0 ? (unsigned long long)st.st_size : 0;
}

// What `path` (relative to the folder `at`, or the descriptor `at` itself for an empty name)
// is, with the times the file system holds.  A library that fakes the clock for a process
// (faketime) also rewrites the times the C library's stat returns, which would make every file
// as old as every other; the system call itself gives the file system's own.
int statusAt(int at, const char *path, int flags, FileStatus *out) {
#if defined(__linux__) && defined(SYS_statx)
    struct statx x;
    if (syscall(SYS_statx, at, path, flags, STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_SIZE, &x) == 0) {
        out->kind = kindOf((mode_t)x.stx_mode);
        out->permissions = (unsigned)(x.stx_mode & 07777);
        out->modified = (long long)x.stx_mtime.tv_sec * 1000000000LL + (long long)x.stx_mtime.tv_nsec;
        out->size = (unsigned long long)x.stx_size;
        return 0;
    }
    if (errno != ENOSYS && errno != EPERM) return -1;  // a kernel or a sandbox without statx
#endif
    struct stat st;
    if ((path[0] ? fstatat(at, path, &st, flags) : fstat(at, &st)) != 0) return -1;
    fill(st, out);
    return 0;
}

int openRetrying(const char *path, int flags, mode_t mode = 0) {
    int fd;
    do fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A stream over a descriptor just opened for writing; the descriptor is closed when none can
// be made.
FILE *streamOf(int fd) {
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

int systemOpenRead(const char *path) { return openRetrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }

int systemOpenInput(const char *path) { return openRetrying(path, O_RDONLY | O_NOCTTY | O_CLOEXEC); }

long systemRead(int fd, void *buffer, size_t size) {
    // Large blocks in pieces of at most 1 GiB, which every system's read takes at once.
    size_t n = size > 0x40000000u ? 0x40000000u : size;
    for (;;) {
        long got = (long)read(fd, buffer, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

int systemCloseRead(int fd) { return close(fd); }

int systemStatus(const char *path, int followLinks, FileStatus *out) {
    if (statusAt(AT_FDCWD, path, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, out) == 0) return 0;
    if (errno != ENOENT && errno != ENOTDIR) return -1;
    *out = FileStatus{};
    out->kind = FILE_MISSING;
    return 0;
}

#ifndef AT_EMPTY_PATH
#define AT_EMPTY_PATH 0
#endif

int systemOpenedStatus(int fd, FileStatus *out) { return statusAt(fd, "", AT_EMPTY_PATH, out); }

long systemReadLink(const char *path, char *out, size_t size) {
    if (size == 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    ssize_t n = readlink(path, out, size - 1);
    if (n < 0) return -1;
    if ((size_t)n == size - 1) {  // it may have been cut
        errno = ENAMETOOLONG;
        return -1;
    }
    out[n] = '\0';
    return (long)n;
}

int systemMayWrite(const char *path) { return access(path, W_OK); }

int systemRandom(void *buffer, size_t size) {
    unsigned char *p = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        ssize_t got = getrandom(p, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += got;
        size -= (size_t)got;
    }
    return 0;
}

FILE *systemCreate(const char *path, unsigned permissions) {
    int fd = openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          (mode_t)permissions);
    FILE *f = streamOf(fd);
    if (!f && fd >= 0) {
        int saved = errno;
        unlink(path);  // made by this call, exclusively: nobody else's
        errno = saved;
    }
    return f;
}

FILE *systemOpenInPlace(const char *path, int createOrEmpty) {
    int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (createOrEmpty ? O_CREAT | O_TRUNC : 0);
    int fd = openRetrying(path, flags, 0666);
    if (fd < 0) return nullptr;
    int now = fcntl(fd, F_GETFL);
    if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    return streamOf(fd);
}

int systemSetPermissions(FILE *file, unsigned permissions) { return fchmod(fileno(file), (mode_t)permissions); }

size_t systemWrite(const void *data, size_t size, FILE *file) { return fwrite(data, 1, size, file); }

int systemFlush(FILE *file) { return fflush(file); }

int systemFailed(FILE *file) { return ferror(file); }

int systemSync(FILE *file) {
    int r;
    do r = fsync(fileno(file));
    while (r != 0 && errno == EINTR);
    return r;
}

// The bytes the C library has passed on; what it still buffers follows with the sync.
int systemStartSync(FILE *file) {
#ifdef __linux__
    return sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    return 0;
#endif
}

int systemClose(FILE *file) { return fclose(file); }

int systemRename(const char *from, const char *to) { return rename(from, to); }

int systemSyncFolder(const char *folder) {
    int fd = openRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r;
    do r = fsync(fd);
    while (r != 0 && errno == EINTR);
    int saved = errno;
    close(fd);
    errno = saved;
    return r;
}

int systemListFolder(const char *folder, int (*each)(const char *name, void *context), void *context) {
    DIR *dir = opendir(folder);
    if (!dir) return -1;
    while (struct dirent *entry = readdir(dir))
        if (each(entry->d_name, context) != 0) break;
    closedir(dir);
    return 0;
}

int systemRemove(const char *path) { return unlink(path); }

int systemProcessExists(long pid) {
    if (pid <= 0) return -1;
    if (kill((pid_t)pid, 0) == 0) return 1;
    if (errno == ESRCH) return 0;
    return errno == EPERM ? 1 : -1;  // EPERM: it runs, as another user's
}

}  // namespace

long systemProcessId() { return (long)getpid(); }

extern "C" {

const FileOperations kSystemFileOperations = {
    systemOpenRead,     systemOpenInput,      systemRead,      systemCloseRead,
    systemStatus,       systemOpenedStatus,   systemReadLink,  systemMayWrite,
    systemRandom,       systemCreate,         systemOpenInPlace, systemSetPermissions,
    systemWrite,        systemFlush,          systemFailed,    systemSync,
    systemClose,        systemRename,         systemSyncFolder, systemListFolder,
    systemRemove,       systemProcessExists,  systemStartSync};
FileOperations gFileOperations = kSystemFileOperations;

}  // extern "C"
