// Project file layout: parsing with every length checked, and the two writers' halves.
#include "format.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

namespace {

// The file's doubles are little-endian, as the machine's are on every platform the plug-ins are
// built for; there the coordinate block moves with one copy, elsewhere value by value.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

// A cursor over the file image; every read checks the bytes that are left.
struct Cursor {
    const unsigned char *data;
    size_t size;
    size_t at;

    size_t left() const { return size - at; }
    bool atEnd() const { return at == size; }
};

int32_t loadInt32(const unsigned char *p) {
    uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                 ((uint32_t)p[3] << 24);
    int32_t s;
    memcpy(&s, &v, sizeof s);
    return s;
}

double loadDouble(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
}

// Reads an int32 length and the text with its zero byte that follow it.  The length must agree
// with the text: no zero byte inside it, and a zero byte right after it.
int readNamed(Cursor &c, int32_t *length, const char **text, int32_t maxLength) {
    if (c.left() < 4) return PROJECT_PARSE_TRUNCATED;
    int32_t n = loadInt32(c.data + c.at);
    if (n < 0) return PROJECT_PARSE_BAD_LENGTH;
    if ((uint64_t)n + 1 > c.left() - 4) return PROJECT_PARSE_BAD_LENGTH;
    if (maxLength >= 0 && n > maxLength) return PROJECT_PARSE_NAME_TOO_LONG;
    const unsigned char *t = c.data + c.at + 4;
    if (t[n] != 0 || memchr(t, 0, (size_t)n) != nullptr) return PROJECT_PARSE_BAD_TEXT;
    *length = n;
    *text = (const char *)(c.data + c.at + 4);
    c.at += 4 + (size_t)n + 1;
    return PROJECT_PARSE_OK;
}

// True when the 64-bit pattern is a finite double (its exponent is not all ones).
bool finiteBits(uint64_t bits) { return ((bits >> 52) & 0x7FF) != 0x7FF; }

bool finiteLittleEndian(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return finiteBits(v);
}

// True when every one of `count` doubles in memory is finite.
bool allFinite(const double *values, size_t count) {
    uint64_t bad = 0;
    for (size_t i = 0; i < count; ++i) {
        uint64_t bits;
        memcpy(&bits, &values[i], sizeof bits);
        bad |= (uint64_t)!finiteBits(bits);
    }
    return bad == 0;
}

// The floating-point fields of a stored setting record (the one of a float record, the three
// of a vector record) are finite.
bool recordFinite(const unsigned char *record) {
    int32_t type = loadInt32(record);
    int doubles = type == QDL_TYPE_FLOAT ? 1 : type == QDL_TYPE_VECTOR ? 3 : 0;
    for (int k = 0; k < doubles; ++k)
        if (!finiteLittleEndian(record + 8 + 8 * k)) return false;
    return true;
}

// One read of up to `n` bytes, retried when a signal interrupts it; the bytes read, 0 at the
// end of the file, -1 on an error.
long readSome(int fd, unsigned char *p, size_t n) {
    for (;;) {
#ifdef _WIN32
        int got = _read(fd, p, n > 0x40000000u ? 0x40000000u : (unsigned)n);
#else
        ssize_t got = read(fd, p, n > 0x40000000u ? 0x40000000u : n);
#endif
        if (got >= 0 || errno != EINTR) return (long)got;
    }
}

void closeFile(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

// Forces a file's bytes to the disk.
bool syncFile(int fd) {
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    int r;
    do r = fsync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0;
#endif
}

// Forces the folder entry of `path` to the disk after a rename, so the new name survives a
// crash.  The file is already complete under its name, so a failure here changes nothing.
void syncFolderOf(const char *path) {
#ifndef _WIN32
    char folder[4096];
    const char *slash = strrchr(path, '/');
    if (!slash) {
        strcpy(folder, ".");
    } else if (slash == path) {
        strcpy(folder, "/");
    } else {
        size_t n = (size_t)(slash - path);
        if (n >= sizeof folder) return;
        memcpy(folder, path, n);
        folder[n] = '\0';
    }
    int fd = open(folder, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
#else
    (void)path;
#endif
}

bool putBytes(FILE *f, const void *p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }

bool putInt32(FILE *f, int32_t v) {
    uint32_t u;
    memcpy(&u, &v, sizeof u);
    unsigned char b[4] = {(unsigned char)u, (unsigned char)(u >> 8), (unsigned char)(u >> 16),
                          (unsigned char)(u >> 24)};
    return putBytes(f, b, 4);
}

bool putDouble(unsigned char *out, double d) {
    uint64_t v;
    memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; ++i) out[i] = (unsigned char)(v >> (8 * i));
    return true;
}

bool putName(FILE *f, const char *name) {
    size_t n = name ? strlen(name) : 0;
    return putInt32(f, (int32_t)n) && putBytes(f, name, n) && putBytes(f, "", 1);
}

}  // namespace

namespace {

// Everything after the coordinate block, read exactly.  The file may end after the name, after
// the flag, after the 68 records or after any of the six names, and nowhere else; the flag is 0
// or 1, and nothing may follow a flag of 0 or the sixth name.
int parseRest(Cursor c, ProjectView *view) {
    int r = readNamed(c, &view->nameLength, &view->name, -1);
    if (r != PROJECT_PARSE_OK) return r;
    view->hasName = 1;
    if (c.atEnd()) return PROJECT_PARSE_OK;

    if (c.left() < 4) return PROJECT_PARSE_TRUNCATED;
    int32_t flag = loadInt32(c.data + c.at);
    c.at += 4;
    if (flag != 0 && flag != 1) return PROJECT_PARSE_BAD_FLAG;
    view->hasFlag = 1;
    view->settingsFlag = flag;
    if (c.atEnd()) return PROJECT_PARSE_OK;
    if (flag == 0) return PROJECT_PARSE_TRAILING;

    if (c.left() < (size_t)PROJECT_SETTING_SLOTS * PROJECT_RECORD_BYTES) return PROJECT_PARSE_TRUNCATED;
    view->records = c.data + c.at;
    view->recordCount = PROJECT_SETTING_SLOTS;
    for (int slot = 0; slot < PROJECT_SETTING_SLOTS; ++slot)
        if (!recordFinite(view->records + (size_t)slot * PROJECT_RECORD_BYTES)) return PROJECT_PARSE_NOT_FINITE;
    c.at += (size_t)PROJECT_SETTING_SLOTS * PROJECT_RECORD_BYTES;

    while (view->nameFieldCount < PROJECT_NAME_FIELDS && !c.atEnd()) {
        int k = view->nameFieldCount;
        r = readNamed(c, &view->fieldLength[k], &view->fieldText[k], PROJECT_MAX_FIELD_NAME);
        if (r != PROJECT_PARSE_OK) return r;
        view->nameFieldCount++;
    }
    return c.atEnd() ? PROJECT_PARSE_OK : PROJECT_PARSE_TRAILING;
}

// The set count at the start of a file of `size` bytes, checked against the bytes there.
int parseCount(const unsigned char *first4, size_t size, int32_t *count) {
    if (size < 4) return PROJECT_PARSE_TRUNCATED;
    int32_t n = loadInt32(first4);
    if (n < 0 || (uint64_t)n * 24 > size - 4) return PROJECT_PARSE_BAD_COUNT;
    *count = n;
    return PROJECT_PARSE_OK;
}

}  // namespace

extern "C" int parseProject(const unsigned char *data, size_t size, ProjectView *view) {
    memset(view, 0, sizeof *view);
    int32_t n = 0;
    int r = parseCount(data, size, &n);
    if (r != PROJECT_PARSE_OK) return r;
    view->setCount = n;
    view->sets = data + 4;
    for (size_t i = 0; i < (size_t)n * 3; ++i)
        if (!finiteLittleEndian(data + 4 + 8 * i)) return PROJECT_PARSE_NOT_FINITE;
    size_t at = 4 + (size_t)n * 24;
    return parseRest(Cursor{data + at, size - at, 0}, view);
}

extern "C" const char *projectParseMessage(int result) {
    switch (result) {
        case PROJECT_PARSE_OK: return "well formed";
        case PROJECT_PARSE_TRUNCATED: return "the file ends inside an item";
        case PROJECT_PARSE_BAD_COUNT: return "the coordinate set count does not match the file";
        case PROJECT_PARSE_BAD_LENGTH: return "a name length does not match the file";
        case PROJECT_PARSE_NAME_TOO_LONG: return "a file name is longer than 255 characters";
        case PROJECT_PARSE_BAD_TEXT: return "a name does not match its length";
        case PROJECT_PARSE_BAD_FLAG: return "the settings flag is neither 0 nor 1";
        case PROJECT_PARSE_TRAILING: return "bytes follow the end of the project";
        case PROJECT_PARSE_NOT_FINITE: return "a value is not a finite number";
    }
    return "unknown error";
}

extern "C" CoordinateSet projectSetAt(const ProjectView *view, int32_t index) {
    const unsigned char *p = view->sets + (size_t)index * 24;
    CoordinateSet s = {loadDouble(p), loadDouble(p + 8), loadDouble(p + 16)};
    return s;
}

extern "C" void projectCopySets(const ProjectView *view, CoordinateSet *out) {
    if (view->setCount <= 0) return;
    if (kLittleEndian) {
        memcpy(out, view->sets, (size_t)view->setCount * sizeof *out);
        return;
    }
    for (int32_t i = 0; i < view->setCount; ++i) out[i] = projectSetAt(view, i);
}

namespace {

// Opens `path` for reading only when it names a regular file; its descriptor and size, or -1.
// The name is looked at before it is opened (opening a device can have effects of its own),
// and the opened file again, since the name may have been replaced in between.  Opening without
// blocking makes even that second look safe on a FIFO, whose plain open waits for a writer.
int openRegularFile(const char *path, size_t *size) {
    struct stat named;
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return -1;
#ifdef _WIN32
    int fd = _open(path, _O_RDONLY | _O_BINARY);
#else
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
    if (fd < 0) return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        closeFile(fd);
        return -1;
    }
    *size = (size_t)opened.st_size;
    return fd;
}

// Reads up to `n` bytes, fewer only at the end of the file; the count, or -1 on an error.
long readFully(int fd, void *p, size_t n) {
    size_t got = 0;
    while (got < n) {
        long r = readSome(fd, (unsigned char *)p + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    return (long)got;
}

// Reads from `fd` to the end of the file into a malloc'd buffer of at least `expected` + 1
// bytes; 0, -1 on a read error, -2 when memory runs out.
int readToEnd(int fd, size_t expected, unsigned char **data, size_t *size) {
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
        long got = readSome(fd, buf + len, cap - 1 - len);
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

}  // namespace

extern "C" int readWholeFile(const char *path, unsigned char **data, size_t *size) {
    *data = nullptr;
    *size = 0;
    size_t expected = 0;
    int fd = openRegularFile(path, &expected);
    if (fd < 0) return -1;
    // A file that grows while it is read is read to its end.
    int r = readToEnd(fd, expected, data, size);
    closeFile(fd);
    return r == 0 ? 0 : -2;
}

extern "C" int loadProjectFile(const char *path, ProjectImage *image, ProjectView *view) {
    memset(image, 0, sizeof *image);
    memset(view, 0, sizeof *view);
    size_t size = 0;
    int fd = openRegularFile(path, &size);
    if (fd < 0) return PROJECT_LOAD_CANNOT_OPEN;
    int result = PROJECT_LOAD_OK;
    unsigned char first[4];
    long got = readFully(fd, first, 4);
    int32_t n = 0;
    if (got < 0) {
        result = PROJECT_LOAD_CANNOT_READ;
    } else {
        result = parseCount(first, (size_t)got < 4 ? (size_t)got : size, &n);
    }
    // The coordinate block goes straight into its own array, in one read.
    if (result == PROJECT_LOAD_OK && n > 0) {
        size_t bytes = (size_t)n * sizeof(CoordinateSet);
        image->sets = (CoordinateSet *)malloc(bytes);
        if (!image->sets) {
            result = PROJECT_LOAD_NO_MEMORY;
        } else {
            long block = readFully(fd, image->sets, bytes);
            if (block < 0) result = PROJECT_LOAD_CANNOT_READ;
            else if ((size_t)block < bytes) result = PROJECT_PARSE_BAD_COUNT;  // the file shrank
            else {
                if (!kLittleEndian) {
                    for (int32_t i = 0; i < n; ++i) {
                        const unsigned char *p = (const unsigned char *)&image->sets[i];
                        CoordinateSet s = {loadDouble(p), loadDouble(p + 8), loadDouble(p + 16)};
                        image->sets[i] = s;
                    }
                }
                if (!allFinite(&image->sets[0].x, (size_t)n * 3)) result = PROJECT_PARSE_NOT_FINITE;
            }
        }
    }
    if (result == PROJECT_LOAD_OK) {
        image->setCount = n;
        size_t expected = size > 4 + (size_t)n * 24 ? size - 4 - (size_t)n * 24 : 0;
        int r = readToEnd(fd, expected, &image->rest, &image->restSize);
        if (r != 0) result = r == -2 ? PROJECT_LOAD_NO_MEMORY : PROJECT_LOAD_CANNOT_READ;
    }
    closeFile(fd);
    if (result == PROJECT_LOAD_OK) {
        view->setCount = n;
        result = parseRest(Cursor{image->rest, image->restSize, 0}, view);
    }
    if (result != PROJECT_LOAD_OK) releaseProjectImage(image);
    return result;
}

extern "C" void releaseProjectImage(ProjectImage *image) {
    free(image->sets);
    free(image->rest);
    memset(image, 0, sizeof *image);
}

extern "C" int writeProjectHead(FILE *file, int32_t setCount, const CoordinateSet *sets,
                                const char *name) {
    if (!putInt32(file, setCount)) return -1;
    if (setCount > 0 && kLittleEndian) {
        // The sets already lie in memory as the file holds them: one write.
        if (!putBytes(file, sets, (size_t)setCount * sizeof *sets)) return -1;
    } else if (setCount > 0) {
        // The sets go out in one write, as little-endian doubles.
        size_t bytes = (size_t)setCount * 24;
        unsigned char *buf = (unsigned char *)malloc(bytes);
        if (!buf) return -1;
        for (int32_t i = 0; i < setCount; ++i) {
            putDouble(buf + (size_t)i * 24, sets[i].x);
            putDouble(buf + (size_t)i * 24 + 8, sets[i].y);
            putDouble(buf + (size_t)i * 24 + 16, sets[i].z);
        }
        bool ok = putBytes(file, buf, bytes);
        free(buf);
        if (!ok) return -1;
    }
    return putName(file, name) ? 0 : -1;
}

extern "C" int writeProjectTail(FILE *file, const PanelValue *const records[PROJECT_SETTING_SLOTS],
                                const char *const names[PROJECT_NAME_FIELDS]) {
    static const unsigned char zero[PROJECT_RECORD_BYTES] = {0};
    if (!putInt32(file, 1)) return -1;
    for (int slot = 0; slot < PROJECT_SETTING_SLOTS; ++slot) {
        const void *rec = records[slot] ? (const void *)records[slot] : (const void *)zero;
        if (!putBytes(file, rec, PROJECT_RECORD_BYTES)) return -1;
    }
    for (int k = 0; k < PROJECT_NAME_FIELDS; ++k)
        if (!putName(file, names[k])) return -1;
    return 0;
}

extern "C" int replacementOpen(ReplacementFile *r, const char *path) {
    memset(r, 0, sizeof *r);
    size_t n = strlen(path);
    if (n == 0 || n >= sizeof r->path) return -1;
    memcpy(r->path, path, n + 1);
    snprintf(r->temporary, sizeof r->temporary, "%s.tmp%ld", path, (long)getpid());
    r->file = fopen(r->temporary, "w+b");
    return r->file ? 0 : -1;
}

extern "C" int replacementCommit(ReplacementFile *r) {
    if (!r->file) return -1;
    // The bytes reach the disk before the name points at them, so a crash leaves either the
    // previous file or the whole new one.
    bool ok = fflush(r->file) == 0 && !ferror(r->file) && syncFile(fileno(r->file));
    ok = (fclose(r->file) == 0) && ok;
    r->file = nullptr;
    if (ok && rename(r->temporary, r->path) == 0) {
        syncFolderOf(r->path);
        return 0;
    }
    int saved = errno;
    remove(r->temporary);
    errno = saved;
    return -1;
}

extern "C" void replacementAbort(ReplacementFile *r) {
    if (r->file) fclose(r->file);
    r->file = nullptr;
    if (r->temporary[0]) remove(r->temporary);
}
