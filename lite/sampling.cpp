// The three samplers, the conversion of host random draws to [0, 1], and the alignment angles.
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

// Polygon table for the edge mode, for one call.
struct EdgeSampler {
    MeshEditSession *session;
    int polygonCount;
    int nextIndex;
    double *perimeters;
    double *runningSums;
    double weightTotal;
    int lastPositive;
    PolygonId *polygonIds;
};

// Triangle table for the polygon mode, for one call.
struct TriangleSampler {
    MeshEditSession *session;
    int polygonCount;
    int nextIndex;
    PolygonId *polygonIds;
    double *weights;
    double *runningSums;
    double weightTotal;
    int lastPositive;
    CoordinateSet *origins;
    CoordinateSet *firstEdges;
    CoordinateSet *secondEdges;
};

const char kTooManyPolygons[] = "The template delivered more polygons than it counted.";
const char kNoMemory[] = "Not enough memory to sample the template.";

// Records one polygon's perimeter, the closing edge included.
int scanEdgePolygon(void *context, const PolygonRecord *poly) {
    EdgeSampler *es = (EdgeSampler *)context;
    int k = es->nextIndex;
    if (k >= es->polygonCount) {
        showError(kTooManyPolygons);
        return LITE_STOPPED;
    }
    double perimeter = 0.0;
    if (poly->pointCount >= 2) {
        double a[3], b[3];
        for (int e = 0; e < poly->pointCount; ++e) perimeter += edgeLength(es->session, poly, e, a, b);
        es->weightTotal += perimeter;
        es->polygonIds[k] = poly->id;
        if (perimeter > 0) es->lastPositive = k;
    }
    es->perimeters[k] = perimeter;
    es->runningSums[k] = es->weightTotal;
    es->nextIndex++;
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

// True when a total weight cannot be sampled from: zero, or not a finite number.
bool unusableTotal(double total) { return !(total > 0.0) || !isfinite(total); }

// Records one triangle's origin, edges and weight; refuses polygons of more than three points
// and triangles with a first or second edge too short to measure.
int scanTriangle(void *context, const PolygonRecord *poly) {
    TriangleSampler *ts = (TriangleSampler *)context;
    if (poly->pointCount > 3) {
        showError("Template object must be tripled.");
        return LITE_TEMPLATE_OR_LAYER;
    }
    int k = ts->nextIndex;
    if (k >= ts->polygonCount) {
        showError(kTooManyPolygons);
        return LITE_STOPPED;
    }
    ts->polygonIds[k] = poly->id;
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
        double l1 = sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
        double l2 = sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
        const char degenerate[] = "Degenerate template polygon found.  Aborting.";
        if (l1 < kMinEdgeLength || l2 < kMinEdgeLength) {
            showError(degenerate);
            return LITE_STOPPED;
        }
        double c = (e1[0] / l1) * (e2[0] / l2) + (e1[1] / l1) * (e2[1] / l2) +
                   (e1[2] / l1) * (e2[2] / l2);
        double sine2 = 1.0 - c * c;  // rounding can push a collinear triangle below zero
        double area = sine2 < 0.0 ? 0.0 : l1 * l2 * sqrt(sine2) * 0.5;
        w = area;
        if (settingOn(SLOT_ANGLE_DEPENDENT)) {
            double n[3] = {0, 0, 0};
            ts->session->polygonNormal(ts->session->state, poly->id, n);
            double limit = cos(settingFloat(SLOT_ANGLE_LIMIT) * kPi10 / 180);
            w = n[1] > limit ? (n[1] - limit) * area : 0.0;
        }
    }
    ts->weights[k] = w;
    ts->nextIndex++;
    ts->weightTotal += w;
    ts->runningSums[k] = ts->weightTotal;
    if (w > 0) ts->lastPositive = k;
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

// calloc that gives a usable pointer for zero entries too.
void *zeroed(int count, size_t size) { return calloc(count > 0 ? (size_t)count : 1, size); }

void freeEdgeSampler(EdgeSampler *es) {
    free(es->perimeters);
    free(es->runningSums);
    free(es->polygonIds);
}

void freeTriangleSampler(TriangleSampler *ts) {
    free(ts->polygonIds);
    free(ts->weights);
    free(ts->runningSums);
    free(ts->origins);
    free(ts->firstEdges);
    free(ts->secondEdges);
}

// Places every copy on the edges, three draws per copy: polygon, edge, position on the edge.
void placeAlongEdges(EdgeSampler *es) {
    MeshEditSession *s = es->session;
    for (int i = 0; i < g_lite.locationCount; ++i) {
        double u1 = unitRandom(), u2 = unitRandom(), u3 = unitRandom();
        double r = u1 * es->weightTotal;
        int j = chooseByRunningSum(es->runningSums, es->nextIndex, r, es->lastPositive);
        const PolygonRecord *poly = s->polygonInfo(s->state, es->polygonIds[j]);
        if (!poly || poly->pointCount < 2) continue;
        pointOnPolygonEdge(s, poly, u2 * es->perimeters[j], u3, &g_lite.copyLocations[i]);
    }
}

// Places every copy inside the triangles: one draw for the triangle, then pairs until their
// sum is at most 1.
void placeOnTriangles(TriangleSampler *ts) {
    bool align = settingOn(SLOT_ALIGN);
    for (int i = 0; i < g_lite.locationCount; ++i) {
        double r = unitRandom() * ts->weightTotal;
        int j = chooseByRunningSum(ts->runningSums, ts->nextIndex, r, ts->lastPositive);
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
            ts->session->polygonNormal(ts->session->state, ts->polygonIds[j], n);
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
    memset(&es, 0, sizeof es);
    es.session = session;
    es.lastPositive = -1;
    es.polygonCount = session->countPolygons(session->state, QDL_LAYERS_TEMPLATE, 0);
    if (es.polygonCount < 0) es.polygonCount = 0;
    es.perimeters = (double *)zeroed(es.polygonCount, sizeof(double));
    es.runningSums = (double *)zeroed(es.polygonCount, sizeof(double));
    es.polygonIds = (PolygonId *)zeroed(es.polygonCount, sizeof(PolygonId));
    if (!es.perimeters || !es.runningSums || !es.polygonIds) {
        freeEdgeSampler(&es);
        showError(kNoMemory);
        return LITE_STOPPED;
    }
    int r = session->scanPolygons(session->state, scanEdgePolygon, &es, QDL_LAYERS_TEMPLATE);
    if (r == 0 && unusableTotal(es.weightTotal)) {
        showError("The template object has no edges to place copies on.");
        r = LITE_STOPPED;
    }
    if (r == 0) placeAlongEdges(&es);
    freeEdgeSampler(&es);
    return r;
}

int sampleOnPolygons(MeshEditSession *session) {
    TriangleSampler ts;
    memset(&ts, 0, sizeof ts);
    ts.session = session;
    ts.lastPositive = -1;
    ts.polygonCount = session->countPolygons(session->state, QDL_LAYERS_TEMPLATE, 0);
    if (ts.polygonCount < 0) ts.polygonCount = 0;
    int n = ts.polygonCount;
    ts.polygonIds = (PolygonId *)zeroed(n, sizeof(PolygonId));
    ts.weights = (double *)zeroed(n, sizeof(double));
    ts.runningSums = (double *)zeroed(n, sizeof(double));
    ts.origins = (CoordinateSet *)zeroed(n, sizeof(CoordinateSet));
    ts.firstEdges = (CoordinateSet *)zeroed(n, sizeof(CoordinateSet));
    ts.secondEdges = (CoordinateSet *)zeroed(n, sizeof(CoordinateSet));
    if (!ts.polygonIds || !ts.weights || !ts.runningSums || !ts.origins || !ts.firstEdges ||
        !ts.secondEdges) {
        freeTriangleSampler(&ts);
        showError(kNoMemory);
        return LITE_STOPPED;
    }
    int r = session->scanPolygons(session->state, scanTriangle, &ts, QDL_LAYERS_TEMPLATE);
    if (r == 0 && unusableTotal(ts.weightTotal)) {
        showError(settingOn(SLOT_ANGLE_DEPENDENT)
                      ? "No template triangle faces upwards within the limit angle."
                      : "The template object has no triangle to place copies on.");
        r = LITE_STOPPED;
    }
    if (r == 0) placeOnTriangles(&ts);
    freeTriangleSampler(&ts);
    return r;
}

void alignmentAngles(int copy, double *angleX, double *angleZ) {
    const CoordinateSet &n = g_lite.copyNormals[copy];
    double ny = n.y < -1.0 ? -1.0 : (n.y > 1.0 ? 1.0 : n.y);
    double ax = acos(ny);
    if (n.y < 0) ax += 3.14159265359;
    if (n.z > 0) ax = -ax;
    double az = 0.0;
    if (!(n.x == 0 && n.y == 0)) {
        double c = n.y / sqrt(n.x * n.x + n.y * n.y);
        az = acos(c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c));
        if (n.x < 0) az = -az;
    }
    *angleX = ax * 57.295779507424825;
    *angleZ = az * 57.295779507424825;
}
