// Project file layout: parsing with every length checked, and the two writers' halves.
#include "format.h"

#include <stdlib.h>
#include <string.h>

#include "../base/files.h"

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

bool putBytes(FILE *f, const void *p, size_t n) { return fileWrite(f, p, n) != 0; }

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

extern "C" int projectFilePath(const char *name, char *path, size_t size) {
    int n = snprintf(path, size, "%s.qdl", name);
    return n >= 0 && (size_t)n < size ? PROJECT_PATH_OK : PROJECT_PATH_TOO_LONG;
}

extern "C" int loadProjectFile(const char *path, ProjectImage *image, ProjectView *view) {
    memset(image, 0, sizeof *image);
    memset(view, 0, sizeof *view);
    size_t size = 0;
    int fd = fileOpenRegular(path, &size);
    if (fd < 0) return PROJECT_LOAD_CANNOT_OPEN;
    int result = PROJECT_LOAD_OK;
    unsigned char first[4];
    long got = fileReadFully(fd, first, 4);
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
            long block = fileReadFully(fd, image->sets, bytes);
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
        int r = fileReadToEnd(fd, expected, &image->rest, &image->restSize);
        if (r != 0) result = r == -2 ? PROJECT_LOAD_NO_MEMORY : PROJECT_LOAD_CANNOT_READ;
    }
    fileCloseRead(fd);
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
    if (!putInt32(file, setCount)) return PROJECT_WRITE_FAILED;
    if (setCount > 0 && kLittleEndian) {
        // The sets already lie in memory as the file holds them: one write.
        if (!putBytes(file, sets, (size_t)setCount * sizeof *sets)) return PROJECT_WRITE_FAILED;
    } else if (setCount > 0) {
        // The sets go out in one write, as little-endian doubles.
        size_t bytes = (size_t)setCount * 24;
        unsigned char *buf = (unsigned char *)malloc(bytes);
        if (!buf) return PROJECT_WRITE_FAILED;
        for (int32_t i = 0; i < setCount; ++i) {
            putDouble(buf + (size_t)i * 24, sets[i].x);
            putDouble(buf + (size_t)i * 24 + 8, sets[i].y);
            putDouble(buf + (size_t)i * 24 + 16, sets[i].z);
        }
        bool ok = putBytes(file, buf, bytes);
        free(buf);
        if (!ok) return PROJECT_WRITE_FAILED;
    }
    return putName(file, name) ? PROJECT_WRITE_OK : PROJECT_WRITE_FAILED;
}

extern "C" int writeProjectTail(FILE *file, const PanelValue *const records[PROJECT_SETTING_SLOTS],
                                const char *const names[PROJECT_NAME_FIELDS]) {
    static const unsigned char zero[PROJECT_RECORD_BYTES] = {0};
    if (!putInt32(file, 1)) return PROJECT_WRITE_FAILED;
    for (int slot = 0; slot < PROJECT_SETTING_SLOTS; ++slot) {
        const void *rec = records[slot] ? (const void *)records[slot] : (const void *)zero;
        if (!putBytes(file, rec, PROJECT_RECORD_BYTES)) return PROJECT_WRITE_FAILED;
    }
    for (int k = 0; k < PROJECT_NAME_FIELDS; ++k)
        if (!putName(file, names[k])) return PROJECT_WRITE_FAILED;
    return PROJECT_WRITE_OK;
}

