/*
 * The project file (".qdl") layout, shared by both plug-ins.
 *
 * Little-endian, no magic number:
 *   N (int32), N coordinate sets (3 doubles each), L (int32), the project name and a zero byte;
 * a Layout-written file continues with
 *   the settings flag (int32, written as 1), 68 value records of 40 bytes, and six name fields
 *   (scene, object, target, motion, morph object, morph envelope), each an int32 length M and
 *   M + 1 bytes.
 *
 * Parsing never trusts a stored count: every length is checked against the bytes that are there
 * before anything is allocated or copied.  Plain functions, result codes, no exceptions.
 */
#ifndef QDL_PROJECTFILE_FORMAT_H
#define QDL_PROJECTFILE_FORMAT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "../host/values.h"

#define PROJECT_SETTING_SLOTS 68
#define PROJECT_RECORD_BYTES 40
#define PROJECT_NAME_FIELDS 6
/* Longest name a Layout file-name buffer holds. */
#define PROJECT_MAX_FIELD_NAME 255

enum ProjectNameField {
    PROJECT_FIELD_SCENE = 0,
    PROJECT_FIELD_OBJECT,
    PROJECT_FIELD_TARGET,
    PROJECT_FIELD_MOTION,
    PROJECT_FIELD_MORPH_OBJECT,
    PROJECT_FIELD_MORPH_ENVELOPE
};

/* Result of `parseProject`. */
enum ProjectParseResult {
    PROJECT_PARSE_OK = 0,
    PROJECT_PARSE_TRUNCATED,      /* the file ends inside an item */
    PROJECT_PARSE_BAD_COUNT,      /* negative N, or more sets than the file holds */
    PROJECT_PARSE_BAD_LENGTH,     /* negative length, or longer than the file holds */
    PROJECT_PARSE_NAME_TOO_LONG,  /* a name field longer than PROJECT_MAX_FIELD_NAME */
    PROJECT_PARSE_BAD_TEXT,       /* a zero byte inside a name, or none right after it */
    PROJECT_PARSE_BAD_FLAG,       /* a settings flag other than 0 or 1 */
    PROJECT_PARSE_TRAILING,       /* bytes after a flag of 0, or after the sixth name */
    PROJECT_PARSE_NOT_FINITE      /* a coordinate, or a float or vector record, not finite */
};

/* What a parse found, as views into the caller's bytes.  An item the file ends before (exactly
 * at an item boundary) is absent: its `has` flag is 0 and its count 0. */
typedef struct ProjectView {
    int32_t setCount;
    const unsigned char *sets; /* setCount * 24 bytes, little-endian doubles */
    int hasName;
    int32_t nameLength;
    const char *name;          /* nameLength bytes, not terminated in the view */
    int hasFlag;
    int32_t settingsFlag;
    int recordCount;           /* records present: 0, or all 68 when the flag is 1 */
    const unsigned char *records;
    int nameFieldCount;        /* name fields present, 0 to 6 */
    int32_t fieldLength[PROJECT_NAME_FIELDS];
    const char *fieldText[PROJECT_NAME_FIELDS];
} ProjectView;

#ifdef __cplusplus
extern "C" {
#endif

/* Parses a whole file image, exactly: N and its sets (every coordinate finite) and the project
 * name must be there; the file may then end after the name, after the flag, after the 68
 * records or after any of the six names.  It is refused when it ends inside an item, when bytes
 * follow the sixth name or a flag of 0, when the flag is neither 0 nor 1, when a name's length
 * disagrees with its text, or when a float or vector record holds a value that is not finite. */
int parseProject(const unsigned char *data, size_t size, ProjectView *view);

/* A one-line description of a parse result, for error messages. */
const char *projectParseMessage(int result);

/* Reads coordinate set `index` of a parsed view. */
CoordinateSet projectSetAt(const ProjectView *view, int32_t index);

/* Copies all `view->setCount` coordinate sets of a parsed view into `out` (one block copy on a
 * little-endian machine). */
void projectCopySets(const ProjectView *view, CoordinateSet *out);

/* A project file read for a load: the coordinate sets in their own array, read straight into
 * it, and the bytes that follow them (name, flag, records, names), which the view points into. */
typedef struct ProjectImage {
    CoordinateSet *sets;      /* malloc'd, setCount sets in memory order; null for none */
    int32_t setCount;
    unsigned char *rest;      /* malloc'd */
    size_t restSize;
} ProjectImage;

/* Results of `loadProjectFile` besides the (positive) `ProjectParseResult`s. */
enum ProjectLoadResult {
    PROJECT_LOAD_OK = 0,
    PROJECT_LOAD_CANNOT_OPEN = -1,  /* missing, unreadable, or not a regular file */
    PROJECT_LOAD_CANNOT_READ = -2,
    PROJECT_LOAD_NO_MEMORY = -3
};

/* Result of `projectFilePath`. */
enum ProjectPathResult {
    PROJECT_PATH_OK = 0,
    PROJECT_PATH_TOO_LONG = -1  /* the name and ".qdl" do not fit: `path` holds them cut */
};

/* The file that holds the project `name`: `name` followed by ".qdl", into `path` of `size`
 * bytes (terminated whenever `size` is not 0).  Nothing of `name` is cut first. */
int projectFilePath(const char *name, char *path, size_t size);

/* Reads and checks the whole project file `path` (read-only, regular files only, every length
 * checked before anything is allocated from it).  On PROJECT_LOAD_OK the image owns the sets
 * and the rest, the view describes them (its `sets` is null: take `image->sets`), and
 * `releaseProjectImage` frees what the caller has not taken; on any other result nothing is
 * left to release. */
int loadProjectFile(const char *path, ProjectImage *image, ProjectView *view);
void releaseProjectImage(ProjectImage *image);

/* Result of the writers. */
enum ProjectWriteResult {
    PROJECT_WRITE_OK = 0,
    PROJECT_WRITE_FAILED = -1  /* a write did not go through, or memory for it was not there */
};

/* Writers: the head (N, the sets, L and the name with its zero byte) that both plug-ins write,
 * and the Layout's tail (flag 1, 68 records or zero records for empty slots, six names).
 * PROJECT_WRITE_OK, or PROJECT_WRITE_FAILED at the first write that fails. */
int writeProjectHead(FILE *file, int32_t setCount, const CoordinateSet *sets, const char *name);
int writeProjectTail(FILE *file, const PanelValue *const records[PROJECT_SETTING_SLOTS],
                     const char *const names[PROJECT_NAME_FIELDS]);

#ifdef __cplusplus
}
#endif

#endif
