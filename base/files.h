/*
 * The file layer of both plug-ins and both hosts: every file-system call they make goes through
 * one table of operations (`gFileOperations`), which tests replace to fail any call they choose;
 * on top of it, reading regular files whole, telling what a target name is, and writing a file
 * so that a failure never destroys the previous one.  The table's two implementations, POSIX
 * (files_posix.cpp) and Win32 (files_win32.cpp), are the only code that calls the system.
 * Plain functions, result codes, no exceptions.
 */
#ifndef QDL_BASE_FILES_H
#define QDL_BASE_FILES_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a name stands for. */
enum FileKind {
    FILE_MISSING = 0, /* nothing of that name */
    FILE_REGULAR,     /* a plain file */
    FILE_FOLDER,
    FILE_LINK,        /* a symbolic link (only when the link itself is asked about) */
    FILE_DEVICE,      /* a character or block device */
    FILE_PIPE,        /* a FIFO or a socket */
    FILE_OTHER
};

typedef struct FileStatus {
    int kind;                    /* a FileKind */
    unsigned permissions;        /* the permission bits (07777) */
    long long modified;          /* the last change of the contents, in nanoseconds since 1970,
                                    by the file system's own clock */
    unsigned long long size;     /* in bytes, for a regular file */
} FileStatus;

/*
 * The file operations.  Each returns as the C library's own call does and sets errno on a
 * failure; the names are UTF-8 on every system.
 */
typedef struct FileOperations {
    /* Opens `path` read-only without waiting for a FIFO's writer (the plug-ins' readers, which
     * read regular files only): a descriptor, or -1. */
    int (*openRead)(const char *path);
    /* Opens `path` read-only as `open` does, waiting on a FIFO until its writer opens it (the
     * hosts' own input files, which may be pipes): a descriptor, or -1. */
    int (*openInput)(const char *path);
    /* Reads up to `size` bytes; the count, 0 at the end, -1 on an error (never EINTR). */
    long (*read)(int fd, void *buffer, size_t size);
    int (*closeRead)(int fd);

    /* What `path` is, the link itself when `followLinks` is 0: 0 with `out` filled, kind
     * FILE_MISSING when no such name exists (ENOENT, ENOTDIR); -1 on any other error. */
    int (*status)(const char *path, int followLinks, FileStatus *out);
    /* What the open descriptor `fd` is: 0 with `out` filled, or -1. */
    int (*openedStatus)(int fd, FileStatus *out);
    /* The text of the link `path` into `out` (`size` bytes, zero-terminated): its length, or -1
     * (ENAMETOOLONG when it does not fit).  On Windows, the full name of the file the link
     * leads to, which must exist. */
    long (*readLink)(const char *path, char *out, size_t size);
    /* 0 when the user may write the existing `path`; -1 with errno EACCES (or another) if not. */
    int (*mayWrite)(const char *path);

    /* Fills `buffer` with `size` bytes from the system's random source: 0, or -1. */
    int (*random)(void *buffer, size_t size);
    /* Creates the new file `path` for writing, exclusively and never through a link (EEXIST
     * when anything has that name), with the permission bits `permissions` (less the umask). */
    FILE *(*create)(const char *path, unsigned permissions);
    /* Opens `path` for writing where it is (a device, a pipe, or the log): without waiting for
     * a FIFO's reader (ENXIO when there is none), then blocking as usual; `createOrEmpty` 1
     * also creates a missing file and empties a plain one. */
    FILE *(*openInPlace)(const char *path, int createOrEmpty);
    /* Sets the permission bits of the open file. */
    int (*setPermissions)(FILE *file, unsigned permissions);
    size_t (*write)(const void *data, size_t size, FILE *file);
    int (*flush)(FILE *file);
    /* Nonzero when a write or flush of `file` has failed (ferror). */
    int (*failed)(FILE *file);
    /* The file's bytes to the disk. */
    int (*sync)(FILE *file);
    int (*close)(FILE *file);
    /* Renames `from` over `to` in one step, replacing what `to` names. */
    int (*rename)(const char *from, const char *to);
    /* Forces the entries of the folder `folder` to the disk. */
    int (*syncFolder)(const char *folder);

    /* Calls `each` with the name of every entry of `folder` until it returns nonzero: 0, or -1
     * when the folder cannot be read. */
    int (*listFolder)(const char *folder, int (*each)(const char *name, void *context),
                      void *context);
    /* Removes the file (or link) `path`. */
    int (*remove)(const char *path);
    /* 1 when a process `pid` runs on this system, 0 when it certainly does not, -1 when that
     * cannot be told. */
    int (*processExists)(long pid);
    /* Starts writing to the disk what has been written to `file` so far, without waiting for
     * it, so that a sync after a long write has less left to do: a hint, which changes nothing
     * of what the file holds or when it is safe (only `sync` makes it so).  0, or -1 (a device
     * or a pipe, say); where the system has no such call it does nothing. */
    int (*startSync)(FILE *file);
} FileOperations;

#ifdef _WIN32
/* A UTF-8 name as the wide-character calls of Windows take it (a name that is not valid UTF-8
 * is taken in the system's code page, as the runtime's own calls would): a malloc'd string, or
 * NULL.  Every file operation converts its names here, and only here. */
wchar_t *fileWideName(const char *path);
#endif

/* The table in use, and the real operations to restore it from. */
extern FileOperations gFileOperations;
extern const FileOperations kSystemFileOperations;

/* Writes `size` bytes to `file` through the table; 1 when all of them went, else 0. */
int fileWrite(FILE *file, const void *data, size_t size);
/* The table's `startSync`, for writers of long files, every few megabytes. */
int fileStartSync(FILE *file);

/* Opens `path` for reading when it names a regular file: the descriptor and the file's size, or
 * -1 (missing, unreadable, or a folder, FIFO or device: checked before it is opened, and again
 * on the opened file, so a FIFO never blocks). */
int fileOpenRegular(const char *path, size_t *size);
/* Reads up to `n` bytes, fewer only at the end of the file; the count, or -1 on an error. */
long fileReadFully(int fd, void *buffer, size_t n);
/* Reads from `fd` to the end of the file into a malloc'd buffer with room for one more byte;
 * 0, -1 on a read error, -2 when memory runs out. */
int fileReadToEnd(int fd, size_t expected, unsigned char **data, size_t *size);
void fileCloseRead(int fd);

/* Reads a whole regular file into a malloc'd buffer (one byte more than the file, so text
 * readers can terminate it).  0 on success; -1 when it cannot be opened or is not a regular
 * file; -2 when it cannot be read or memory runs out. */
int readWholeFile(const char *path, unsigned char **data, size_t *size);

/*
 * What a target name is to a writer, decided in this one place for every writer:
 * - missing, or a plain file: replaced through a temporary beside it;
 * - a link (to a plain file, or dangling): followed hop by hop, each hop relative to the folder
 *   of the link that holds it, at most 40 hops (ELOOP beyond, so a loop is refused); the file it
 *   leads to is replaced through a temporary beside that file, and the link stays a link;
 * - a device or a pipe (also through links): written where it is;
 * - a folder, or a link to one: refused (EISDIR).
 */
enum TargetWay {
    TARGET_REPLACE = 0, /* a temporary beside `path`, renamed over it */
    TARGET_IN_PLACE,    /* opened and written where it is */
    TARGET_FOLDER       /* a folder: nothing may be written there */
};

typedef struct FileTarget {
    int way;             /* a TargetWay */
    int exists;          /* for TARGET_REPLACE: a plain file is there now */
    unsigned permissions; /* its permission bits then */
    char path[4096];     /* the name to write: the target, or the file its links lead to */
} FileTarget;

/* Tells what `path` is to a writer: 0 with `out` filled, or -1 with errno (ELOOP for a loop or
 * more than 40 hops, ENAMETOOLONG, or the error of a call that failed). */
int fileTarget(const char *path, FileTarget *out);

/* Opens the file the hosts write as they run (the log), each line flushed: a device or a pipe
 * where it is, a link's file through the link, a missing or plain file created or emptied;
 * NULL with errno EISDIR for a folder or a link to one, or the error of the call that failed. */
FILE *fileOpenStream(const char *path);

/*
 * Writing a file so that a failure never destroys the previous one.  For a target that is
 * replaced, the bytes go to a new temporary file beside the file replaced, created exclusively
 * (never through a link) and named "." + that file's name cut to at most 200 bytes at a UTF-8
 * character boundary + "." + the process id + "." + 16 hex digits from the system's random
 * source + ".tmp"; a name that exists already is passed over for another.  The commit flushes
 * and syncs the file, renames it over the target and syncs the folder; the saved file keeps the
 * permission bits of the file it replaces.  A failure at any step removes the temporary and
 * leaves the target as it was.  A device or a pipe is written where it is, with no temporary.
 */
typedef struct ReplacementFile {
    FILE *file;
    int way;              /* the target's TargetWay */
    char path[4096];      /* the file replaced: the target, or the file its links lead to */
    char temporary[4096 + 64];
} ReplacementFile;

/* The temporary's name for the file `path` with the random part `random` into `out` (`size`
 * bytes); 0, or -1 when it does not fit. */
int replacementName(const char *path, unsigned long long random, char *out, size_t size);

/* Prepares a save of `path` (see `fileTarget`): refuses (-1, errno EACCES) an existing target
 * the user may not write, creates the temporary (or opens a device or pipe in place), and
 * removes the stale temporaries of the same file.  A temporary is stale when its process does
 * not run here and it is at least 10 minutes older than the temporary just made, by the file
 * system's times: a writer in another pid namespace or container can look dead from here, but
 * not for that long while it writes.  0 on success; -1 when the path is too long or nothing
 * could be opened (nothing is left behind then).  A folder is let through here and refused
 * by the commit, before anything is renamed. */
int replacementOpen(ReplacementFile *r, const char *path);
/* Flushes, syncs, closes and renames over the target (a device or pipe: flushes, syncs where
 * the device can, closes); 0 on success, -1 on any failure with errno of the step that failed
 * (the temporary file is removed then and the target is untouched). */
int replacementCommit(ReplacementFile *r);
/* Gives up: closes and removes the temporary file; errno is kept.  Nothing to do after a commit
 * or an abort. */
void replacementAbort(ReplacementFile *r);

/* Saves `count` parts, `parts[i]` of `sizes[i]` bytes in order, as the whole of `path`: opened,
 * written and committed as above.  0, or -1 with errno of the step that failed (the target is
 * then as it was). */
int replaceWholeFile(const char *path, int count, const void *const *parts, const size_t *sizes);

#ifdef __cplusplus
}

/* A replacement that gives itself up when its scope ends without a commit: the hosts' writers
 * can throw (memory running out) between the open and the commit, and no temporary may be left
 * behind then. */
struct ReplacementScope {
    ReplacementFile file;
    ReplacementScope() { file.file = nullptr; file.temporary[0] = '\0'; }
    ~ReplacementScope() { replacementAbort(&file); }
    ReplacementScope(const ReplacementScope &) = delete;
    ReplacementScope &operator=(const ReplacementScope &) = delete;
};
#endif

#endif
