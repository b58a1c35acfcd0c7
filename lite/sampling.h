// Location sampling kernels: pure functions over the template as plain arrays and a generator.
// They place one location per copy along the template's edges, weighted by length, or inside
// its triangles, weighted by area (or whatever weights the stage gave them), optionally keeping
// the locations a minimum distance apart.  They read no module state, call no host and show
// nothing: the location stage gathers the arrays and reports what the kernels return.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base/random.h"
#include "host/values.h"

namespace qlite {

// One draw scaled to [0, 1], both ends reachable.
double unitDraw(HostRandom *random);

// What the builders of the choice table and the spacing grid return; the kernels themselves
// cannot fail.
enum SampleResult { SAMPLE_OK = 0, SAMPLE_NO_MEMORY = 1 };

// Draws of 15 bits reach at most 32 768 entries; a larger table takes two draws per choice.
enum { SINGLE_DRAW_ENTRIES = 32768 };

// The weighted choice of a polygon: the first entry whose running sum of weights (left-to-right
// additions) exceeds R = u x total, or the last entry of positive weight when none does (u at
// the very top of its range).  u comes from one draw d (u = d / 32767) for tables of up to
// 32 768 entries, else from two draws d1, d2 (u = (d1 x 32768 + d2) / 1073741823).
//
// The choice depends on the draws alone, so it is looked up instead of searched.  For one-draw
// tables `first[d]` is the answer for the draw d.  For larger ones the draws form one number
// v = d1 x 32768 + d2, and R never decreases as v grows: entry j is passed (its running sum is
// at or below R) from a threshold T_j on.  The range of v is cut into 32 768 x P parts of
// W = 2^(15 - partShift) values each (P = 2^partShift, at most 256), as many as keep about four
// entries per part; `first[k]` is the entry for the smallest v of part k, and the answer lies
// in the short run first[k] .. first[k + 1] of entries, whose thresholds fall inside part k.
// `offsets[j]` holds T_j's place in that part (1 .. W), so the run is settled by comparing
// v's own place with two-byte entries, a table far smaller than the running sums.

struct WeightChoice {
    int count;                  // entries, zero weights included
    const double *runningSums;  // `count` running sums, never decreasing
    double total;               // the last running sum
    int fallback;               // the last entry of positive weight
    bool twoDraws;              // more than SINGLE_DRAW_ENTRIES entries
    int partShift;              // log2 of the parts of the second draw's range
    int32_t *first;             // 32 768 entries, or 32 768 x P + 1 for two draws; an entry of
                                // `count` or more: no running sum exceeds R
    uint16_t *offsets;          // two draws: `count` thresholds within their parts (entries in
                                // no run hold 0), in the same block as `first`; else null
};

// Builds the lookup for `count` running sums, never decreasing, whose total is positive and
// finite (asserted), `fallback` being the last entry of positive weight.  SAMPLE_OK, or
// SAMPLE_NO_MEMORY with nothing held.
int buildWeightChoice(const double *runningSums, int count, int fallback, WeightChoice *choice);
void releaseWeightChoice(WeightChoice *choice);

// The entry the draws give (each from 0 to 32767): `d1` alone for a one-draw table, else `d1`
// then `d2`.
int choiceForDraws(const WeightChoice *choice, int d1, int d2);

// Makes the draws of one polygon choice and gives the entry.
int drawChoice(const WeightChoice *choice, HostRandom *random);

// The literal search over running sums: the first entry whose sum exceeds `r`, else
// `fallback`.  A binary search; the lookup above agrees with it for every draw.
int chooseByRunningSum(const double *runningSums, int count, double r, int fallback);

// One triangle: its first point P0 and its edges P1 - P0 and P2 - P0, kept together so that
// a chosen triangle is one fetch from memory.
struct TriangleGeometry {
    CoordinateSet origin, firstEdge, secondEdge;
};

// Triangles of the template, one entry per template polygon in scan order; an entry of fewer
// than three points has weight 0 and zero geometry.  `normals` may be null (no alignment).
struct TriangleArrays {
    int count;
    const TriangleGeometry *triangles;
    const CoordinateSet *normals;
};

// One corner of a polygon and the length of the edge from it to the next corner (from the last
// back to the first).
struct EdgeCorner {
    CoordinateSet position;
    double length;
};

// One polygon of the edge mode: where its corners start, how many there are, its perimeter
// (the weight: the sum of its edge lengths, added in corner order).  A polygon of fewer than two
// corners has weight 0.
struct EdgePolygon {
    int64_t firstCorner;
    int32_t cornerCount;
    double perimeter;
};

// Polygons of the template for the edge mode, one entry per template polygon in scan order.
// When every polygon has the same number of corners (`uniformCorners`, else 0), polygon j's
// corners start at j x uniformCorners and the polygon records need not be read.
struct EdgeArrays {
    int count;
    const EdgePolygon *polygons;
    const EdgeCorner *corners;
    int uniformCorners;
};

// Fills `locations` (and `normals`, when both the arrays and the table are given) for `n`
// copies: per copy the polygon choice, then pairs (a, b) until a + b <= 1; the location is
// origin + a x first edge + b x second edge.
void sampleTriangles(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random,
                     int n, CoordinateSet *locations, CoordinateSet *normals);

// Fills `locations` for `n` copies: per copy the polygon choice, a length L = u x perimeter on
// its edges and a position t = u along the edge L falls on (the last edge when L is the whole
// perimeter).
void sampleEdges(const EdgeArrays *e, const WeightChoice *choice, HostRandom *random, int n,
                 CoordinateSet *locations);

// ---- a minimum distance between locations -----------------------------------------------

// The locations accepted so far, found through the cubes of space (cells) they lie in.  Cells
// are hashed by their integer coordinates into a table sized by the locations it can hold, so
// its memory grows with the copies, never with the template's extent; each cell keeps its
// latest location in its slot and lists the earlier ones.  Which locations are accepted
// depends on their distances alone, never on the hashing or the order of the table, so the
// same candidates give the same locations on every build.
struct SpacedPoint {
    CoordinateSet position;
    int32_t previous;  // the location before it in its cell, -1 for none
};
struct SpacingCell {
    uint32_t tag;          // from the cell's coordinates mixed, never 0; 0 for an empty slot
    int32_t earlier;       // the cell's earlier locations, a list of `points`; -1 for none
    CoordinateSet latest;  // the cell's latest location
};
struct SpacingGrid {
    double distance;    // the minimum distance
    double inverse;     // 1 / the side of a cell (at least twice the distance)
    int capacity;       // locations it can hold
    int count;          // locations it holds
    int listed;         // entries of `points` in use
    uint64_t slotMask;  // slots - 1, a power of two at least twice the capacity, minus one
    int slotShift;      // 64 - log2(slots)
    uint64_t bitMask;   // bits of `occupied` - 1
    SpacingCell *slots;
    uint64_t *occupied;  // per cell (by its mix) a bit, set once the cell may hold a location
    SpacedPoint *points;
    // Candidates of one batch: their locations, normals and the generator after each one's
    // draws.
    CoordinateSet *batchLocations, *batchNormals;
    uint32_t *batchStates;
};

// Builds an empty grid for up to `capacity` locations (positive) at least `distance` apart
// (finite and positive; both asserted), no coordinate of which exceeds `extent` (finite) in
// magnitude.  SAMPLE_OK, or SAMPLE_NO_MEMORY with nothing held.
int buildSpacingGrid(int capacity, double distance, double extent, SpacingGrid *grid);
void releaseSpacingGrid(SpacingGrid *grid);

// Accepts `p` when no location the grid holds is closer to it than the distance
// (dx^2 + dy^2 + dz^2 < distance^2) and there is room; true when it was added.
bool acceptSpaced(SpacingGrid *grid, const CoordinateSet &p);

// The candidates of sampleTriangles, in their order and from the same draws, with those closer
// than the distance to one accepted before them rejected: fills `locations` (and `normals`, as
// sampleTriangles does) with the first `n` accepted, drawing at most `maxCandidates`
// candidates.  Gives the number accepted (fewer than n when the candidates ran out), and leaves
// the generator right after the draws of the last candidate looked at, as if the candidates
// had been drawn one by one.  The grid must be empty, with room for n.
int sampleTrianglesApart(const TriangleArrays *t, const WeightChoice *choice, HostRandom *random,
                         int n, int64_t maxCandidates, SpacingGrid *grid,
                         CoordinateSet *locations, CoordinateSet *normals);

}  // namespace qlite
