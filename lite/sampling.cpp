// The three samplers and the conversion of host random draws to [0, 1].
//
// Weighted choices follow the running-sum rule (the first entry whose running sum exceeds the
// drawn value R) but search a table of running sums built during the scan, by the very same
// additions, with a binary search: the same entry every time, without a pass over all entries
// per copy.
#include "lite/sampling.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "lite/driver.h"
#include "lite/records.h"
#include "lite/state.h"

namespace {

const double kUnitScale = 1.0 / 32767;
const double kMinEdgeLength = 1e-6;
const double kPi10 = 3.1415926536;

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

// Length of edge e of a polygon: from point e to point (e + 1) modulo the point count.
double edgeLength(MeshEditSession *s, const PolygonRecord *poly, int e, double a[3], double b[3]) {
    pointPosition(s, poly->points[e], a);
    pointPosition(s, poly->points[(e + 1) % poly->pointCount], b);
    return distanceBetween(a, b);
}

// What both weighted samplers keep per scanned polygon, in scan order: its identifier, its
// weight (perimeter or area) and the running sum of the weights up to it, which the choice of
// a polygon searches.  Lives for one sampler call.
struct WeightedPolygons {
    int polygonCount;  // entries the tables hold: the template's polygon count
    int nextIndex;     // entries recorded so far
    PolygonId *polygonIds;
    double *weights;
    double *runningSums;
    double weightTotal;
    int lastPositive;  // the last entry of positive weight, -1 while there is none
};

// Triangle table for the polygon mode: the weights and each triangle's first point and edges.
struct TriangleSampler {
    MeshEditSession *session;
    WeightedPolygons table;
    CoordinateSet *origins;
    CoordinateSet *firstEdges;
    CoordinateSet *secondEdges;
};

// Polygon table for the edge mode: the weights are the perimeters.
struct EdgeSampler {
    MeshEditSession *session;
    WeightedPolygons table;
};

const char kTooManyPolygons[] = "The template delivered more polygons than it counted.";
const char kNoMemory[] = "Not enough memory to sample the template.";

// calloc that gives a usable pointer for zero entries too.
void *zeroed(int count, size_t size) { return calloc(count > 0 ? (size_t)count : 1, size); }

// Sizes the table by the template's polygon count; false when out of memory.
bool openWeights(WeightedPolygons *t, MeshEditSession *s) {
    memset(t, 0, sizeof *t);
    t->lastPositive = -1;
    t->polygonCount = s->countPolygons(s->state, QDL_LAYERS_TEMPLATE, 0);
    if (t->polygonCount < 0) t->polygonCount = 0;
    t->polygonIds = (PolygonId *)zeroed(t->polygonCount, sizeof(PolygonId));
    t->weights = (double *)zeroed(t->polygonCount, sizeof(double));
    t->runningSums = (double *)zeroed(t->polygonCount, sizeof(double));
    return t->polygonIds && t->weights && t->runningSums;
}

void closeWeights(WeightedPolygons *t) {
    free(t->polygonIds);
    free(t->weights);
    free(t->runningSums);
}

// The index the next scanned polygon gets; -1 (after the message) when the scan delivers more
// polygons than the template counted, which would run past the tables.
int nextEntry(const WeightedPolygons *t) {
    if (t->nextIndex < t->polygonCount) return t->nextIndex;
    showError(kTooManyPolygons);
    return -1;
}

// Records the weight of the entry `nextEntry` gave and adds it to the running sum.
void recordWeight(WeightedPolygons *t, double w) {
    int k = t->nextIndex++;
    t->weights[k] = w;
    t->weightTotal += w;
    t->runningSums[k] = t->weightTotal;
    if (w > 0) t->lastPositive = k;
}

// True when the total weight cannot be sampled from: zero, or not a finite number.
bool unusableTotal(const WeightedPolygons *t) {
    return !(t->weightTotal > 0.0) || !isfinite(t->weightTotal);
}

// The entry a draw u picks: the first whose running sum exceeds u x total, else the last entry
// of positive weight (u at the very top of the range).
int chooseEntry(const WeightedPolygons *t, double u) {
    return chooseByRunningSum(t->runningSums, t->nextIndex, u * t->weightTotal, t->lastPositive);
}

// Records one polygon's perimeter, the closing edge included; a polygon of fewer than two
// points weighs 0 and keeps no identifier.
int scanEdgePolygon(void *context, const PolygonRecord *poly) {
    EdgeSampler *es = (EdgeSampler *)context;
    int k = nextEntry(&es->table);
    if (k < 0) return LITE_STOPPED;
    double perimeter = 0.0;
    if (poly->pointCount >= 2) {
        double a[3], b[3];
        for (int e = 0; e < poly->pointCount; ++e) perimeter += edgeLength(es->session, poly, e, a, b);
        es->table.polygonIds[k] = poly->id;
    }
    recordWeight(&es->table, perimeter);
    return 0;
}

// The point at fraction t of the edge that length L falls on.  L at the very end of the
// perimeter (the top draw) falls on no edge and takes the last one, the closing edge.
void pointOnPolygonEdge(MeshEditSession *s, const PolygonRecord *poly, double L, double t,
                        CoordinateSet *out) {
    double a[3], b[3];
    double run = 0.0;
    for (int e = 0; e < poly->pointCount; ++e) {
        run += edgeLength(s, poly, e, a, b);
        if (L < run) break;
    }
    out->x = a[0] + t * (b[0] - a[0]);
    out->y = a[1] + t * (b[1] - a[1]);
    out->z = a[2] + t * (b[2] - a[2]);
}

// The area of the triangle spanned by E1 and E2 of lengths l1 and l2; 0 when rounding pushes
// a collinear triangle's 1 - c * c below zero.
double triangleArea(const double e1[3], const double e2[3], double l1, double l2) {
    double c = (e1[0] / l1) * (e2[0] / l2) + (e1[1] / l1) * (e2[1] / l2) +
               (e1[2] / l1) * (e2[2] / l2);
    double sine2 = 1.0 - c * c;
    return sine2 < 0.0 ? 0.0 : l1 * l2 * sqrt(sine2) * 0.5;
}

// The share of a triangle of area A with angle dependence on: only a normal pointing more
// upwards than the limit angle allows gets a weight, the larger the steeper it faces up.
double angleDependentWeight(MeshEditSession *s, PolygonId id, double area) {
    double n[3] = {0, 0, 0};
    s->polygonNormal(s->state, id, n);
    double limit = cos(settingFloat(SLOT_ANGLE_LIMIT) * kPi10 / 180);
    return n[1] > limit ? (n[1] - limit) * area : 0.0;
}

// Records one triangle's origin, edges and weight; refuses polygons of more than three points
// and triangles with a first or second edge too short to measure.  Fewer than three points
// weigh 0.
int scanTriangle(void *context, const PolygonRecord *poly) {
    TriangleSampler *ts = (TriangleSampler *)context;
    if (poly->pointCount > 3) {
        showError("Template object must be tripled.");
        return LITE_TEMPLATE_OR_LAYER;
    }
    int k = nextEntry(&ts->table);
    if (k < 0) return LITE_STOPPED;
    ts->table.polygonIds[k] = poly->id;
    double w = 0.0;
    if (poly->pointCount == 3) {
        double p0[3], p1[3], p2[3];
        pointPosition(ts->session, poly->points[0], p0);
        pointPosition(ts->session, poly->points[1], p1);
        pointPosition(ts->session, poly->points[2], p2);
        double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        ts->origins[k] = CoordinateSet{p0[0], p0[1], p0[2]};
        ts->firstEdges[k] = CoordinateSet{e1[0], e1[1], e1[2]};
        ts->secondEdges[k] = CoordinateSet{e2[0], e2[1], e2[2]};
        double l1 = distanceBetween(p0, p1), l2 = distanceBetween(p0, p2);
        if (l1 < kMinEdgeLength || l2 < kMinEdgeLength) {
            showError("Degenerate template polygon found.  Aborting.");
            return LITE_STOPPED;
        }
        w = triangleArea(e1, e2, l1, l2);
        if (settingOn(SLOT_ANGLE_DEPENDENT)) w = angleDependentWeight(ts->session, poly->id, w);
    }
    recordWeight(&ts->table, w);
    return 0;
}

int scanPoint(void *context, const PointRecord *point) {
    int *k = (int *)context;
    if (*k < g_lite.locationCount) {
        g_lite.copyLocations[*k] = CoordinateSet{point->position[0], point->position[1],
                                                 point->position[2]};
        ++*k;
    }
    return 0;
}

// Places every copy on the edges, three draws per copy: polygon, edge, position on the edge.
void placeAlongEdges(EdgeSampler *es) {
    MeshEditSession *s = es->session;
    for (int i = 0; i < g_lite.locationCount; ++i) {
        double u1 = unitRandom(), u2 = unitRandom(), u3 = unitRandom();
        int j = chooseEntry(&es->table, u1);
        const PolygonRecord *poly = s->polygonInfo(s->state, es->table.polygonIds[j]);
        if (!poly || poly->pointCount < 2) continue;
        pointOnPolygonEdge(s, poly, u2 * es->table.weights[j], u3, &g_lite.copyLocations[i]);
    }
}

// Places every copy inside the triangles: one draw for the triangle, then pairs until their
// sum is at most 1.
void placeOnTriangles(TriangleSampler *ts) {
    bool align = settingOn(SLOT_ALIGN);
    for (int i = 0; i < g_lite.locationCount; ++i) {
        int j = chooseEntry(&ts->table, unitRandom());
        double a = 1.0, b = 1.0;
        while (a + b > 1.0) {
            a = unitRandom();
            b = unitRandom();
        }
        const CoordinateSet &o = ts->origins[j], &f = ts->firstEdges[j], &e = ts->secondEdges[j];
        g_lite.copyLocations[i] =
            CoordinateSet{o.x + a * f.x + b * e.x, o.y + a * f.y + b * e.y, o.z + a * f.z + b * e.z};
        if (align) {
            double n[3] = {0, 0, 0};
            ts->session->polygonNormal(ts->session->state, ts->table.polygonIds[j], n);
            g_lite.copyNormals[i] = CoordinateSet{n[0], n[1], n[2]};
        }
    }
}

}  // namespace

double unitRandom() { return hostRandomNext(&g_lite.random) * kUnitScale; }

int chooseByRunningSum(const double *runningSums, int count, double r, int fallback) {
    // The running sums never decrease (weights are never negative), so "not yet above r" holds
    // for a prefix of the table; written as !(sum <= r) it matches the linear search even when
    // a sum is not a number.
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (!(runningSums[mid] <= r))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < count ? lo : fallback;
}

int sampleAtPoints(MeshEditSession *session) {
    int k = 0;
    return session->scanPoints(session->state, scanPoint, &k, QDL_LAYERS_TEMPLATE);
}

int sampleAlongEdges(MeshEditSession *session) {
    EdgeSampler es;
    es.session = session;
    int r = 0;
    if (!openWeights(&es.table, session)) {
        showError(kNoMemory);
        r = LITE_STOPPED;
    }
    if (r == 0) r = session->scanPolygons(session->state, scanEdgePolygon, &es, QDL_LAYERS_TEMPLATE);
    if (r == 0 && unusableTotal(&es.table)) {
        showError("The template object has no edges to place copies on.");
        r = LITE_STOPPED;
    }
    if (r == 0) placeAlongEdges(&es);
    closeWeights(&es.table);
    return r;
}

int sampleOnPolygons(MeshEditSession *session) {
    TriangleSampler ts;
    ts.session = session;
    bool held = openWeights(&ts.table, session);
    int n = ts.table.polygonCount;
    ts.origins = (CoordinateSet *)zeroed(n, sizeof(CoordinateSet));
    ts.firstEdges = (CoordinateSet *)zeroed(n, sizeof(CoordinateSet));
    ts.secondEdges = (CoordinateSet *)zeroed(n, sizeof(CoordinateSet));
    int r = 0;
    if (!held || !ts.origins || !ts.firstEdges || !ts.secondEdges) {
        showError(kNoMemory);
        r = LITE_STOPPED;
    }
    if (r == 0) r = session->scanPolygons(session->state, scanTriangle, &ts, QDL_LAYERS_TEMPLATE);
    if (r == 0 && unusableTotal(&ts.table)) {
        showError(settingOn(SLOT_ANGLE_DEPENDENT)
                      ? "No template triangle faces upwards within the limit angle."
                      : "The template object has no triangle to place copies on.");
        r = LITE_STOPPED;
    }
    if (r == 0) placeOnTriangles(&ts);
    closeWeights(&ts.table);
    free(ts.origins);
    free(ts.firstEdges);
    free(ts.secondEdges);
    return r;
}
