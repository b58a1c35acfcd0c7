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

// Reads an int32 length and the text with its zero byte that follow it.
int readNamed(Cursor &c, int32_t *length, const char **text, int32_t maxLength) {
    if (c.left() < 4) return PROJECT_PARSE_TRUNCATED;
    int32_t n = loadInt32(c.data + c.at);
    if (n < 0) return PROJECT_PARSE_BAD_LENGTH;
    if ((uint64_t)n + 1 > c.left() - 4) return PROJECT_PARSE_BAD_LENGTH;
    if (maxLength >= 0 && n > maxLength) return PROJECT_PARSE_NAME_TOO_LONG;
    *length = n;
    *text = (const char *)(c.data + c.at + 4);
    c.at += 4 + (size_t)n + 1;
    return PROJECT_PARSE_OK;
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

extern "C" int parseProject(const unsigned char *data, size_t size, int headOnly,
                            ProjectView *view) {
    memset(view, 0, sizeof *view);
    Cursor c{data, size, 0};

    if (c.left() < 4) return PROJECT_PARSE_TRUNCATED;
    int32_t n = loadInt32(data);
    c.at = 4;
    if (n < 0) return PROJECT_PARSE_BAD_COUNT;
    if ((uint64_t)n * 24 > c.left()) return PROJECT_PARSE_BAD_COUNT;
    view->setCount = n;
    view->sets = data + c.at;
    c.at += (size_t)n * 24;

    if (c.atEnd() && !headOnly) return PROJECT_PARSE_OK;
    int r = readNamed(c, &view->nameLength, &view->name, -1);
    if (r != PROJECT_PARSE_OK) return r;
    view->hasName = 1;
    if (headOnly || c.atEnd()) return PROJECT_PARSE_OK;

    if (c.left() < 4) return PROJECT_PARSE_TRUNCATED;
    view->hasFlag = 1;
    view->settingsFlag = loadInt32(data + c.at);
    c.at += 4;

    if (view->settingsFlag != 0) {
        view->records = data + c.at;
        while (view->recordCount < PROJECT_SETTING_SLOTS && !c.atEnd()) {
            if (c.left() < PROJECT_RECORD_BYTES) return PROJECT_PARSE_TRUNCATED;
            c.at += PROJECT_RECORD_BYTES;
            view->recordCount++;
        }
        if (view->recordCount < PROJECT_SETTING_SLOTS) return PROJECT_PARSE_OK;
    }

    while (view->nameFieldCount < PROJECT_NAME_FIELDS && !c.atEnd()) {
        int k = view->nameFieldCount;
        r = readNamed(c, &view->fieldLength[k], &view->fieldText[k], PROJECT_MAX_FIELD_NAME);
        if (r != PROJECT_PARSE_OK) return r;
        view->nameFieldCount++;
    }
    return PROJECT_PARSE_OK;
}

extern "C" const char *projectParseMessage(int result) {
    switch (result) {
        case PROJECT_PARSE_OK: return "well formed";
        case PROJECT_PARSE_TRUNCATED: return "the file ends inside an item";
        case PROJECT_PARSE_BAD_COUNT: return "the coordinate set count does not match the file";
        case PROJECT_PARSE_BAD_LENGTH: return "a name length does not match the file";
        case PROJECT_PARSE_NAME_TOO_LONG: return "a file name is longer than 255 characters";
    }
    return "unknown error";
}

extern "C" CoordinateSet projectSetAt(const ProjectView *view, int32_t index) {
    const unsigned char *p = view->sets + (size_t)index * 24;
    CoordinateSet s = {loadDouble(p), loadDouble(p + 8), loadDouble(p + 16)};
    return s;
}

extern "C" int readWholeFile(const char *path, unsigned char **data, size_t *size) {
    *data = nullptr;
    *size = 0;
    // Only a regular file is read.  The name is looked at before it is opened (opening a device
    // can have effects of its own), and the opened file is looked at again, since the name may
    // have been replaced in between.  Opening without blocking makes even that second look safe
    // on a FIFO, whose plain open would wait for a writer.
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
    // The size the file has now; a file that grows while it is read is read to its end.
    size_t cap = (size_t)opened.st_size + 1, len = 0;
    unsigned char *buf = (unsigned char *)malloc(cap);
    if (!buf) {
        closeFile(fd);
        return -2;
    }
    for (;;) {
        if (len + 1 >= cap) {
            unsigned char *grown = (unsigned char *)realloc(buf, cap * 2);
            if (!grown) {
                free(buf);
                closeFile(fd);
                return -2;
            }
            buf = grown;
            cap *= 2;
        }
        long got = readSome(fd, buf + len, cap - 1 - len);
        if (got < 0) {
            free(buf);
            closeFile(fd);
            return -2;
        }
        if (got == 0) break;
        len += (size_t)got;
    }
    closeFile(fd);
    *data = buf;
    *size = len;
    return 0;
}

extern "C" int writeProjectHead(FILE *file, int32_t setCount, const CoordinateSet *sets,
                                const char *name) {
    if (!putInt32(file, setCount)) return -1;
    if (setCount > 0) {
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
    bool ok = fflush(r->file) == 0 && !ferror(r->file);
    ok = (fclose(r->file) == 0) && ok;
    r->file = nullptr;
    if (ok && rename(r->temporary, r->path) == 0) return 0;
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
