// The location stage: the template gathered through the mesh-edit session, sampled by the
// kernel of the "Locations:" mode into the location (and normal) table.
#pragma once

#include <stdint.h>

#include "base/random.h"
#include "host/modeler_services.h"
#include "host/module.h"
#include "host/values.h"
#include "lite/sampling.h"

namespace qlite {

// Sets the location count and fills the location table; LITE_OK, or the error of the scan or of
// the template (LITE_STOPPED degenerate, no weight or out of memory, LITE_TEMPLATE_OR_LAYER not
// tripled) after its message.
int gatherLocations(LookupServiceFunc lookupService, CommandSequence *cs);

// The weights of the scanned polygons, in scan order, and their running sums (the same
// left-to-right additions the choice is defined by).
struct PolygonWeights {
    MeshEditSession *session;
    int polygonCount;  // entries the tables hold: the template's polygon count
    int nextIndex;     // entries recorded so far
    double *runningSums;
    double weightTotal;
    int lastPositive;  // the last entry of positive weight, -1 while there is none
};

// The template gathered for "Along Edges": per polygon its corners, the length of each edge
// (the closing one included) and the perimeter.
struct TemplateEdges {
    PolygonWeights table;
    EdgePolygon *polygons;
    EdgeCorner *corners;
    int64_t cornerCount, cornerCapacity;
    int uniformCorners;  // the corner count of every polygon scanned so far when they all have
                         // the same (their corners then follow each other), else 0
};

// The template gathered for "On Polygons": per triangle its first point, its two edges from
// there and (when aligning) its normal.
struct TemplateTriangles {
    PolygonWeights table;
    bool align, angleDependent;
    double limit;  // cos of the limit angle, for the angle-dependent weights
    TriangleGeometry *triangles;
    CoordinateSet *normals;
};

// The two halves of each weighted mode: the scan through the session, then the draws and the
// locations.  Each gives LITE_OK, or LITE_STOPPED or LITE_TEMPLATE_OR_LAYER (or the scan's own
// code) after its message; release after either.
int gatherEdges(MeshEditSession *session, TemplateEdges *edges);
int placeOnEdges(const TemplateEdges *edges, HostRandom *random, int n, CoordinateSet *locations);
void releaseEdges(TemplateEdges *edges);

int gatherTriangles(MeshEditSession *session, TemplateTriangles *triangles);
int placeOnTriangles(const TemplateTriangles *triangles, HostRandom *random, int n,
                     CoordinateSet *locations, CoordinateSet *normals);
void releaseTriangles(TemplateTriangles *triangles);

}  // namespace qlite
