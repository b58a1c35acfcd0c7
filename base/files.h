/*
 * The plug-ins' file helpers: every file operation of both plug-ins goes through one small table
 * (`gFileOperations`) that in-process tests replace to fail an operation where they choose;
 * whole-file reading of regular files only; and writing a file so that a failure never destroys
 * the previous one.  Plain functions, result codes, no exceptions.
 */
#ifndef QDL_BASE_FILES_H
#define QDL_BASE_FILES_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file operations, each as the C library's own (an error return sets errno).  Readers open
 * with `openRead` (a descriptor, opened read-only without blocking) and use `read` and
 * `closeRead`; writers create with `create` and use `write`, `flush`, `sync` (the file's bytes
 * to the disk), `close` and `rename`. */
typedef struct FileOperations {
    int (*openRead)(const char *path);
    long (*read)(int fd, void *buffer, size_t size);
    int (*closeRead)(int fd);
    FILE *(*create)(const char *path);
    size_t (*write)(const void *data, size_t size, FILE *file);
    int (*flush)(FILE *file);
    int (*sync)(FILE *file);
    int (*close)(FILE *file);
    int (*rename)(const char *from, const char *to);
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
 * Writing a file so that a failure never destroys the previous one.  The bytes go to a temporary
 * file beside the target, named "." + the target's file name cut to at most 200 bytes at a UTF-8
 * character boundary + "." + the process id + ".tmp", so every file name that fits the system's
 * 255 bytes can be saved.  The commit writes, flushes and syncs the file, renames it over the
 * target and syncs the folder.  The saved file keeps the permission bits of the file it
 * replaces.  A failure at any step removes the temporary file and leaves the target as it was.
 */
typedef struct ReplacementFile {
    FILE *file;
    char path[4096];
    char temporary[4096 + 32];
} ReplacementFile;

/* The temporary's name for `path` into `out` (`size` bytes); 0, or -1 when it does not fit. */
int replacementName(const char *path, char *out, size_t size);

/* Prepares a save of `path`: refuses (-1, errno EACCES) an existing target the user may not
 * write, removes the temporaries of the same target left by processes that are no longer
 * running, and creates the temporary file.  0 on success; -1 when the path is too long or the
 * temporary cannot be created (nothing is left behind then). */
int replacementOpen(ReplacementFile *r, const char *path);
/* Flushes, syncs, closes and renames over the target; 0 on success, -1 on any failure (the
 * temporary file is removed then and the target is untouched). */
int replacementCommit(ReplacementFile *r);
/* Gives up: closes and removes the temporary file. */
void replacementAbort(ReplacementFile *r);

#ifdef __cplusplus
}
#endif

#endif
