/*
 * Value records exchanged between the plug-ins and the hosts.
 *
 * `RequestValue` (Modeler requesters and command arguments) and `PanelValue` (Layout panel
 * controls) share one 40-byte shape, `TaggedValue`: a type code, an integer, three doubles and
 * eight bytes that nobody interprets.  The plug-ins keep their settings in such records and
 * store them raw in project files, so the layout below is a file format and never changes.
 */
#ifndef QDL_HOST_VALUES_H
#define QDL_HOST_VALUES_H

#include <stdint.h>
#include <string.h>

#include "module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes of value records and control descriptions. */
enum {
    QDL_TYPE_NONE = 0,     /* record never filled */
    QDL_TYPE_TEXT = 1,     /* text field, file field, string argument */
    QDL_TYPE_INTEGER = 2,
    QDL_TYPE_FLOAT = 3,
    QDL_TYPE_VECTOR = 6,   /* three doubles */
    QDL_TYPE_BOOLEAN = 8,  /* Layout only */
    QDL_TYPE_CHOICE = 9,
    QDL_TYPE_TEXTLINES = 12,
    QDL_TYPE_LAYERS = 13   /* command argument: layer mask in the integer field */
};

/*
 * Bytes 0-3 type code; 4-7 integer, boolean or choice index; 8-15 the float or the first vector
 * component (a text record keeps its 32-bit length in bytes 8-11); 16-23 and 24-31 the second and
 * third components; 32-39 not interpreted.
 *
 * A text record's reference belongs in bytes 4-7, which holds a pointer only on a 32-bit build;
 * on a 64-bit build it lives in the free bytes 32-39 instead.  No stored record is ever a text
 * record, so every file that holds these records stays byte-exact on both builds.
 */
typedef struct TaggedValue {
    int32_t type;
    int32_t integer;
    double vec[3];
    unsigned char spare[8];
} TaggedValue;

typedef TaggedValue RequestValue;
typedef TaggedValue PanelValue;

QDL_STATIC_ASSERT(sizeof(TaggedValue) == 40, "value record is 40 bytes");
QDL_STATIC_ASSERT(__builtin_offsetof(TaggedValue, type) == 0, "type code at 0");
QDL_STATIC_ASSERT(__builtin_offsetof(TaggedValue, integer) == 4, "integer at 4");
QDL_STATIC_ASSERT(__builtin_offsetof(TaggedValue, vec) == 8, "first double at 8");
QDL_STATIC_ASSERT(__builtin_offsetof(TaggedValue, vec) + sizeof(double) == 16, "second at 16");
QDL_STATIC_ASSERT(__builtin_offsetof(TaggedValue, vec) + 2 * sizeof(double) == 24, "third at 24");
QDL_STATIC_ASSERT(__builtin_offsetof(TaggedValue, spare) == 32, "free bytes at 32");

#if UINTPTR_MAX > 0xFFFFFFFFu
#define QDL_TEXT_REF_OFFSET 32
#else
#define QDL_TEXT_REF_OFFSET 4
#endif

/* The 32-bit layout: the text reference fills bytes 4-7 exactly (shared with the integer, which
 * a text record does not use), its length bytes 8-11. */
#if UINTPTR_MAX <= 0xFFFFFFFFu
QDL_STATIC_ASSERT(sizeof(char *) == 4, "32-bit text reference");
QDL_STATIC_ASSERT(QDL_TEXT_REF_OFFSET == __builtin_offsetof(TaggedValue, integer),
                  "text reference in bytes 4-7");
QDL_STATIC_ASSERT(QDL_TEXT_REF_OFFSET + sizeof(char *) == __builtin_offsetof(TaggedValue, vec),
                  "text reference ends at byte 8, where its length begins");
#endif

/* Text records: the reference designates a buffer owned by whoever filled the record. */
static inline char *tvText(const TaggedValue *v) {
    char *p;
    memcpy(&p, (const unsigned char *)v + QDL_TEXT_REF_OFFSET, sizeof p);
    return p;
}
static inline int32_t tvTextLength(const TaggedValue *v) {
    int32_t n;
    memcpy(&n, &v->vec[0], sizeof n);
    return n;
}
static inline void tvSetTextLength(TaggedValue *v, int32_t length) {
    memcpy(&v->vec[0], &length, sizeof length);
}
/* Fills a text record: type 1, the reference and the length field. */
static inline void tvSetText(TaggedValue *v, char *text, int32_t length) {
    v->type = QDL_TYPE_TEXT;
    memcpy((unsigned char *)v + QDL_TEXT_REF_OFFSET, &text, sizeof text);
    tvSetTextLength(v, length);
}

/* Value builders: every byte the kind does not use is clear. */
static inline TaggedValue tvFloat(double v) {
    TaggedValue r;
    memset(&r, 0, sizeof r);
    r.type = QDL_TYPE_FLOAT;
    r.vec[0] = v;
    return r;
}
static inline TaggedValue tvVector(double x, double y, double z) {
    TaggedValue r;
    memset(&r, 0, sizeof r);
    r.type = QDL_TYPE_VECTOR;
    r.vec[0] = x;
    r.vec[1] = y;
    r.vec[2] = z;
    return r;
}
static inline TaggedValue tvInteger(int32_t v) {
    TaggedValue r;
    memset(&r, 0, sizeof r);
    r.type = QDL_TYPE_INTEGER;
    r.integer = v;
    return r;
}
/* A text record designating constant text, with the given length field. */
static inline TaggedValue tvString(const char *text, int32_t length) {
    TaggedValue r;
    memset(&r, 0, sizeof r);
    tvSetText(&r, (char *)text, length);
    return r;
}
/* A layers record: the mask in the integer field. */
static inline TaggedValue tvLayers(uint32_t mask) {
    TaggedValue r;
    memset(&r, 0, sizeof r);
    r.type = QDL_TYPE_LAYERS;
    memcpy(&r.integer, &mask, sizeof mask);
    return r;
}

/*
 * What `addRequesterControl` and `addControl` are given: three 32-bit words on a 32-bit build.
 * Word 1 is a width (text and file fields), a null-terminated list of item texts (choices) or of
 * lines (text lines), otherwise 0.  Word 2 is 0.  The host copies what it needs at once: callers
 * reuse the record and its list right afterwards.
 */
typedef struct ControlDescription {
    int32_t type;
    union {
        intptr_t width;
        const char *const *items;
    } data;
    int32_t extra;
} ControlDescription;

#if UINTPTR_MAX <= 0xFFFFFFFFu
QDL_STATIC_ASSERT(sizeof(ControlDescription) == 12, "three 32-bit words");
QDL_STATIC_ASSERT(__builtin_offsetof(ControlDescription, data) == 4, "word 1 at 4");
QDL_STATIC_ASSERT(__builtin_offsetof(ControlDescription, extra) == 8, "word 2 at 8");
#endif

/* One copy's position; 24 bytes in project files. */
typedef struct CoordinateSet {
    double x, y, z;
} CoordinateSet;

QDL_STATIC_ASSERT(sizeof(CoordinateSet) == 24, "coordinate set is 24 bytes");
QDL_STATIC_ASSERT(__builtin_offsetof(CoordinateSet, z) == 16, "x, y, z at 0, 8, 16");

#ifdef __cplusplus
}
#endif

#endif
