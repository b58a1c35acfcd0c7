// The sampling kernels and the weighted choice of a polygon.
//
// The kernels work in blocks of copies: first every draw of the block is made, in the order the
// generator must give them, and the chosen entries' geometry is asked for ahead; then the
// locations are computed from geometry that is already on its way.  Template tables of a
// million triangles do not fit in any cache, and waiting for one entry at a time would cost
// more than all the draws.
#include "lite/sampling.h"

#include <stdlib.h>

namespace {

const double kUnitScale = 1.0 / 32767;
const double kPairScale = 1.0 / 1073741823;  // the double nearest to 1 / (32768 x 32768 - 1)

// Copies handled per block: enough entries in flight to hide the memory's latency, few enough
// that the block's own records stay in the first-level cache.
const int kBlock = 64;

// The first entry in [lo, hi) whose running sum exceeds r, or hi.  The sums never decrease, so
// "not above r" holds for a prefix; written as !(sum <= r) it matches the linear search.
int firstAbove(const double *sums, int lo, int hi, double r) {
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (!(sums[mid] <= r))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// R for the draws of a choice, as the choice defines it.
double singleDrawR(const WeightChoice *c, int d) { return (d * kUnitScale) * c->total; }
double pairDrawR(const WeightChoice *c, int d1, int d2) {
    return ((double)(d1 * 32768 + d2) * kPairScale) * c->total;
}

void prefetch(const void *p) { __builtin_prefetch(p, 0, 0); }

}  // namespace

double unitDraw(HostRandom *random) { return hostRandomNext(random) * kUnitScale; }

int chooseByRunningSum(const double *runningSums, int count, double r, int fallback) {
    int j = firstAbove(runningSums, 0, count, r);
    return j < count ? j : fallback;
}

int buildWeightChoice(const double *runningSums, int count, int fallback, WeightChoice *c) {
    c->count = count;
    c->runningSums = runningSums;
    c->total = count > 0 ? runningSums[count - 1] : 0.0;
    c->fallback = fallback;
    c->first = (int32_t *)malloc(sizeof(int32_t) * SINGLE_DRAW_ENTRIES);
    c->last = nullptr;
    if (!c->first) return SAMPLE_NO_MEMORY;
    if (count <= SINGLE_DRAW_ENTRIES) {
        // The answer for every draw; R grows with the draw, so each search starts where the
        // previous one ended.
        int j = 0;
        for (int d = 0; d < SINGLE_DRAW_ENTRIES; ++d) {
            j = firstAbove(runningSums, j, count, singleDrawR(c, d));
            c->first[d] = j;
        }
        return SAMPLE_OK;
    }
    c->last = (int32_t *)malloc(sizeof(int32_t) * SINGLE_DRAW_ENTRIES);
    if (!c->last) {
        releaseWeightChoice(c);
        return SAMPLE_NO_MEMORY;
    }
    // Rounding never reverses an order, so R grows with d1 x 32768 + d2 and the entry for
    // (d1, d2) lies between those for (d1, 0) and (d1, 32767).
    int j = 0;
    for (int d = 0; d < SINGLE_DRAW_ENTRIES; ++d) {
        j = firstAbove(runningSums, j, count, pairDrawR(c, d, 0));
        c->first[d] = j;
        j = firstAbove(runningSums, j, count, pairDrawR(c, d, 32767));
        c->last[d] = j;
    }
    return SAMPLE_OK;
}

void releaseWeightChoice(WeightChoice *c) {
    free(c->first);
    free(c->last);
    c->first = nullptr;
    c->last = nullptr;
}

int choiceForDraws(const WeightChoice *c, int d1, int d2) {
    int j;
    if (!c->last) {
        j = c->first[d1];
    } else {
        int lo = c->first[d1], hi = c->last[d1];
        j = lo == hi ? lo : firstAbove(c->runningSums, lo, hi, pairDrawR(c, d1, d2));
    }
    return j < c->count ? j : c->fallback;
}

int drawChoice(const WeightChoice *c, HostRandom *random) {
    int d1 = hostRandomNext(random);
    int d2 = c->last ? hostRandomNext(random) : 0;
    return choiceForDraws(c, d1, d2);
}

int sampleTriangles(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random,
                    int n, CoordinateSet *locations, CoordinateSet *normals) {
    bool align = normals && t->normals;
    int chosen[kBlock];
    double as[kBlock], bs[kBlock];
    for (int start = 0; start < n; start += kBlock) {
        int m = n - start < kBlock ? n - start : kBlock;
        for (int i = 0; i < m; ++i) {
            int j = drawChoice(choice, random);
            double a = 1.0, b = 1.0;
            while (a + b > 1.0) {
                a = unitDraw(random);
                b = unitDraw(random);
            }
            chosen[i] = j;
            as[i] = a;
            bs[i] = b;
            prefetch(&t->origins[j]);
            prefetch(&t->firstEdges[j]);
            prefetch(&t->secondEdges[j]);
            if (align) prefetch(&t->normals[j]);
        }
        for (int i = 0; i < m; ++i) {
            int j = chosen[i];
            double a = as[i], b = bs[i];
            const CoordinateSet &o = t->origins[j], &f = t->firstEdges[j], &e = t->secondEdges[j];
            locations[start + i] = CoordinateSet{o.x + a * f.x + b * e.x, o.y + a * f.y + b * e.y,
                                                 o.z + a * f.z + b * e.z};
            if (align) normals[start + i] = t->normals[j];
        }
    }
    return SAMPLE_OK;
}

int sampleEdges(const EdgeArrays *e, const WeightChoice *choice, HostRandom *random, int n,
                CoordinateSet *locations) {
    int chosen[kBlock];
    double lengths[kBlock], positions[kBlock];
    for (int start = 0; start < n; start += kBlock) {
        int m = n - start < kBlock ? n - start : kBlock;
        for (int i = 0; i < m; ++i) {
            int j = drawChoice(choice, random);
            double u2 = unitDraw(random), u3 = unitDraw(random);
            chosen[i] = j;
            lengths[i] = u2;
            positions[i] = u3;
            prefetch(&e->cornerStart[j]);
            prefetch(&e->perimeters[j]);
        }
        for (int i = 0; i < m; ++i) {
            int64_t first = e->cornerStart[chosen[i]];
            prefetch(&e->corners[first]);
            prefetch(&e->edgeLengths[first]);
        }
        for (int i = 0; i < m; ++i) {
            int j = chosen[i];
            int64_t first = e->cornerStart[j];
            int corners = (int)(e->cornerStart[j + 1] - first);
            if (corners < 2) continue;
            const CoordinateSet *p = e->corners + first;
            const double *len = e->edgeLengths + first;
            double L = lengths[i] * e->perimeters[j];
            double run = 0.0;
            int k = 0;
            for (; k < corners; ++k) {
                run += len[k];
                if (L < run) break;
            }
            if (k == corners) k = corners - 1;  // the whole perimeter: the last edge
            const CoordinateSet &a = p[k], &b = p[(k + 1) % corners];
            double t = positions[i];
            locations[start + i] =
                CoordinateSet{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        }
    }
    return SAMPLE_OK;
}
