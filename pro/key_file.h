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

// The next token and its length; 0 when the image has no token left.
int nextToken(TokenReader *reader, const char **token, size_t *length);

// The next token read as a word, a 32-bit integer or a 32-bit float.  1 when a token was there
// and parses whole (a float rounds the decimal text directly to the nearest 32-bit float),
// 0 otherwise.
int readWord(TokenReader *reader, const char *expected);
int readInteger(TokenReader *reader, int32_t *value);
int readFloat(TokenReader *reader, float *value);

// A key file opened for reading: its image, a cursor just past the header, and the header's
// channel count and key count (each 0 when the header ends or stops parsing before it; the key
// count also when the channel count is missing).
struct KeyFileReader {
    char *image;
    TokenReader tokens;
    int32_t channelCount;
    int32_t keyCount;
};

// Reads the whole file `name` (opened for reading only; a folder, FIFO or device is refused as
// a file that cannot be opened), checks its first word against `tag` and reads the header.
// KEYFILE_OK, KEYFILE_UNREADABLE (no name, or the file cannot be opened or read) or
// KEYFILE_WRONG_TAG; `closeKeyFile` releases the image whatever the result.
int openKeyFile(const char *name, const char *tag, KeyFileReader *file);
void closeKeyFile(KeyFileReader *file);

// Reads up to the header's key count with `readKey`, stopping at the first key that is not
// whole, into a malloc'd array that grows by doubling: the stored count is never trusted for the
// allocation.  Stops early, keeping the keys so far, when memory runs out.
template <typename Key>
void readKeys(KeyFileReader *file, int (*readKey)(TokenReader *, Key *), Key **keys,
              int32_t *count) {
    int32_t capacity = 0;
    Key key;
    for (int32_t k = 0; k < file->keyCount && readKey(&file->tokens, &key); ++k) {
        if (*count == capacity) {
            int32_t grown = capacity ? capacity * 2 : 16;
            Key *bigger = (Key *)realloc(*keys, (size_t)grown * sizeof(Key));
            if (!bigger) return;
            *keys = bigger;
            capacity = grown;
        }
        (*keys)[(*count)++] = key;
    }
}

// The key file `name` as `data` holds it, read into it first when this production has not read
// that file yet.  A file that ends early or holds a token that does not parse gives the keys read
// whole before that point.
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
    data->channelCount = file.channelCount;
    if (data->status == KEYFILE_OK) readKeys(&file, readKey, &data->keys, &data->count);
    closeKeyFile(&file);
    return data;
}

}  // namespace qpro
