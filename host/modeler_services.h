/*
 * Services that the Modeler host offers to the "CommandSequence" plug-in.
 *
 * The activation's local record is a `CommandSequence`; every other record is fetched by name
 * through `lookupService`.  Each record is a table of function pointers that a test can replace
 * to inject a fault.  A record that `lookupService` answers stays valid until the activation that
 * was given that `lookupService` returns; the plug-in looks its records up again in its next
 * activation.
 */
#ifndef QDL_HOST_MODELER_SERVICES_H
#define QDL_HOST_MODELER_SERVICES_H

#include <stdint.h>

#include "messages.h"
#include "values.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QDL_SERVICE_REQUEST "LWM: Dynamic Request"
#define QDL_SERVICE_MONITOR "LWM: Dynamic Monitor"
#define QDL_SERVICE_STATE_QUERY "LWM: State Query"
#define QDL_SERVICE_FILE_REQUEST "File Request"
#define QDL_SERVICE_WEIGHT_MAPS "Weight Maps"
#define QDL_CLASS_COMMAND_SEQUENCE "CommandSequence"

/* Layer selections for counts and scans. */
enum {
    QDL_LAYERS_FIRST_EDITED = 0,
    QDL_LAYERS_EDITED = 1,
    QDL_LAYERS_TEMPLATE = 2
};

/* Selection modes of `executeCommand`: 0 the whole edited layers, 1 honour the selection. */
enum { QDL_SELECT_GLOBAL = 0, QDL_SELECT_USER = 1 };

/* Result codes of `executeCommand`. */
enum {
    QDL_CMD_OK = 0,
    QDL_CMD_UNKNOWN = 1,
    QDL_CMD_BAD_ARGUMENTS = 2,
    QDL_CMD_WRITE_FAILED = 3
};

/* The arguments of `beginMeshEdit` (the only ones defined): two reserved zeros, then the kind of
 * session, 1 for a session that counts, scans and reads the layers and changes nothing. */
enum { QDL_MESH_EDIT_RESERVED = 0, QDL_MESH_EDIT_READ = 1 };

/* The mode of `countPoints` and `countPolygons` (the only one defined): every element of the
 * selected layers, hidden ones included. */
enum { QDL_COUNT_ALL = 0 };

/* Opaque element identifiers, valid for the life of one mesh-edit session. */
typedef struct QdlPointTag *PointId;
typedef struct QdlPolygonTag *PolygonId;

typedef struct PointRecord {
    PointId id;
    double position[3];
} PointRecord;

typedef struct PolygonRecord {
    PolygonId id;
    int32_t pointCount;
    const PointId *points; /* pointCount identifiers, in the polygon's order */
} PolygonRecord;

/* Scan callbacks: return 0 to go on; a nonzero result stops the scan and is returned by it. */
typedef int (*PointScanFunc)(void *context, const PointRecord *point);
typedef int (*PolygonScanFunc)(void *context, const PolygonRecord *polygon);

/* A mesh-edit session, opened by `beginMeshEdit` and closed by its own `endMeshEdit`.  Every
 * operation takes the session's `state` first.  The records that the scans pass and that
 * `pointInfo` and `polygonInfo` answer stay valid until the session ends. */
typedef struct MeshEditSession {
    void *state;
    /* The number of points (polygons) of the layers `layerSelection` names (QDL_LAYERS_...),
     * counted as `mode` says (QDL_COUNT_ALL). */
    int (*countPoints)(void *state, int layerSelection, int mode);
    int (*countPolygons)(void *state, int layerSelection, int mode);
    /* Calls `callback(context, record)` for each point (polygon) of the selected layers in the
     * host's order, hidden ones included; 0, or the first nonzero callback result. */
    int (*scanPoints)(void *state, PointScanFunc callback, void *context, int layerSelection);
    int (*scanPolygons)(void *state, PolygonScanFunc callback, void *context, int layerSelection);
    /* The record of an element of this session, or null for an identifier it did not give. */
    const PointRecord *(*pointInfo)(void *state, PointId point);
    const PolygonRecord *(*polygonInfo)(void *state, PolygonId polygon);
    /* Fills the unit normal; (0, 0, 0) for fewer than three points or zero area.  Nonzero when
     * the normal is not zero. */
    int (*polygonNormal)(void *state, PolygonId polygon, double normal[3]);
    /* Ends the session and releases it: (session, code, 0).  `code` is 0 when the plug-in's work
     * over the session succeeded, else the nonzero result that ended it; a reading session has
     * changed nothing, so the host only releases it.  The last argument is reserved and 0.
     * Afterwards the session, its identifiers and its records are invalid. */
    void (*endMeshEdit)(struct MeshEditSession *session, int code, int reserved);
} MeshEditSession;

/* The activation's local record, valid until the activation returns. */
typedef struct CommandSequence {
    void *data;
    /* The code of a command name, 0 when the host has no such command. */
    int (*lookupCommand)(void *data, const char *name);
    /* Runs a command on the operands; 0 or an error code.  `result` may be null and is filled
     * at the host's discretion. */
    int (*executeCommand)(void *data, int code, int argCount, const RequestValue *args,
                          int selectionMode, RequestValue *result);
    /* Opens a mesh-edit session over the current layers, called as (data,
     * QDL_MESH_EDIT_RESERVED, QDL_MESH_EDIT_RESERVED, QDL_MESH_EDIT_READ): no other arguments
     * are defined.  Null when no session can be had.  The session stays valid until it is
     * passed to its own `endMeshEdit`. */
    MeshEditSession *(*beginMeshEdit)(void *data, int reserved, int reservedToo, int kind);
} CommandSequence;

/* "LWM: Dynamic Request": modal requesters built control by control. */
typedef struct Requester Requester;
typedef struct DynamicRequestFuncs {
    Requester *(*createRequester)(const char *title);
    /* The control's handle, negative on failure.  Label and description are copied at once. */
    int (*addRequesterControl)(Requester *requester, const char *label,
                               const ControlDescription *description);
    int (*setRequesterValue)(Requester *requester, int handle, const RequestValue *value);
    /* Fills the record's type code and value.  For a text control the record is pointed at the
     * host's own copy of the text (valid until the requester is destroyed) and its length field
     * set to the text's length; the caller copies what it keeps. */
    int (*getRequesterValue)(Requester *requester, int handle, RequestValue *value);
    /* Blocks until the user closes the requester; 0 when cancelled. */
    int (*postRequester)(Requester *requester);
    void (*destroyRequester)(Requester *requester);
} DynamicRequestFuncs;

/* "LWM: Dynamic Monitor": a progress monitor the user can stop. */
typedef struct Monitor {
    void *data;
    void (*initMonitor)(void *data, int total);
    /* Advances by `increment`; nonzero when the user asked to stop. */
    int (*stepMonitor)(void *data, int increment);
    void (*doneMonitor)(void *data);
} Monitor;

typedef struct DynamicMonitorFuncs {
    Monitor *(*createMonitor)(const char *title, const char *caption);
    void (*destroyMonitor)(Monitor *monitor);
} DynamicMonitorFuncs;

/* "LWM: State Query". */
enum { QDL_MASK_EDITED = 1, QDL_MASK_EMPTY = 5 };
typedef struct StateQueryFuncs {
    int (*layerCount)(void);
    /* Bit b stands for layer b + 1. */
    uint32_t (*layerMask)(int which);
} StateQueryFuncs;

/* "File Request": the service record is this function itself.  Copies the chosen name into the
 * buffer (cut to `length`) and returns 1, or returns 0 on a cancel and leaves the buffer alone. */
typedef int (*FileRequestFunc)(const char *title, const char *name, const char *folder,
                               char *buffer, int length);

/* "Weight Maps": the weight maps of the template layers, each a number for some of their
 * points (a painted density, say).  A host that keeps no weight maps does not offer it. */
typedef struct QdlWeightMapTag *WeightMapId;

/* Results of `findWeightMap`. */
enum { QDL_WEIGHT_MAP_NONE = 0, QDL_WEIGHT_MAP_FOUND = 1, QDL_WEIGHT_MAP_NO_MEMORY = -1 };

typedef struct WeightMapFuncs {
    /* Looks for the map named `name` (zero-terminated, compared byte for byte) among the weight
     * maps of the template layers: QDL_WEIGHT_MAP_FOUND with its identifier in *map; else
     * QDL_WEIGHT_MAP_NONE when no template layer has a map of that name, or
     * QDL_WEIGHT_MAP_NO_MEMORY when the host could not answer, both with *map null.  The
     * identifier stays valid until the activation returns. */
    int (*findWeightMap)(const char *name, WeightMapId *map);
    /* The weight that `map` holds for `point`, an identifier the open mesh-edit session gave:
     * 1 with the weight in *weight, as the map holds it (not clamped); 0 with *weight = 0 when
     * the map holds none for that point (one of a layer without the map, or of no layer). */
    int (*pointWeight)(WeightMapId map, PointId point, double *weight);
} WeightMapFuncs;

#ifdef __cplusplus
}
#endif

#endif
