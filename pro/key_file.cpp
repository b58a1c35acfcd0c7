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

// Reads a whole text file into a zero-terminated malloc'd image; 0 on success, -1 otherwise.
int readTextImage(const char *path, char **image, size_t *size) {
    *image = nullptr;
    *size = 0;
    if (!path || !path[0]) return -1;
    unsigned char *data = nullptr;
    size_t n = 0;
    if (readWholeFile(path, &data, &n) != 0) return -1;
    char *text = (char *)realloc(data, n + 1);
    if (!text) {
        free(data);
        return -1;
    }
    text[n] = '\0';
    *image = text;
    *size = n;
    return 0;
}

}  // namespace

int nextToken(TokenReader *reader, const char **token, size_t *length) {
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
    if (!nextToken(reader, &token, &length)) return 0;
    return length == strlen(expected) && memcmp(token, expected, length) == 0;
}

int readInteger(TokenReader *reader, int32_t *value) {
    const char *token;
    size_t length;
    if (!nextToken(reader, &token, &length)) return 0;
    char *stop = nullptr;
    errno = 0;
    long long v = strtoll(token, &stop, 10);
    if (stop != token + length || errno != 0 || v < INT32_MIN || v > INT32_MAX) return 0;
    *value = (int32_t)v;
    return 1;
}

int readFloat(TokenReader *reader, float *value) {
    const char *token;
    size_t length;
    if (!nextToken(reader, &token, &length)) return 0;
    char *stop = nullptr;
    float v = strtof(token, &stop);
    // "nan", "inf" and values beyond the 32-bit range (which round to infinity) are refused; a
    // value too small for it rounds to the nearest float, as the text's nearest float is that.
    if (stop != token + length || !isfinite(v)) return 0;
    *value = v;
    return 1;
}

int readCount(TokenReader *reader, int32_t *value) {
    return readInteger(reader, value) && *value >= 0;
}

int openKeyFile(const char *name, const char *tag, KeyFileReader *file) {
    memset(file, 0, sizeof *file);
    size_t size = 0;
    if (readTextImage(name, &file->image, &size) != 0) return KEYFILE_UNREADABLE;
    file->tokens = TokenReader{file->image, file->image + size};
    if (!readWord(&file->tokens, tag)) return KEYFILE_WRONG_TAG;
    // The version is read and ignored, but it must be an integer like the two counts.
    int32_t version, channels, keys;
    if (!readInteger(&file->tokens, &version) || !readCount(&file->tokens, &channels) ||
        !readCount(&file->tokens, &keys))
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
