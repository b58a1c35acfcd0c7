// The location stage: gathers the template once through the mesh-edit session into plain
// arrays (one entry per template polygon, in scan order), checks it, and hands the arrays to
// the sampling kernels.  Every message of the stage is shown here.
#include "lite/locations.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/numeric.h"
#include "base/tables.h"

#include "lite/angles.h"
#include "lite/driver.h"
#include "lite/records.h"
#include "lite/sampling.h"
#include "lite/state.h"

namespace qlite {
namespace {

const double kMinEdgeLength = 1e-6;

const char kTooManyPolygons[] = "The template delivered more polygons than it counted.";
const char kNoMemory[] = "Not enough memory to sample the template.";

// Candidates drawn at most per copy asked for at the minimum distance.
const int kCandidatesPerCopy = 30;

// One error line about a density map, its name quoted in it.
void showMapError(const char *before, const char *name, const char *after) {
    char message[DENSITY_MAP_NAME_BYTES + 96];
    snprintf(message, sizeof message, "%s\"%s\"%s", before, name, after);
    showError(message);
}

// A point's position, (0, 0, 0) when the host has no record for it.
void pointPosition(MeshEditSession *s, PointId id, double out[3]) {
    const PointRecord *p = s->pointInfo(s->state, id);
    if (p) {
        memcpy(out, p->position, sizeof p->position);
    } else {
        out[0] = out[1] = out[2] = 0.0;
    }
}

double distanceBetween(const double a[3], const double b[3]) {
    double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

// A table of `count` entries that the scan fills entry by entry (nothing is read before it is
// written), or null when out of memory; usable for zero entries too.  The kernels read it at
// random.  Released with free().
void *scanTable(int64_t count, size_t size) {
    size_t entries = count > 0 ? (size_t)count : 1;
    if (entries > SIZE_MAX / size) return nullptr;
    return randomAccessBlock(entries * size);
}

// Sizes the table by the template's polygon count; LITE_OK or LITE_NO_MEMORY.
int openWeights(PolygonWeights *t, MeshEditSession *s) {
    memset(t, 0, sizeof *t);
    t->session = s;
    t->lastPositive = -1;
    t->polygonCount = s->countPolygons(s->state, QDL_LAYERS_TEMPLATE, QDL_COUNT_ALL);
    if (t->polygonCount < 0) t->polygonCount = 0;
    t->runningSums = (double *)scanTable(t->polygonCount, sizeof(double));
    return t->runningSums ? LITE_OK : LITE_NO_MEMORY;
}

// The index the next scanned polygon gets; -1 (after the message) when the scan delivers more
// polygons than the template counted, which would run past the tables.
int nextEntry(const PolygonWeights *t) {
    if (t->nextIndex < t->polygonCount) return t->nextIndex;
    showError(kTooManyPolygons);
    return -1;
}

void recordWeight(PolygonWeights *t, double w) {
    int k = t->nextIndex++;
    t->weightTotal += w;
    t->runningSums[k] = t->weightTotal;
    if (w > 0) t->lastPositive = k;
}

// True when the total weight cannot be sampled from: zero, or not a finite number.
bool unusableTotal(const PolygonWeights *t) {
    return !(t->weightTotal > 0.0) || !isfinite(t->weightTotal);
}

// Builds the choice over the recorded entries; LITE_OK, or LITE_STOPPED after the message when
// out of memory.
int openChoice(const PolygonWeights *t, WeightChoice *choice) {
    if (buildWeightChoice(t->runningSums, t->nextIndex, t->lastPositive, choice) == SAMPLE_OK)
        return LITE_OK;
    showError(kNoMemory);
    return LITE_STOPPED;
}

// ---- Along Edges ------------------------------------------------------------------------

// Room for `more` corners; LITE_OK or LITE_NO_MEMORY.
int reserveCorners(TemplateEdges *g, int64_t more) {
    if (g->cornerCount + more <= g->cornerCapacity) return LITE_OK;
    // Room for three corners per polygon first (a tripled template), then twice as much.
    int64_t capacity = g->cornerCapacity > 0 ? 2 * g->cornerCapacity
                                             : 3 * (int64_t)g->table.polygonCount + 1024;
    while (capacity < g->cornerCount + more) capacity *= 2;
    EdgeCorner *corners = (EdgeCorner *)scanTable(capacity, sizeof(EdgeCorner));
    if (!corners) return LITE_NO_MEMORY;
    if (g->cornerCount > 0)
        memcpy(corners, g->corners, sizeof(EdgeCorner) * (size_t)g->cornerCount);
    free(g->corners);
    g->corners = corners;
    g->cornerCapacity = capacity;
    return LITE_OK;
}

// Records one polygon's corners, its edge lengths and its perimeter, the closing edge
// included; a polygon of fewer than two points weighs 0 and keeps no corners.
int scanEdgePolygon(void *context, const PolygonRecord *poly) {
    TemplateEdges *g = (TemplateEdges *)context;
    int k = nextEntry(&g->table);
    if (k < 0) return LITE_STOPPED;
    double perimeter = 0.0;
    int64_t first = g->cornerCount;
    int m = poly->pointCount;
    if (m >= 2) {
        if (reserveCorners(g, m) != LITE_OK) {
            showError(kNoMemory);
            return LITE_STOPPED;
        }
        MeshEditSession *s = g->table.session;
        EdgeCorner *c = g->corners + g->cornerCount;
        double first[3], a[3], b[3];
        pointPosition(s, poly->points[0], first);
        memcpy(a, first, sizeof a);
        for (int e = 0; e < m; ++e) {
            if (e + 1 < m)
                pointPosition(s, poly->points[e + 1], b);
            else
                memcpy(b, first, sizeof b);
            double length = distanceBetween(a, b);
            c[e] = EdgeCorner{CoordinateSet{a[0], a[1], a[2]}, length};
            perimeter += length;
            memcpy(a, b, sizeof a);
        }
        g->cornerCount += m;
    }
    int32_t corners = (int32_t)(g->cornerCount - first);
    g->polygons[k] = EdgePolygon{first, corners, perimeter};
    if (k == 0)
        g->uniformCorners = corners;
    else if (corners != g->uniformCorners)
        g->uniformCorners = 0;
    recordWeight(&g->table, perimeter);
    return LITE_OK;
}

}  // namespace

// Gathers the edge arrays; LITE_OK, or the scan's or the template's error after its message.
int gatherEdges(MeshEditSession *session, TemplateEdges *g) {
    memset(g, 0, sizeof *g);
    int held = openWeights(&g->table, session);
    int n = g->table.polygonCount;
    g->polygons = (EdgePolygon *)scanTable(n, sizeof(EdgePolygon));
    if (held != LITE_OK || !g->polygons) {
        showError(kNoMemory);
        return LITE_STOPPED;
    }
    int r = session->scanPolygons(session->state, scanEdgePolygon, g, QDL_LAYERS_TEMPLATE);
    if (r == LITE_OK && unusableTotal(&g->table)) {
        showError("The template object has no edges to place copies on.");
        r = LITE_STOPPED;
    }
    return r;
}

void releaseEdges(TemplateEdges *g) {
    free(g->table.runningSums);
    free(g->polygons);
    free(g->corners);
    memset(g, 0, sizeof *g);
}

// Places the copies on the gathered edges; LITE_OK, or LITE_STOPPED after the message when out
// of memory.
int placeOnEdges(const TemplateEdges *g, HostRandom *random, int n, CoordinateSet *locations) {
    WeightChoice choice;
    int r = openChoice(&g->table, &choice);
    if (r != LITE_OK) return r;
    // One corner count for every polygon (a tripled template) spares the polygon records.
    EdgeArrays arrays = {g->table.nextIndex, g->polygons, g->corners, g->uniformCorners};
    sampleEdges(&arrays, &choice, random, n, locations);
    releaseWeightChoice(&choice);
    return LITE_OK;
}

namespace {

// ---- On Polygons ------------------------------------------------------------------------

// The area of the triangle spanned by E1 and E2 of lengths l1 and l2; 0 when rounding pushes
// a collinear triangle's 1 - c * c below zero.
double triangleArea(const double e1[3], const double e2[3], double l1, double l2) {
    double c = (e1[0] / l1) * (e2[0] / l2) + (e1[1] / l1) * (e2[1] / l2) +
               (e1[2] / l1) * (e2[2] / l2);
    double sine2 = 1.0 - c * c;
    return sine2 < 0.0 ? 0.0 : l1 * l2 * sqrt(sine2) * 0.5;
}

// A corner's weight in the density map, clamped to [0, 1]; 0 where the map holds none.
double cornerWeight(const DensityMap *d, PointId point) {
    double w = 0.0;
    if (!d->service->pointWeight(d->map, point, &w)) return 0.0;
    return !(w > 0.0) ? 0.0 : w > 1.0 ? 1.0 : w;
}

// Widens `extent` to the largest magnitude of a point's coordinates.
void widenExtent(double *extent, const double p[3]) {
    for (int k = 0; k < 3; ++k)
        if (fabs(p[k]) > *extent) *extent = fabs(p[k]);
}

// Records one triangle's origin, edges, weight and (when aligning) normal; refuses polygons of
// more than three points and triangles with a first or second edge too short to measure.
// Fewer than three points weigh 0.  With angle dependence only a normal pointing more upwards
// than the limit angle allows gets a weight, the larger the steeper it faces up; with a density
// map the weight is then multiplied by the mean of the corners' weights.
int scanTriangle(void *context, const PolygonRecord *poly) {
    TemplateTriangles *g = (TemplateTriangles *)context;
    if (poly->pointCount > 3) {
        showError("Template object must be tripled.");
        return LITE_TEMPLATE_OR_LAYER;
    }
    int k = nextEntry(&g->table);
    if (k < 0) return LITE_STOPPED;
    double w = 0.0;
    g->triangles[k] = TriangleGeometry{};
    if (g->align) g->normals[k] = CoordinateSet{0, 0, 0};
    if (poly->pointCount == 3) {
        MeshEditSession *s = g->table.session;
        double p0[3], p1[3], p2[3];
        pointPosition(s, poly->points[0], p0);
        pointPosition(s, poly->points[1], p1);
        pointPosition(s, poly->points[2], p2);
        double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        g->triangles[k] = TriangleGeometry{CoordinateSet{p0[0], p0[1], p0[2]},
                                           CoordinateSet{e1[0], e1[1], e1[2]},
                                           CoordinateSet{e2[0], e2[1], e2[2]}};
        double l1 = distanceBetween(p0, p1), l2 = distanceBetween(p0, p2);
        if (l1 < kMinEdgeLength || l2 < kMinEdgeLength) {
            showError("Degenerate template polygon found.  Aborting.");
            return LITE_STOPPED;
        }
        w = triangleArea(e1, e2, l1, l2);
        if (g->angleDependent || g->align) {
            double n[3] = {0, 0, 0};
            s->polygonNormal(s->state, poly->id, n);
            if (g->angleDependent) w = n[1] > g->limit ? (n[1] - g->limit) * w : 0.0;
            if (g->align) g->normals[k] = CoordinateSet{n[0], n[1], n[2]};
        }
        if (g->density.service) {
            g->shareTotal += w;
            const DensityMap *d = &g->density;
            double mean = (cornerWeight(d, poly->points[0]) + cornerWeight(d, poly->points[1]) +
                           cornerWeight(d, poly->points[2])) / 3;
            w = w * mean;
        }
        if (g->distance > 0.0) {
            widenExtent(&g->extent, p0);
            widenExtent(&g->extent, p1);
            widenExtent(&g->extent, p2);
        }
    }
    recordWeight(&g->table, w);
    return LITE_OK;
}

// The minimum distance of "On Polygons": the setting when it is a positive number, else none.
double minimumDistance() {
    double d = settingFloat(SLOT_MIN_DISTANCE);
    return d > 0.0 && isfinite(d) ? d : 0.0;
}

}  // namespace

int openDensityMap(LookupServiceFunc lookupService, const char *name, DensityMap *d) {
    memset(d, 0, sizeof *d);
    WeightMapFuncs *service =
        lookupService ? (WeightMapFuncs *)lookupService(QDL_SERVICE_WEIGHT_MAPS, nullptr) : nullptr;
    if (!service) {
        showError("This host cannot read weight maps.");
        return LITE_MISSING_SERVICE;
    }
    WeightMapId map = nullptr;
    int found = service->findWeightMap(name, &map);
    if (found == QDL_WEIGHT_MAP_NO_MEMORY) {
        showError(kNoMemory);
        return LITE_STOPPED;
    }
    if (found != QDL_WEIGHT_MAP_FOUND || !map) {
        showMapError("The template has no weight map named ", name, ".");
        return LITE_STOPPED;
    }
    *d = DensityMap{service, map, name};
    return LITE_OK;
}

// Gathers the triangle arrays (normals when aligning); LITE_OK, or the scan's or the template's
// error after its message.
int gatherTriangles(MeshEditSession *session, const DensityMap *density, TemplateTriangles *g) {
    memset(g, 0, sizeof *g);
    g->align = settingOn(SLOT_ALIGN);
    g->angleDependent = settingOn(SLOT_ANGLE_DEPENDENT);
    g->limit = qdlCos(settingFloat(SLOT_ANGLE_LIMIT) * kPiTenDecimals / 180);
    if (density) g->density = *density;
    g->distance = minimumDistance();
    int held = openWeights(&g->table, session);
    int n = g->table.polygonCount;
    g->triangles = (TriangleGeometry *)scanTable(n, sizeof(TriangleGeometry));
    if (g->align) g->normals = (CoordinateSet *)scanTable(n, sizeof(CoordinateSet));
    if (held != LITE_OK || !g->triangles || (g->align && !g->normals)) {
        showError(kNoMemory);
        return LITE_STOPPED;
    }
    int r = session->scanPolygons(session->state, scanTriangle, g, QDL_LAYERS_TEMPLATE);
    if (r == LITE_OK && unusableTotal(&g->table)) {
        // The map is to blame only where the triangles had a share without it.
        if (g->density.service && g->shareTotal > 0.0 && isfinite(g->shareTotal))
            showMapError("The weight map ", g->density.name, " leaves no template triangle a share.");
        else
            showError(g->angleDependent ? "No template triangle faces upwards within the limit angle."
                                        : "The template object has no triangle to place copies on.");
        r = LITE_STOPPED;
    }
    return r;
}

void releaseTriangles(TemplateTriangles *g) {
    free(g->table.runningSums);
    free(g->triangles);
    free(g->normals);
    memset(g, 0, sizeof *g);
}

// Places the copies in the gathered triangles, at the minimum distance when there is one;
// LITE_OK, or LITE_STOPPED after the message when out of memory.
int placeOnTriangles(const TemplateTriangles *g, HostRandom *random, int n,
                     CoordinateSet *locations, CoordinateSet *normals, int *placed) {
    *placed = 0;
    WeightChoice choice;
    int r = openChoice(&g->table, &choice);
    if (r != LITE_OK) return r;
    TriangleArrays arrays = {g->table.nextIndex, g->triangles, g->normals};
    CoordinateSet *aligned = g->align ? normals : nullptr;
    if (g->distance > 0.0 && n > 0) {
        SpacingGrid grid;
        if (buildSpacingGrid(n, g->distance, g->extent, &grid) != SAMPLE_OK) {
            releaseWeightChoice(&choice);
            showError(kNoMemory);
            return LITE_STOPPED;
        }
        *placed = sampleTrianglesApart(&arrays, &choice, random, n,
                                       (int64_t)kCandidatesPerCopy * n, &grid, locations, aligned);
        releaseSpacingGrid(&grid);
    } else {
        sampleTriangles(&arrays, &choice, random, n, locations, aligned);
        *placed = n;
    }
    releaseWeightChoice(&choice);
    return LITE_OK;
}

namespace {

// ---- At Every Point ---------------------------------------------------------------------

int scanPoint(void *context, const PointRecord *point) {
    int *k = (int *)context;
    if (*k < gLite.locationCount) {
        gLite.copyLocations[*k] = CoordinateSet{point->position[0], point->position[1],
                                                 point->position[2]};
        ++*k;
    }
    return LITE_OK;
}

int sampleAlongEdges(MeshEditSession *session) {
    TemplateEdges g;
    int r = gatherEdges(session, &g);
    if (r == LITE_OK) r = placeOnEdges(&g, &gLite.random, gLite.locationCount, gLite.copyLocations);
    releaseEdges(&g);
    return r;
}

// With a minimum distance the copies that fit may be fewer than asked for: the run goes on with
// those, and says how many.
int sampleOnPolygons(MeshEditSession *session, const DensityMap *density) {
    TemplateTriangles g;
    int r = gatherTriangles(session, density, &g);
    int placed = 0;
    if (r == LITE_OK)
        r = placeOnTriangles(&g, &gLite.random, gLite.locationCount, gLite.copyLocations,
                             gLite.copyNormals, &placed);
    releaseTriangles(&g);
    if (r == LITE_OK && placed < gLite.locationCount) {
        char message[96];
        snprintf(message, sizeof message, "Only %d of %d copies fit at the minimum distance.",
                 placed, gLite.locationCount);
        showInfo(message);
        gLite.copiesCut = true;
        gLite.copiesFit = placed;
    }
    return r;
}

int sampleAtPoints(MeshEditSession *session) {
    int k = 0;
    return session->scanPoints(session->state, scanPoint, &k, QDL_LAYERS_TEMPLATE);
}

}  // namespace

int gatherLocations(LookupServiceFunc lookupService, CommandSequence *cs) {
    gLite.locationCount = countCopies(cs);
    if (gLite.locationCount > gLite.copyCount) gLite.locationCount = gLite.copyCount;
    // The density map, like every "(Polygons only)" setting, counts only on polygons; it is
    // found before the template is read, so an unknown name reads nothing.
    DensityMap density;
    bool onPolygons = settingIndex(SLOT_LOCATIONS) == LOCATIONS_ON_POLYGONS;
    bool mapped = onPolygons && gLite.densityMapName[0] != '\0';
    if (mapped) {
        int found = openDensityMap(lookupService, gLite.densityMapName, &density);
        if (found != LITE_OK) return found;
    }
    MeshEditSession *session = cs->beginMeshEdit(cs->data, QDL_MESH_EDIT_RESERVED,
                                                 QDL_MESH_EDIT_RESERVED, QDL_MESH_EDIT_READ);
    if (!session) {
        showError(kNoSession);
        return LITE_STOPPED;
    }
    int r = LITE_OK;
    switch (settingIndex(SLOT_LOCATIONS)) {
        case LOCATIONS_ON_POLYGONS: r = sampleOnPolygons(session, mapped ? &density : nullptr); break;
        case LOCATIONS_ALONG_EDGES: r = sampleAlongEdges(session); break;
        case LOCATIONS_AT_EVERY_POINT: r = sampleAtPoints(session); break;
        default: break;
    }
    session->endMeshEdit(session, r, 0);
    return r;
}

}  // namespace qlite
