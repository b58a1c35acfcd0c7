// Reading the text files that carry keys (motion files "LWMO" and envelope files "LWEN"): a
// file image held in memory, its whitespace-separated tokens, the header both kinds share (tag,
// version, channel count, key count) and the keys that follow, read once per production.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pro/state.h"

namespace qpro {

// A cursor over a zero-terminated file image.
struct TokenReader {
    const char *at;
    const char *end;
};

// The next token and its length; false when the image has no token left.
bool nextToken(TokenReader *reader, const char **token, size_t *length);

// The next token read as a word, a 32-bit integer, a count (a 32-bit integer that is not
// negative) or a 32-bit float.  PRO_OK when a token was there and parses whole into a value in
// range (a float rounds the decimal text directly to the nearest 32-bit float and must be
// finite: "nan", "inf" and "1e39" are refused), PRO_MALFORMED otherwise.
int readWord(TokenReader *reader, const char *expected);
int readInteger(TokenReader *reader, int32_t *value);
int readCount(TokenReader *reader, int32_t *value);
int readFloat(TokenReader *reader, float *value);

// A key file opened for reading: its image, a cursor just past the header, and the header's
// channel count and key count (both 0 unless the header was read whole).
struct KeyFileReader {
    char *image;
    TokenReader tokens;
    int32_t channelCount;
    int32_t keyCount;
};

// Reads the whole file `name` (opened for reading only; a folder, FIFO or device is refused as
// a file that cannot be opened), checks its first word against `tag` and reads the header:
// the version (an integer), the channel count and the key count (counts).  KEYFILE_OK,
// KEYFILE_UNREADABLE (no name, the file cannot be opened or read, or its header is not whole)
// or KEYFILE_WRONG_TAG; `closeKeyFile` releases the image whatever the result.
int openKeyFile(const char *name, const char *tag, KeyFileReader *file);
void closeKeyFile(KeyFileReader *file);

// Reads the header's key count of keys with `readKey` (PRO_OK for a key read whole) into a
// malloc'd array that grows by doubling: the stored count is never trusted for the allocation.
// PRO_OK when all of them were read whole; with no keys kept, PRO_MALFORMED when the file ends
// or a token does not parse before the last key is whole, PRO_NO_MEMORY when memory runs out.
// What follows the last key is not read.
template <typename Key>
int readKeys(KeyFileReader *file, int (*readKey)(TokenReader *, Key *), Key **keys,
             int32_t *count) {
    int32_t capacity = 0;
    Key key;
    for (int32_t k = 0; k < file->keyCount; ++k) {
        bool whole = readKey(&file->tokens, &key) == PRO_OK;
        if (whole && *count == capacity) {
            int32_t grown = capacity ? (capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2) : 16;
            Key *bigger = (size_t)grown <= SIZE_MAX / sizeof(Key)
                              ? (Key *)realloc(*keys, (size_t)grown * sizeof(Key))
                              : nullptr;
            if (bigger) {
                *keys = bigger;
                capacity = grown;
            }
        }
        if (!whole || *count == capacity) {
            free(*keys);
            *keys = nullptr;
            *count = 0;
            return whole ? PRO_NO_MEMORY : PRO_MALFORMED;
        }
        (*keys)[(*count)++] = key;
    }
    return PRO_OK;
}

// The key file `name` as `data` holds it, read into it first when this production has not read
// that file yet.  A file whose header or keys do not read whole (it ends before its last key, or
// a token is not a whole, finite, in-range value of its kind) is KEYFILE_UNREADABLE with no
// keys, exactly as a file that cannot be opened.
template <typename Key>
const KeyFileData<Key> *keyFileFor(KeyFileData<Key> *data, const char *name, const char *tag,
                                   int (*readKey)(TokenReader *, Key *)) {
    if (data->loaded && strcmp(data->name, name) == 0) return data;
    free(data->keys);
    memset(data, 0, sizeof *data);
    data->loaded = 1;
    copyName(data->name, name);
    KeyFileReader file;
    data->status = openKeyFile(name, tag, &file);
    if (data->status == KEYFILE_OK && readKeys(&file, readKey, &data->keys, &data->count) != PRO_OK)
        data->status = KEYFILE_UNREADABLE;
    data->channelCount = data->status == KEYFILE_OK ? file.channelCount : 0;
    closeKeyFile(&file);
    return data;
}

}  // namespace qpro
