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
// the template (LITE_STOPPED degenerate, no weight, an unknown density map or out of memory,
// LITE_TEMPLATE_OR_LAYER not tripled, LITE_MISSING_SERVICE a density map without the host's
// weight map service) after its message.  When fewer copies than asked for fit at the minimum
// distance, it says so and sets `copiesCut` and `copiesFit` of the state.  `lookupService` is
// only called for a density map.
int gatherLocations(LookupServiceFunc lookupService, CommandSequence *cs);

// The density map of "On Polygons": the host's weight map service and the map it found.
struct DensityMap {
    WeightMapFuncs *service;  // null: no density map
    WeightMapId map;
    const char *name;
};

// Finds the map named `name` through the host's service; LITE_OK, or after its message
// LITE_MISSING_SERVICE (no service), LITE_STOPPED (no such map, or the host out of memory).
int openDensityMap(LookupServiceFunc lookupService, const char *name, DensityMap *density);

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
// there and (when aligning) its normal.  A triangle's weight is its area, times the slope
// factor with angle dependence, times the mean of its corners' weights (each clamped to
// [0, 1]) with a density map.
struct TemplateTriangles {
    PolygonWeights table;
    bool align, angleDependent;
    double limit;  // cos of the limit angle, for the angle-dependent weights
    DensityMap density;
    double shareTotal;  // with a density map: the weights without it, added up
    double distance;    // the minimum distance between locations, 0 for none
    double extent;      // with a distance: the largest magnitude of a triangle's coordinate
    TriangleGeometry *triangles;
    CoordinateSet *normals;
};

// The two halves of each weighted mode: the scan through the session, then the draws and the
// locations.  Each gives LITE_OK, or LITE_STOPPED or LITE_TEMPLATE_OR_LAYER (or the scan's own
// code) after its message; release after either.
int gatherEdges(MeshEditSession *session, TemplateEdges *edges);
int placeOnEdges(const TemplateEdges *edges, HostRandom *random, int n, CoordinateSet *locations);
void releaseEdges(TemplateEdges *edges);

// The settings come from the state; `density` is the map found by openDensityMap, or null.
// Placing gives in `placed` the number of locations filled: n, or fewer when no more fit at
// the minimum distance among 30 x n candidates.
int gatherTriangles(MeshEditSession *session, const DensityMap *density,
                    TemplateTriangles *triangles);
int placeOnTriangles(const TemplateTriangles *triangles, HostRandom *random, int n,
                     CoordinateSet *locations, CoordinateSet *normals, int *placed);
void releaseTriangles(TemplateTriangles *triangles);

}  // namespace qlite
