// The sampling kernels and the weighted choice of a polygon.
//
// The kernels work in blocks of copies: every draw of a block is made, in the order the
// generator must give them, the chosen entries are found and their geometry is read ahead; the
// locations of a block are computed while the next block's geometry is on its way.  Template
// tables of a million triangles do not fit in any cache, and waiting for one entry at a time
// would cost more than all the draws.
#include "lite/sampling.h"

#include <stdlib.h>

namespace qlite {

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

void prefetch(const void *p) { __builtin_prefetch(p, 0, 2); }

// Reads one byte so that its cache line is fetched while other work goes on; unlike a prefetch
// hint, which a busy memory system may drop when many are in flight, the read always happens.
void readAhead(const void *p) { (void)*(const volatile char *)p; }

// firstAbove for the short candidate runs of a two-draw choice, without branches that depend
// on the sums: the answer stays within [base, base + n] while n halves.
int firstAboveInRun(const double *sums, int lo, int hi, double r) {
    const double *base = sums + lo;
    int n = hi - lo;
    if (n <= 0) return lo;
    while (n > 1) {
        int half = n >> 1;
        base = base[half] <= r ? base + half : base;
        n -= half;
    }
    return (int)(base - sums) + (*base <= r ? 1 : 0);
}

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
    c->twoDraws = count > SINGLE_DRAW_ENTRIES;
    // About four entries per part, with at most 256 parts (a table of 32 MB).
    c->partShift = 0;
    while (c->twoDraws && c->partShift < 8 &&
           ((int64_t)SINGLE_DRAW_ENTRIES << c->partShift) * 4 < count)
        ++c->partShift;
    int keys = SINGLE_DRAW_ENTRIES << c->partShift;
    int entries = c->twoDraws ? keys + 1 : SINGLE_DRAW_ENTRIES;
    c->first = (int32_t *)malloc(sizeof(int32_t) * (size_t)entries);
    if (!c->first) return SAMPLE_NO_MEMORY;
    // R grows with the draws (rounding never reverses an order), so one walk along the running
    // sums finds every entry: the first entry not at or below R, as the search defines it.
    int j = 0;
    auto advance = [&](double r) {
        while (j < count && runningSums[j] <= r) ++j;
        return j;
    };
    if (!c->twoDraws) {
        for (int d = 0; d < SINGLE_DRAW_ENTRIES; ++d) c->first[d] = advance(singleDrawR(c, d));
        return SAMPLE_OK;
    }
    int shift = c->partShift, partMask = (1 << shift) - 1;
    for (int k = 0; k < keys; ++k)
        c->first[k] = advance(pairDrawR(c, k >> shift, (k & partMask) << (15 - shift)));
    // The end of the last run: the entry for the largest R.
    c->first[keys] = advance(pairDrawR(c, 32767, 32767));
    return SAMPLE_OK;
}

void releaseWeightChoice(WeightChoice *c) {
    free(c->first);
    c->first = nullptr;
}

namespace {

// The run of candidates for the draws d1, d2 of a two-draw choice.
void candidateRun(const WeightChoice *c, int d1, int d2, int *lo, int *hi) {
    int k = (d1 << c->partShift) + (d2 >> (15 - c->partShift));
    *lo = c->first[k];
    *hi = c->first[k + 1];
}

}  // namespace

int choiceForDraws(const WeightChoice *c, int d1, int d2) {
    int j;
    if (!c->twoDraws) {
        j = c->first[d1];
    } else {
        int lo, hi;
        candidateRun(c, d1, d2, &lo, &hi);
        j = firstAboveInRun(c->runningSums, lo, hi, pairDrawR(c, d1, d2));
    }
    return j < c->count ? j : c->fallback;
}

int drawChoice(const WeightChoice *c, HostRandom *random) {
    int d1 = hostRandomNext(random);
    int d2 = c->twoDraws ? hostRandomNext(random) : 0;
    return choiceForDraws(c, d1, d2);
}

namespace {

// The draws of a block's polygon choices, made in generator order by the caller; the entries
// are then found with the running sums of each candidate run already asked for.
struct BlockChoices {
    int d1[kBlock], d2[kBlock];
    int chosen[kBlock];
};

void drawForChoice(const WeightChoice *c, HostRandom *random, BlockChoices *b, int i) {
    b->d1[i] = hostRandomNext(random);
    b->d2[i] = c->twoDraws ? hostRandomNext(random) : 0;
    if (c->twoDraws) {
        // The candidate run, a cache line or two of running sums, is searched in the next pass.
        int lo, hi;
        candidateRun(c, b->d1[i], b->d2[i], &lo, &hi);
        prefetch(&c->runningSums[lo]);
        if (hi > lo) prefetch(&c->runningSums[hi - 1]);
    }
}

void resolveChoices(const WeightChoice *c, BlockChoices *b, int m) {
    for (int i = 0; i < m; ++i) b->chosen[i] = choiceForDraws(c, b->d1[i], b->d2[i]);
}

// One block of the triangle kernel: its draws and chosen triangles.  Blocks are prepared one
// ahead of the block whose locations are computed, so the geometry asked for has a whole block's
// time to arrive.
struct TriangleBlock {
    int start, m;
    BlockChoices choices;
    double a[kBlock], b[kBlock];
};

void prepareTriangles(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random,
                      bool align, int start, int n, TriangleBlock *block) {
    block->start = start;
    block->m = n - start < kBlock ? n - start : kBlock;
    for (int i = 0; i < block->m; ++i) {
        drawForChoice(choice, random, &block->choices, i);
        double a = 1.0, b = 1.0;
        while (a + b > 1.0) {
            a = unitDraw(random);
            b = unitDraw(random);
        }
        block->a[i] = a;
        block->b[i] = b;
    }
    resolveChoices(choice, &block->choices, block->m);
    for (int i = 0; i < block->m; ++i) {
        const TriangleGeometry *g = &t->triangles[block->choices.chosen[i]];
        readAhead(g);
        readAhead((const char *)(g + 1) - 1);
        if (align) readAhead(&t->normals[block->choices.chosen[i]]);
    }
}

void placeTriangles(const TriangleArrays *t, bool align, const TriangleBlock *block,
                    CoordinateSet *locations, CoordinateSet *normals) {
    for (int i = 0; i < block->m; ++i) {
        int j = block->choices.chosen[i];
        double a = block->a[i], b = block->b[i];
        const TriangleGeometry &g = t->triangles[j];
        const CoordinateSet &o = g.origin, &f = g.firstEdge, &e = g.secondEdge;
        locations[block->start + i] = CoordinateSet{
            o.x + a * f.x + b * e.x, o.y + a * f.y + b * e.y, o.z + a * f.z + b * e.z};
        if (align) normals[block->start + i] = t->normals[j];
    }
}

// One block of the edge kernel.
struct EdgeBlock {
    int start, m;
    BlockChoices choices;
    double lengths[kBlock], positions[kBlock];
    int64_t firsts[kBlock];
    int counts[kBlock];
};

void prepareEdges(const EdgeArrays *e, const WeightChoice *choice, HostRandom *random, int start,
                  int n, EdgeBlock *block) {
    block->start = start;
    block->m = n - start < kBlock ? n - start : kBlock;
    int m = block->m;
    for (int i = 0; i < m; ++i) {
        drawForChoice(choice, random, &block->choices, i);
        block->lengths[i] = unitDraw(random);
        block->positions[i] = unitDraw(random);
    }
    resolveChoices(choice, &block->choices, m);
    const int *chosen = block->choices.chosen;
    if (e->uniformCorners) {
        for (int i = 0; i < m; ++i) {
            block->firsts[i] = (int64_t)chosen[i] * e->uniformCorners;
            block->counts[i] = e->uniformCorners;
        }
    } else {
        for (int i = 0; i < m; ++i) prefetch(&e->polygons[chosen[i]]);
        for (int i = 0; i < m; ++i) {
            const EdgePolygon &p = e->polygons[chosen[i]];
            block->firsts[i] = p.firstCorner;
            block->counts[i] = p.cornerCount;
        }
    }
    for (int i = 0; i < m; ++i) {
        const EdgeCorner *c = e->corners + block->firsts[i];
        if (block->counts[i] == 0) continue;
        readAhead(c);
        readAhead((const char *)(c + block->counts[i]) - 1);
    }
}

void placeOnEdges(const EdgeArrays *e, const EdgeBlock *block, CoordinateSet *locations) {
    for (int i = 0; i < block->m; ++i) {
        int corners = block->counts[i];
        if (corners < 2) continue;
        const EdgeCorner *c = e->corners + block->firsts[i];
        // The perimeter by the same additions that made the weight.
        double perimeter = 0.0;
        for (int k = 0; k < corners; ++k) perimeter += c[k].length;
        // The edge L falls on is the first whose running length exceeds L: the number of
        // running lengths not above L (they never decrease), counted without a branch on the
        // data; the whole perimeter falls on the last edge.
        double L = block->lengths[i] * perimeter;
        double run = 0.0;
        int k = 0;
        for (int e = 0; e < corners; ++e) {
            run += c[e].length;
            k += !(L < run);
        }
        if (k >= corners) k = corners - 1;
        const CoordinateSet &a = c[k].position, &b = c[k + 1 < corners ? k + 1 : 0].position;
        double t = block->positions[i];
        locations[block->start + i] =
            CoordinateSet{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    }
}

}  // namespace

int sampleTriangles(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random,
                    int n, CoordinateSet *locations, CoordinateSet *normals) {
    bool align = normals && t->normals;
    TriangleBlock blocks[2];
    if (n <= 0) return SAMPLE_OK;
    prepareTriangles(t, choice, random, align, 0, n, &blocks[0]);
    for (int b = 0, start = 0; start < n; start += kBlock, b ^= 1) {
        if (start + kBlock < n)
            prepareTriangles(t, choice, random, align, start + kBlock, n, &blocks[b ^ 1]);
        placeTriangles(t, align, &blocks[b], locations, normals);
    }
    return SAMPLE_OK;
}

int sampleEdges(const EdgeArrays *e, const WeightChoice *choice, HostRandom *random, int n,
                CoordinateSet *locations) {
    EdgeBlock blocks[2];
    if (n <= 0) return SAMPLE_OK;
    prepareEdges(e, choice, random, 0, n, &blocks[0]);
    for (int b = 0, start = 0; start < n; start += kBlock, b ^= 1) {
        if (start + kBlock < n) prepareEdges(e, choice, random, start + kBlock, n, &blocks[b ^ 1]);
        placeOnEdges(e, &blocks[b], locations);
    }
    return SAMPLE_OK;
}

}  // namespace qlite
