// Key files: the file image, its tokens (words, integers and 32-bit floats, each parsed whole)
// and the header shared by motion and envelope files.
#include "pro/key_file.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>

#include "base/files.h"
#include "projectfile/format.h"

namespace qpro {

namespace {

// Reads a whole text file into a zero-terminated malloc'd image; PRO_OK, PRO_CANNOT_OPEN (no
// name, or the file cannot be read whole) or PRO_NO_MEMORY.
int readTextImage(const char *path, char **image, size_t *size) {
    *image = nullptr;
    *size = 0;
    if (!path || !path[0]) return PRO_CANNOT_OPEN;
    unsigned char *data = nullptr;
    size_t n = 0;
    if (readWholeFile(path, &data, &n) != 0) return PRO_CANNOT_OPEN;
    char *text = (char *)realloc(data, n + 1);
    if (!text) {
        free(data);
        return PRO_NO_MEMORY;
    }
    text[n] = '\0';
    *image = text;
    *size = n;
    return PRO_OK;
}

}  // namespace

bool nextToken(TokenReader *reader, const char **token, size_t *length) {
    const char *p = reader->at;
    while (p < reader->end && isspace((unsigned char)*p)) ++p;
    const char *start = p;
    while (p < reader->end && !isspace((unsigned char)*p)) ++p;
    reader->at = p;
    *token = start;
    *length = (size_t)(p - start);
    return p > start;
}

int readWord(TokenReader *reader, const char *expected) {
    const char *token;
    size_t length;
    if (!nextToken(reader, &token, &length)) return PRO_MALFORMED;
    bool same = length == strlen(expected) && memcmp(token, expected, length) == 0;
    return same ? PRO_OK : PRO_MALFORMED;
}

int readInteger(TokenReader *reader, int32_t *value) {
    const char *token;
    size_t length;
    if (!nextToken(reader, &token, &length)) return PRO_MALFORMED;
    char *stop = nullptr;
    errno = 0;
    long long v = strtoll(token, &stop, 10);
    if (stop != token + length || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return PRO_MALFORMED;
    *value = (int32_t)v;
    return PRO_OK;
}

int readFloat(TokenReader *reader, float *value) {
    const char *token;
    size_t length;
    if (!nextToken(reader, &token, &length)) return PRO_MALFORMED;
    char *stop = nullptr;
    float v = strtof(token, &stop);
    // "nan", "inf" and values beyond the 32-bit range (which round to infinity) are refused; a
    // value too small for it rounds to the nearest float, as the text's nearest float is that.
    if (stop != token + length || !isfinite(v)) return PRO_MALFORMED;
    *value = v;
    return PRO_OK;
}

int readCount(TokenReader *reader, int32_t *value) {
    int r = readInteger(reader, value);
    if (r != PRO_OK) return r;
    return *value >= 0 ? PRO_OK : PRO_MALFORMED;
}

int openKeyFile(const char *name, const char *tag, KeyFileReader *file) {
    memset(file, 0, sizeof *file);
    size_t size = 0;
    if (readTextImage(name, &file->image, &size) != PRO_OK) return KEYFILE_UNREADABLE;
    file->tokens = TokenReader{file->image, file->image + size};
    if (readWord(&file->tokens, tag) != PRO_OK) return KEYFILE_WRONG_TAG;
    // The version is read and ignored, but it must be an integer like the two counts.
    int32_t version, channels, keys;
    if (readInteger(&file->tokens, &version) != PRO_OK ||
        readCount(&file->tokens, &channels) != PRO_OK || readCount(&file->tokens, &keys) != PRO_OK)
        return KEYFILE_UNREADABLE;
    file->channelCount = channels;
    file->keyCount = keys;
    return KEYFILE_OK;
}

void closeKeyFile(KeyFileReader *file) {
    free(file->image);
    file->image = nullptr;
}

}  // namespace qpro
