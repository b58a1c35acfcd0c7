// Whitespace-separated tokens of the text files that carry keys (motion and envelope files),
// read from a file image held in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qpro {

// A cursor over a zero-terminated file image.
struct TokenReader {
    const char *at;
    const char *end;
};

// Reads a whole text file (opened for reading and updating, so a file that may not be written
// cannot be opened) into a zero-terminated malloc'd image.  0 on success, -1 otherwise.
int readTextImage(const char *path, char **image, size_t *size);

// The next token and its length; 0 when the image has no token left.
int nextToken(TokenReader *reader, const char **token, size_t *length);

// The next token read as a word, a 32-bit integer or a 32-bit float.  1 when a token was there
// and parses whole (a float rounds the decimal text directly to the nearest 32-bit float),
// 0 otherwise.
int readWord(TokenReader *reader, const char *expected);
int readInteger(TokenReader *reader, int32_t *value);
int readFloat(TokenReader *reader, float *value);

}  // namespace qpro
