// The sampling kernels and the weighted choice of a polygon.
//
// Template tables of a million triangles do not fit in any cache, and waiting for one entry at
// a time would cost more than all the draws.  The kernels therefore make each copy's draws well
// before its location is computed, and ask for the choice table's entries and the geometry that
// the draws select while the draws of the following copies are made.
#include "lite/sampling.h"

#include <assert.h>
#include <math.h>
#include <float.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/tables.h"

namespace qlite {

namespace {

const double kUnitScale = 1.0 / 32767;
const double kPairScale = 1.0 / 1073741823;  // the double nearest to 1 / (32768 x 32768 - 1)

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

// A prefetch has no effect the compiler must keep, so a helper made only of prefetches could be
// judged free of effects and its calls dropped; helpers that prefetch are inlined first.
#define QDL_PREFETCHER inline __attribute__((always_inline))

QDL_PREFETCHER void prefetch(const void *p) { __builtin_prefetch(p, 0, 2); }

// The entry for the place `place` of v within its part, in the run [lo, hi): lo and the
// entries of the run whose thresholds are at or below v, found without branches that depend on
// the offsets: the answer stays within [base, base + n] while n halves.
int passedInRun(const uint16_t *offsets, int lo, int hi, int place) {
    const uint16_t *base = offsets + lo;
    int n = hi - lo;
    if (n <= 0) return lo;
    while (n > 1) {
        int half = n >> 1;
        base = base[half] <= place ? base + half : base;
        n -= half;
    }
    return (int)(base - offsets) + (*base <= place ? 1 : 0);
}

}  // namespace

double unitDraw(HostRandom *random) { return hostRandomNext(random) * kUnitScale; }

int chooseByRunningSum(const double *runningSums, int count, double r, int fallback) {
    int j = firstAbove(runningSums, 0, count, r);
    return j < count ? j : fallback;
}

namespace {

// The highest value of v = d1 x 32768 + d2.
const int kTopPair = 32768 * 32768 - 1;

// Whether `count` running sums never decrease, as the walks below rely on.
[[maybe_unused]] bool neverDecreasing(const double *sums, int count) {
    for (int k = 1; k < count; ++k)
        if (!(sums[k - 1] <= sums[k])) return false;
    return true;
}

// The smallest v in (lowest, highest] whose R is at or above `sum`, given that R(highest) is.
// The estimate from the scale is off by a unit at most, and mostly right when rounded up; the
// steps make the answer exact whatever it is.
int thresholdOf(const WeightChoice *c, double sum, double perUnit, int lowest, int highest) {
    auto r = [c](int v) { return pairDrawR(c, v >> 15, v & 32767); };
    assert(!(r(highest) < sum));
    double estimate = sum * perUnit + 1;
    int v = !(estimate < highest) ? highest : estimate < lowest + 1 ? lowest + 1 : (int)estimate;
    while (v > lowest + 1 && !(r(v - 1) < sum)) --v;
    while (r(v) < sum) ++v;
    return v;
}

}  // namespace

int buildWeightChoice(const double *runningSums, int count, int fallback, WeightChoice *c) {
    assert(count > 0 && runningSums[count - 1] > 0.0 && isfinite(runningSums[count - 1]));
    assert(fallback >= 0 && fallback < count);
    assert(neverDecreasing(runningSums, count));
    c->count = count;
    c->runningSums = runningSums;
    c->total = count > 0 ? runningSums[count - 1] : 0.0;
    c->fallback = fallback;
    c->twoDraws = count > SINGLE_DRAW_ENTRIES;
    c->offsets = nullptr;
    // About four entries per part, with at most 256 parts (a table of 32 MB).
    c->partShift = 0;
    while (c->twoDraws && c->partShift < 8 &&
           ((int64_t)SINGLE_DRAW_ENTRIES << c->partShift) * 4 < count)
        ++c->partShift;
    int keys = SINGLE_DRAW_ENTRIES << c->partShift;
    int entries = c->twoDraws ? keys + 1 : SINGLE_DRAW_ENTRIES;
    size_t bytes = sizeof(int32_t) * (size_t)entries;
    if (c->twoDraws) bytes += sizeof(uint16_t) * (size_t)count;
    c->first = (int32_t *)randomAccessBlock(bytes);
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
    // The thresholds of each run's entries, within their part.
    c->offsets = (uint16_t *)(c->first + entries);
    int width = 1 << (15 - shift);
    double perUnit = (double)kTopPair / c->total;
    for (int e = 0; e < c->first[0]; ++e) c->offsets[e] = 0;
    for (int k = 0; k < keys; ++k) {
        int lowest = k * width, highest = k + 1 < keys ? lowest + width : kTopPair;
        for (int e = c->first[k]; e < c->first[k + 1]; ++e)
            c->offsets[e] =
                (uint16_t)(thresholdOf(c, runningSums[e], perUnit, lowest, highest) - lowest);
    }
    for (int e = c->first[keys]; e < count; ++e) c->offsets[e] = 0;
    return SAMPLE_OK;
}

void releaseWeightChoice(WeightChoice *c) {
    free(c->first);
    c->first = nullptr;
    c->offsets = nullptr;
}

namespace {

// The part of the choice table that the draws of a two-draw choice index.
int choiceKey(const WeightChoice *c, int d1, int d2) {
    return (d1 << c->partShift) + (d2 >> (15 - c->partShift));
}

// The place of v = d1 x 32768 + d2 within its part: the low bits of d2.
int placeInPart(const WeightChoice *c, int d2) { return d2 & ((1 << (15 - c->partShift)) - 1); }

}  // namespace

int choiceForDraws(const WeightChoice *c, int d1, int d2) {
    assert(d1 >= 0 && d1 <= 32767 && d2 >= 0 && d2 <= 32767);
    int j;
    if (!c->twoDraws) {
        j = c->first[d1];
    } else {
        const int32_t *entry = &c->first[choiceKey(c, d1, d2)];
        j = passedInRun(c->offsets, entry[0], entry[1], placeInPart(c, d2));
    }
    return j < c->count ? j : c->fallback;
}

int drawChoice(const WeightChoice *c, HostRandom *random) {
    int d1 = hostRandomNext(random);
    int d2 = c->twoDraws ? hostRandomNext(random) : 0;
    return choiceForDraws(c, d1, d2);
}

namespace {

// The kernels run each copy through a pipeline of stages, one copy per stage in each step, the
// copies of consecutive stages kDistance apart: the draws (with the choice table's entry asked
// for), the candidate run (its thresholds asked for), the chosen polygon (its geometry asked
// for), then the location.  Each fetch thus has the time of kDistance copies' draws to arrive,
// and the fetches are spread evenly over the run instead of coming in bursts that the memory
// system cannot keep in flight.  The draws are made in copy order, as the generator must give
// them.
const int kDistance = 16;
const int kRing = 128;  // a power of two, at least kDistance x the stages

// One copy on its way through the pipeline.
struct CopySlot {
    int d1, d2;
    int lo, hi;    // the candidate run, for a two-draw choice
    int chosen;
    double a, b;   // the pair inside the triangle, or the length and position on the edges
    int64_t firstCorner;
    int cornerCount;
};

// The polygon choice's draws; the table entries they index are asked for.
void drawChoiceAhead(const WeightChoice *c, HostRandom *random, CopySlot *s) {
    s->d1 = hostRandomNext(random);
    if (c->twoDraws) {
        s->d2 = hostRandomNext(random);
        const int32_t *entry = &c->first[choiceKey(c, s->d1, s->d2)];
        prefetch(entry);
        prefetch(entry + 1);
    } else {
        s->d2 = 0;
        prefetch(&c->first[s->d1]);
    }
}

// The candidate run of a two-draw choice, its thresholds asked for.
void findRun(const WeightChoice *c, CopySlot *s) {
    if (!c->twoDraws) return;
    const int32_t *entry = &c->first[choiceKey(c, s->d1, s->d2)];
    s->lo = entry[0];
    s->hi = entry[1];
    if (s->hi > s->lo) {
        prefetch(&c->offsets[s->lo]);
        prefetch(&c->offsets[s->hi - 1]);
    }
}

// The chosen entry, as choiceForDraws gives it.
void resolveChoice(const WeightChoice *c, CopySlot *s) {
    int j = c->twoDraws
                ? passedInRun(c->offsets, s->lo, s->hi, placeInPart(c, s->d2))
                : c->first[s->d1];
    s->chosen = j < c->count ? j : c->fallback;
}

// Runs copies 0 .. n - 1 through `Stages` stages: stage k of copy i in step i + k x kDistance,
// the later stages first within a step.  `step(k, slot, copy)` does stage k for one copy.
template <int Stages, typename Step>
void runPipeline(int n, CopySlot *ring, Step step) {
    static_assert((kRing & (kRing - 1)) == 0 && kRing >= kDistance * Stages,
                  "the ring holds every copy in flight");
    int64_t steps = (int64_t)n + (int64_t)(Stages - 1) * kDistance;
    for (int64_t t = 0; t < steps; ++t)
        for (int k = Stages - 1; k >= 0; --k) {
            int64_t i = t - (int64_t)k * kDistance;
            if (i >= 0 && i < n) step(k, &ring[i & (kRing - 1)], (int)i);
        }
}

}  // namespace

namespace {

// The triangle kernel; with `states`, the generator's state after each copy's draws is kept
// there too.
template <bool KeepStates>
void trianglesInto(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random, int n,
                   CoordinateSet *locations, CoordinateSet *normals, uint32_t *states) {
    bool align = normals && t->normals;
    CopySlot ring[kRing];
    auto step = [&](int stage, CopySlot *s, int i) {
        switch (stage) {
            case 0: {
                drawChoiceAhead(choice, random, s);
                double a = 1.0, b = 1.0;
                while (a + b > 1.0) {
                    a = unitDraw(random);
                    b = unitDraw(random);
                }
                s->a = a;
                s->b = b;
                if (KeepStates) states[i] = random->state;
                break;
            }
            case 1: findRun(choice, s); break;
            case 2: {
                resolveChoice(choice, s);
                const TriangleGeometry *g = &t->triangles[s->chosen];
                prefetch(g);
                prefetch((const char *)(g + 1) - 1);
                if (align) prefetch(&t->normals[s->chosen]);
                break;
            }
            default: {
                const TriangleGeometry &g = t->triangles[s->chosen];
                const CoordinateSet &o = g.origin, &f = g.firstEdge, &e = g.secondEdge;
                double a = s->a, b = s->b;
                locations[i] = CoordinateSet{o.x + a * f.x + b * e.x, o.y + a * f.y + b * e.y,
                                             o.z + a * f.z + b * e.z};
                if (align) normals[i] = t->normals[s->chosen];
                break;
            }
        }
    };
    runPipeline<4>(n, ring, step);
}

}  // namespace

void sampleTriangles(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random,
                     int n, CoordinateSet *locations, CoordinateSet *normals) {
    trianglesInto<false>(t, choice, random, n, locations, normals, nullptr);
}

namespace {

// The location on one polygon's edges for the length fraction `length` and the position `t`;
// `Corners` fixes the count at compile time where all polygons share it (0: `corners` says).
template <int Corners = 0>
CoordinateSet pointOnEdges(const EdgeCorner *c, int corners, double length, double t) {
    if (Corners) corners = Corners;
    assert(corners >= 2);
    // The perimeter by the same additions that made the weight.
    double perimeter = 0.0;
    for (int k = 0; k < corners; ++k) perimeter += c[k].length;
    // The edge L falls on is the first whose running length exceeds L: the number of running
    // lengths not above L (they never decrease), counted without a branch on the data; the
    // whole perimeter falls on the last edge.
    double L = length * perimeter;
    double run = 0.0;
    int k = 0;
    for (int e = 0; e < corners; ++e) {
        run += c[e].length;
        k += !(L < run);
    }
    if (k >= corners) k = corners - 1;
    const CoordinateSet &a = c[k].position, &b = c[k + 1 < corners ? k + 1 : 0].position;
    return CoordinateSet{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

QDL_PREFETCHER void prefetchCorners(const EdgeCorner *corners, const CopySlot *s) {
    if (s->cornerCount == 0) return;
    const EdgeCorner *c = corners + s->firstCorner;
    prefetch(c);
    prefetch((const char *)(c + s->cornerCount) - 1);
}

}  // namespace

void sampleEdges(const EdgeArrays *e, const WeightChoice *choice, HostRandom *random, int n,
                 CoordinateSet *locations) {
    CopySlot ring[kRing];
    auto draw = [&](CopySlot *s) {
        drawChoiceAhead(choice, random, s);
        s->a = unitDraw(random);
        s->b = unitDraw(random);
    };
    // With one corner count for all polygons the corners are found without the polygon record,
    // and asked for as soon as the choice is known.
    int uniform = e->uniformCorners;
    auto chooseUniform = [&](CopySlot *s) {
        resolveChoice(choice, s);
        s->firstCorner = (int64_t)s->chosen * uniform;
        s->cornerCount = uniform;
        prefetchCorners(e->corners, s);
    };
    if (uniform == 3) {
        // Triangles, the common template: one stage fewer, and the count fixed.
        runPipeline<4>(n, ring, [&](int stage, CopySlot *s, int i) {
            switch (stage) {
                case 0: draw(s); break;
                case 1: findRun(choice, s); break;
                case 2: chooseUniform(s); break;
                default:
                    locations[i] = pointOnEdges<3>(e->corners + s->firstCorner, 3, s->a, s->b);
                    break;
            }
        });
        return;
    }
    runPipeline<5>(n, ring, [&](int stage, CopySlot *s, int i) {
        switch (stage) {
            case 0: draw(s); break;
            case 1: findRun(choice, s); break;
            case 2:
                if (uniform) {
                    chooseUniform(s);
                } else {
                    resolveChoice(choice, s);
                    prefetch(&e->polygons[s->chosen]);
                }
                break;
            case 3:
                if (!uniform) {
                    const EdgePolygon &p = e->polygons[s->chosen];
                    s->firstCorner = p.firstCorner;
                    s->cornerCount = p.cornerCount;
                    prefetchCorners(e->corners, s);
                }
                break;
            default:
                if (s->cornerCount >= 2)
                    locations[i] =
                        pointOnEdges(e->corners + s->firstCorner, s->cornerCount, s->a, s->b);
                break;
        }
    });
}

// ---- a minimum distance between locations -----------------------------------------------
//
// A candidate is looked up in the cells around it, each a slot of a hash table larger than the
// caches: a slot holds the cell's latest location, which is all most cells hold, and a list of
// the earlier ones, and a map of one bit per cell tells most empty cells without reading the
// table.  Each candidate's cells are read when its turn comes: asking for them ahead, as the
// kernels do for the template, was measured slower, the candidate's decision depending on
// those before it.

namespace {

// Candidates made at a time: enough to keep the kernel's pipeline full, few enough that the
// candidates drawn past the last one needed cost nothing worth mentioning.
const int kBatch = 1024;
// The most cells a candidate meets: two along each axis, three where a quotient was clamped.
const int kMostCells = 27;

// Cell coordinates stay within +-2^62 whatever the quotient (an infinite or NaN one included);
// the clamp keeps the order, so neighbouring positions keep neighbouring cells.  The floor is
// taken from the truncation, exact below 2^62, without a call to the C library.
int64_t cellOf(double q) {
    const double kLimit = 4611686018427387904.0;  // 2^62
    if (!(q > -kLimit)) return -(int64_t)1 << 62;
    if (!(q < kLimit)) return (int64_t)1 << 62;
    int64_t t = (int64_t)q;
    return t - (q < (double)t ? 1 : 0);
}

// A cell's coordinates mixed by multiplication: the top bits place it in the table, the bits
// below them tag its slot.  The cells around a candidate differ by one along an axis, so their
// mixes differ by a constant and are found by additions.
const uint64_t kMixX = 0x9E3779B97F4A7C15ull, kMixY = 0xC2B2AE3D27D4EB4Full,
               kMixZ = 0x165667B19E3779F9ull;

uint64_t cellHash(int64_t x, int64_t y, int64_t z) {
    return (uint64_t)x * kMixX + (uint64_t)y * kMixY + (uint64_t)z * kMixZ;
}

// A slot's tag, never 0 (an empty slot).  Two cells whose probes meet a slot of the same tag
// share its list, which costs a few distance checks: a cell is always found in the slot its
// first location was put in, since slots are never emptied.
uint32_t tagOf(uint64_t hash) { return (uint32_t)(hash >> 16) | 1u; }

uint64_t firstSlot(const SpacingGrid *g, uint64_t hash) { return hash >> g->slotShift; }

// The bit of a cell in the map of cells that may hold a location: a clear bit is an empty cell,
// found without reading the table.
bool mayHold(const SpacingGrid *g, uint64_t hash) {
    uint64_t bit = (hash >> 8) & g->bitMask;
    return (g->occupied[bit >> 6] >> (bit & 63)) & 1;
}
void markHeld(SpacingGrid *g, uint64_t hash) {
    uint64_t bit = (hash >> 8) & g->bitMask;
    g->occupied[bit >> 6] |= (uint64_t)1 << (bit & 63);
}

// The slot of the cell of hash `hash`, or the empty slot where it would go.
SpacingCell *slotOf(const SpacingGrid *g, uint64_t hash) {
    uint32_t tag = tagOf(hash);
    uint64_t at = firstSlot(g, hash);
    while (g->slots[at].tag != tag && g->slots[at].tag != 0) at = (at + 1) & g->slotMask;
    return &g->slots[at];
}

// The cells a candidate must be compared with: every cell that meets the cube of side
// 2 x distance around it, two along each axis since a cell is at least that wide (the bound
// only guards against coordinates beyond the extent the grid was built for); and its own.
struct CandidateCells {
    int count;
    uint64_t hash[kMostCells];
    uint64_t own;
};

void cellsAround(const SpacingGrid *g, const CoordinateSet &p, CandidateCells *c) {
    double r = g->distance, inv = g->inverse;
    int64_t lo[3] = {cellOf((p.x - r) * inv), cellOf((p.y - r) * inv), cellOf((p.z - r) * inv)};
    int64_t hi[3] = {cellOf((p.x + r) * inv), cellOf((p.y + r) * inv), cellOf((p.z + r) * inv)};
    for (int k = 0; k < 3; ++k)
        if (hi[k] > lo[k] + 2) hi[k] = lo[k] + 2;
    c->count = 0;
    uint64_t hx = cellHash(lo[0], lo[1], lo[2]);
    for (int64_t x = lo[0]; x <= hi[0]; ++x, hx += kMixX) {
        uint64_t hy = hx;
        for (int64_t y = lo[1]; y <= hi[1]; ++y, hy += kMixY) {
            uint64_t hz = hy;
            for (int64_t z = lo[2]; z <= hi[2]; ++z, hz += kMixZ) c->hash[c->count++] = hz;
        }
    }
    c->own = cellHash(cellOf(p.x * inv), cellOf(p.y * inv), cellOf(p.z * inv));
}

bool tooClose(const CoordinateSet &p, const CoordinateSet &q, double limit) {
    double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    return dx * dx + dy * dy + dz * dz < limit;
}

// Puts a location into its cell: the cell keeps its latest location in its slot, the earlier
// ones in the list.  The cell's bit is set whether or not its slot was empty: a slot it shares
// with another cell of the same tag was marked for that cell's bit, not for its own.
void insertSpaced(SpacingGrid *g, const CoordinateSet &p, uint64_t own) {
    SpacingCell *cell = slotOf(g, own);
    if (cell->tag) {
        g->points[g->listed] = SpacedPoint{cell->latest, cell->earlier};
        cell->earlier = g->listed++;
    } else {
        cell->tag = tagOf(own);
        cell->earlier = -1;
    }
    markHeld(g, own);
    cell->latest = p;
}

// Decides `p` against the locations in its cells, and adds it when none is too close.
bool acceptInCells(SpacingGrid *g, const CoordinateSet &p, const CandidateCells *c) {
    if (g->count >= g->capacity) return false;
    double limit = g->distance * g->distance;
    for (int i = 0; i < c->count; ++i) {
        if (!mayHold(g, c->hash[i])) continue;
        const SpacingCell *cell = slotOf(g, c->hash[i]);
        if (!cell->tag) continue;
        if (tooClose(p, cell->latest, limit)) return false;
        for (int32_t k = cell->earlier; k >= 0; k = g->points[k].previous)
            if (tooClose(p, g->points[k].position, limit)) return false;
    }
    insertSpaced(g, p, c->own);
    ++g->count;
    return true;
}

}  // namespace

int buildSpacingGrid(int capacity, double distance, double extent, SpacingGrid *g) {
    assert(capacity > 0 && distance > 0.0 && isfinite(distance));
    memset(g, 0, sizeof *g);
    g->distance = distance;
    g->capacity = capacity;
    // Rounding keeps the order of numbers, so every location within the distance of a
    // candidate lies in a cell between those of its coordinates minus and plus the distance.
    // A cell at least twice as wide makes that two cells along each axis; one at least 2^-40 of
    // the extent keeps every quotient below 2^41, where doubles still tell neighbouring cells
    // apart.
    double side = 2.0 * distance;
    if (isfinite(extent) && side < extent * 0x1p-40) side = extent * 0x1p-40;
    if (!(side <= DBL_MAX)) side = DBL_MAX;
    g->inverse = 1.0 / side;
    uint64_t slots = 2;
    int bits = 1;
    while (slots < 2 * (uint64_t)capacity) slots *= 2, ++bits;
    g->slotMask = slots - 1;
    g->slotShift = 64 - bits;
    // Eight bits per slot: the map stays small enough for the caches and mostly clear.
    g->bitMask = 8 * slots - 1;
    uint64_t slotBytes = sizeof(SpacingCell) * slots, mapBytes = slots;
    uint64_t pointBytes = sizeof(SpacedPoint) * (uint64_t)capacity;
    uint64_t batchBytes = (2 * sizeof(CoordinateSet) + sizeof(uint32_t)) * (uint64_t)kBatch;
    uint64_t bytes = slotBytes + mapBytes + pointBytes + batchBytes;  // below 2^41 for any capacity
    if (bytes > SIZE_MAX) return SAMPLE_NO_MEMORY;
    unsigned char *block = (unsigned char *)randomAccessBlock((size_t)bytes);
    if (!block) return SAMPLE_NO_MEMORY;
    memset(block, 0, slotBytes + mapBytes);
    g->slots = (SpacingCell *)block;
    g->occupied = (uint64_t *)(block + slotBytes);
    g->points = (SpacedPoint *)(block + slotBytes + mapBytes);
    g->batchLocations = (CoordinateSet *)(block + slotBytes + mapBytes + pointBytes);
    g->batchNormals = g->batchLocations + kBatch;
    g->batchStates = (uint32_t *)(g->batchNormals + kBatch);
    return SAMPLE_OK;
}

void releaseSpacingGrid(SpacingGrid *g) {
    free(g->slots);
    memset(g, 0, sizeof *g);
}

bool acceptSpaced(SpacingGrid *g, const CoordinateSet &p) {
    CandidateCells cells;
    cellsAround(g, p, &cells);
    return acceptInCells(g, p, &cells);
}

int sampleTrianglesApart(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random,
                         int n, int64_t maxCandidates, SpacingGrid *g, CoordinateSet *locations,
                         CoordinateSet *normals) {
    assert(g->count == 0 && n <= g->capacity);
    bool align = normals && t->normals;
    int accepted = 0;
    int64_t drawn = 0;
    while (accepted < n && drawn < maxCandidates) {
        int batch = maxCandidates - drawn < kBatch ? (int)(maxCandidates - drawn) : kBatch;
        trianglesInto<true>(t, choice, random, batch, g->batchLocations,
                            align ? g->batchNormals : nullptr, g->batchStates);
        int k = 0;
        while (k < batch && accepted < n) {
            if (acceptSpaced(g, g->batchLocations[k])) {
                locations[accepted] = g->batchLocations[k];
                if (align) normals[accepted] = g->batchNormals[k];
                ++accepted;
            }
            ++k;
        }
        // The candidates after the last one looked at are taken back, draws and all.
        random->state = g->batchStates[k - 1];
        drawn += k;
    }
    return accepted;
}

}  // namespace qlite
