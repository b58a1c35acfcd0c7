// The Modeler host's model: L layers of points (64-bit positions) and polygons (point lists with a
// surface), each element visible or hidden, selected or not; the edited layers (mask F) and the
// template layers; the clipboard; the falloff and the host's own random source that commands use.
//
// Commands act on the visible elements of the edited layers, and a finished copy is hidden before
// the next is made, so hidden geometry piles up while the visible part stays small.  Each layer
// therefore keeps the lists of its visible points and polygons, updated by every change, so that a
// command costs what its operands cost, never what the hidden geometry costs.
//
// Elements are never removed, and live in block pools that never move, so that the records handed
// out by the services stay where they are for the life of the model.  A polygon is a base point
// and an outline shared by every copy pasted from the same clipboard polygon; outlines keep their
// corners in runs of large blocks, never a heap allocation per polygon.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "headless/objects/object_io.h"
#include "host/modeler_services.h"

namespace qm {

constexpr int kMaxLayers = 32;
constexpr int kDefaultLayers = 10;

using Vec3 = std::array<double, 3>;

// ---- element identifiers --------------------------------------------------------------------

// An element identifier packs its layer (plus one, so no identifier is null) above its index.
constexpr int kIndexBits = sizeof(uintptr_t) == 8 ? 32 : 26;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;

inline uintptr_t packId(int layer, uint32_t index) {
    return (uintptr_t(layer + 1) << kIndexBits) | uintptr_t(index);
}
inline int idLayer(uintptr_t id) { return int(id >> kIndexBits) - 1; }
inline uint32_t idIndex(uintptr_t id) { return uint32_t(id & kIndexMask); }
inline PointId pointId(int layer, uint32_t index) {
    return reinterpret_cast<PointId>(packId(layer, index));
}
inline PolygonId polygonId(int layer, uint32_t index) {
    return reinterpret_cast<PolygonId>(packId(layer, index));
}
inline uint32_t pointIndex(PointId id) { return idIndex(reinterpret_cast<uintptr_t>(id)); }

// ---- storage --------------------------------------------------------------------------------

// Blocks of storage, a whole number of 2 MiB huge pages each: few enough that a model of millions
// of elements holds a short list of them.  A pool's first block is mapped page by page as it is
// used, so a small model touches only the pages it needs; from its second block on, a pool that
// is growing has each new block mapped at once (`populate`), in huge pages while the system
// provides them cheaply.  A block is freed with the size it was allocated with.
struct Block {
    void *memory;
    bool ownMapping;  // a mapping of its own rather than heap memory
};
Block allocateBlock(size_t bytes, bool populate);
void freeBlock(const Block &block, size_t bytes);

// Makes room for one more element, growing as push_back would, so that the next push_back
// cannot fail; throws std::bad_alloc, with the list as it was, when the memory is not there.
template <class V>
void roomForOne(V &v) {
    if (v.size() == v.capacity()) v.reserve(v.size() < 2 ? 2 : 2 * v.size());
}

// Elements in fixed-size blocks that never move once allocated, so a record handed out stays
// where it is however much is added after it, and growing never copies what is there.  Blocks
// are plain memory for trivial element types; freeing the pool frees its blocks and nothing else.
template <class T, unsigned kBlockBits>
class BlockPool {
public:
    static constexpr size_t kBlock = size_t(1) << kBlockBits;

    BlockPool() = default;
    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;
    ~BlockPool() { clear(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T &operator[](size_t i) { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    const T &operator[](size_t i) const { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }

    // Appends one element (its contents undefined until written) and returns it.
    T &push() {
        if ((size_ & (kBlock - 1)) == 0 && (size_ >> kBlockBits) == blocks_.size()) grow();
        T &e = (*this)[size_];
        ++size_;
        return e;
    }
    // Appends n elements (contents undefined until written); returns the index of the first.
    size_t extend(size_t n) {
        size_t first = size_;
        reserve(n);
        size_ += n;
        return first;
    }
    // Makes room for n more elements, so that appending them allocates nothing (and cannot
    // fail); throws std::bad_alloc, with the pool as it was, when the memory is not there.
    void reserve(size_t n) {
        while ((blocks_.size() << kBlockBits) < size_ + n) grow();
    }
    // Calls fn(first, count, index) for the pieces of [begin, end) that lie in one block.
    template <class F>
    void forRange(size_t begin, size_t end, F fn) {
        while (begin < end) {
            size_t blockEnd = (begin | (kBlock - 1)) + 1;
            size_t stop = end < blockEnd ? end : blockEnd;
            fn(&(*this)[begin], stop - begin, begin);
            begin = stop;
        }
    }
    void clear() {
        for (size_t i = 0; i < blocks_.size(); ++i) freeBlock({blocks_[i], mapped_[i]}, kBlock * sizeof(T));
        blocks_.clear();
        mapped_.clear();
        size_ = 0;
    }
    // Bytes held by the blocks.
    size_t capacityBytes() const { return blocks_.size() * kBlock * sizeof(T); }

private:
    void grow() {
        // Both lists have room first, so a block is never held by one and not the other.
        roomForOne(blocks_);
        roomForOne(mapped_);
        Block b = allocateBlock(kBlock * sizeof(T), !blocks_.empty());
        blocks_.push_back(static_cast<T *>(b.memory));
        mapped_.push_back(b.ownMapping);
    }
    std::vector<T *> blocks_;
    std::vector<bool> mapped_;  // beside `blocks_`, which indexing reads
    size_t size_ = 0;
};

// Runs of contiguous values (an outline's corners) carved from large blocks that never move; a run
// that does not fit the rest of the current block starts a new one, a run longer than a block
// gets a block of its own.
template <class T, size_t kBlockElements>
class RunPool {
public:
    RunPool() = default;
    RunPool(const RunPool &) = delete;
    RunPool &operator=(const RunPool &) = delete;
    ~RunPool() {
        for (const Held &h : blocks_) freeBlock(h.block, h.elements * sizeof(T));
    }

    T *allocate(size_t n) {
        reserve(n);
        T *run = next_;
        next_ += n;
        left_ -= n;
        return run;
    }
    // Makes room for runs of n values in all, so that allocating them cannot fail.
    void reserve(size_t n) {
        if (n <= left_) return;
        size_t size = n > kBlockElements ? n : kBlockElements;
        roomForOne(blocks_);
        Block b = allocateBlock(size * sizeof(T), !blocks_.empty());
        blocks_.push_back({b, size});
        next_ = static_cast<T *>(b.memory);
        left_ = size;
    }

private:
    struct Held {
        Block block;
        size_t elements;
    };
    std::vector<Held> blocks_;
    T *next_ = nullptr;
    size_t left_ = 0;
};

// A set of element indices kept as ascending runs [begin, end): the visible elements of a layer.
// A paste adds one run, hiding a finished copy empties the set, so the set stays tiny while the
// layer grows.
struct IndexRuns {
    struct Run {
        uint32_t begin, end;
    };
    std::vector<Run> runs;
    size_t count = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void clear() {
        runs.clear();
        count = 0;
    }
    // Makes room for one more run, so that the next `append` allocates nothing.
    void reserveRun() { roomForOne(runs); }
    // Adds [begin, end), which lies beyond every index already held.
    void append(uint32_t begin, uint32_t end) {
        if (begin == end) return;
        if (!runs.empty() && runs.back().end == begin)
            runs.back().end = end;
        else
            runs.push_back({begin, end});
        count += end - begin;
    }
    void all(uint32_t n) {
        reserveRun();
        clear();
        append(0, n);
    }
    bool contains(uint32_t i) const {
        auto at = std::upper_bound(runs.begin(), runs.end(), i,
                                   [](uint32_t v, const Run &r) { return v < r.end; });
        return at != runs.end() && at->begin <= i;
    }
    template <class F>
    void forEach(F fn) const {
        for (const Run &r : runs)
            for (uint32_t i = r.begin; i < r.end; ++i) fn(i);
    }
    // The indices in order, for callers that want a list.
    std::vector<uint32_t> list() const {
        std::vector<uint32_t> out;
        out.reserve(count);
        forEach([&](uint32_t i) { out.push_back(i); });
        return out;
    }
};

// ---- elements -------------------------------------------------------------------------------

// A polygon's outline: its corners, counted from a base point that each polygon adds, and its
// surface.  The copies pasted from the clipboard share the clipboard's outlines, so a pasted
// polygon costs its base and the number of its outline, never a list of corners of its own.
struct Shape {
    const uint32_t *corners;
    uint32_t count;
    uint32_t surface;  // index into the model's surface names
};

// A polygon as the layer stores it.
struct PolygonSlot {
    uint32_t base;   // the point its outline's corners count from
    uint32_t shape;  // the model's outline
};

// A polygon as it is read: its points (indices of points of its own layer, in order) and its
// surface.
struct Polygon {
    const uint32_t *corners;  // counted from `base`
    uint32_t base;
    uint32_t count;
    uint32_t surface;

    size_t size() const { return count; }
    uint32_t point(size_t k) const { return base + corners[k]; }
};

// The polygons of a layer.
struct PolygonTable {
    BlockPool<PolygonSlot, 18> slots;
    const BlockPool<Shape, 17> *shapes = nullptr;

    size_t size() const { return slots.size(); }
    bool empty() const { return slots.empty(); }
    Polygon operator[](size_t i) const {
        const PolygonSlot &s = slots[i];
        const Shape &shape = (*shapes)[s.shape];
        return {shape.corners, s.base, shape.count, shape.surface};
    }
};

// The points of a layer: their positions, or, once a plug-in reads the layer's point records,
// the records themselves (identifier and position), so that a record always shows the position
// the commands have moved the point to.  The layers that receive copies never need records and
// keep 24 bytes a point.
class PointTable {
public:
    size_t size() const { return recordsBuilt_ ? records_.size() : positions_.size(); }
    bool empty() const { return size() == 0; }
    bool recordsBuilt() const { return recordsBuilt_; }

    double *position(size_t i) { return recordsBuilt_ ? records_[i].position : positions_[i].p; }
    const double *position(size_t i) const {
        return recordsBuilt_ ? records_[i].position : positions_[i].p;
    }
    PointRecord &record(size_t i) { return records_[i]; }

    // Makes room for n more points, so that appending them cannot fail.
    void reserve(size_t n) {
        if (recordsBuilt_) records_.reserve(n);
        else positions_.reserve(n);
    }
    // Appends n points of `layer` at the given positions.
    void append(int layer, const Vec3 *from, size_t n) {
        if (recordsBuilt_) {
            size_t first = records_.extend(n);
            records_.forRange(first, first + n, [&](PointRecord *r, size_t count, size_t at) {
                for (size_t k = 0; k < count; ++k) {
                    const Vec3 &p = from[at - first + k];
                    r[k].id = pointId(layer, static_cast<uint32_t>(at + k));
                    r[k].position[0] = p[0];
                    r[k].position[1] = p[1];
                    r[k].position[2] = p[2];
                }
            });
        } else {
            static_assert(sizeof(Position) == sizeof(Vec3), "a position is three doubles");
            size_t first = positions_.extend(n);
            positions_.forRange(first, first + n, [&](Position *q, size_t count, size_t at) {
                std::memcpy(q, from + (at - first), count * sizeof(Position));
            });
        }
    }
    // Calls fn(position, index) for the points [begin, end), block by block.
    template <class F>
    void forEach(size_t begin, size_t end, F fn) {
        if (recordsBuilt_)
            records_.forRange(begin, end, [&](PointRecord *r, size_t count, size_t at) {
                for (size_t k = 0; k < count; ++k) fn(r[k].position, static_cast<uint32_t>(at + k));
            });
        else
            positions_.forRange(begin, end, [&](Position *q, size_t count, size_t at) {
                for (size_t k = 0; k < count; ++k) fn(q[k].p, static_cast<uint32_t>(at + k));
            });
    }
    // Calls fn(record) for the records [begin, end) until fn returns nonzero; returns that.
    template <class F>
    int scanRecords(size_t begin, size_t end, F fn) {
        int result = 0;
        records_.forRange(begin, end, [&](PointRecord *r, size_t count, size_t) {
            for (size_t k = 0; k < count && result == 0; ++k) result = fn(&r[k]);
        });
        return result;
    }
    // Moves the positions into records of `layer`.
    void buildRecords(int layer) {
        if (recordsBuilt_) return;
        size_t n = positions_.size();
        records_.extend(n);
        records_.forRange(0, n, [&](PointRecord *r, size_t count, size_t at) {
            for (size_t k = 0; k < count; ++k) {
                const double *p = positions_[at + k].p;
                r[k].id = pointId(layer, static_cast<uint32_t>(at + k));
                r[k].position[0] = p[0];
                r[k].position[1] = p[1];
                r[k].position[2] = p[2];
            }
        });
        positions_.clear();
        recordsBuilt_ = true;
    }

private:
    struct Position {
        double p[3];
    };
    BlockPool<Position, 18> positions_;  // 6 MiB blocks: three huge pages
    BlockPool<PointRecord, 16> records_;
    bool recordsBuilt_ = false;
};

// The selection of a layer's points or polygons, one mark each, made on the first selection: no
// command selects, so the layers that receive copies never hold marks.
class SelectionMarks {
public:
    bool selected(size_t i) const { return built_ && marks_[i]; }
    // Makes room for marks of n more elements, so that `added(n)` cannot fail.
    void reserve(size_t n) {
        if (built_) marks_.reserve(n);
    }
    // Marks for n elements added at the end, unselected.
    void added(size_t n) {
        if (!built_) return;
        mark(n);
    }
    // Sets the mark of element i of `count`; false when it already was so.
    bool set(size_t count, size_t i, bool on) {
        if (!built_) {
            if (!on) return false;
            mark(count);  // the marks exist before they are used
            built_ = true;
        }
        if (bool(marks_[i]) == on) return false;
        marks_[i] = on;
        return true;
    }

private:
    void mark(size_t n) {
        size_t first = marks_.extend(n);
        marks_.forRange(first, first + n, [](uint8_t *m, size_t count, size_t) {
            std::memset(m, 0, count);
        });
    }
    BlockPool<uint8_t, 21> marks_;
    bool built_ = false;
};

// A weight map of a layer's points, as the files loaded into the layer gave it.
struct LayerWeightMap {
    uint32_t name;  // the model's weight map name
    std::vector<std::pair<uint32_t, float>> entries;  // ascending points of the layer, each once
    // Per point of the layer (as many as it had when they were made), NaN where the map holds
    // no weight: made on the first lookup, for the reads of a sampler's millions.
    std::vector<float> values;
};

struct Layer {
    PointTable points;
    SelectionMarks pointMarks;
    PolygonTable polygons;
    SelectionMarks polygonMarks;
    size_t cornerCount = 0;  // corners of all its polygons
    // The visible elements, ascending (creation order); every other element is hidden.
    IndexRuns visiblePoints;
    IndexRuns visiblePolygons;
    // Selected elements, all and visible only.
    size_t selectedPoints = 0, selectedPolygons = 0;
    size_t selectedVisiblePoints = 0, selectedVisiblePolygons = 0;
    // The polygons of each point, built on first need and kept up to date from then on.
    bool adjacencyBuilt = false;
    std::vector<std::vector<uint32_t>> pointPolygons;
    // The polygon records the services hand out (identifier, count, point identifiers), built for
    // the whole layer the first time one is asked for and kept up to date from then on.  Layers
    // no plug-in reads, like those that receive the copies, never pay for them.
    bool recordsBuilt = false;
    BlockPool<PolygonRecord, 18> polygonRecords;  // 6 MiB blocks: three huge pages
    RunPool<PointId, (size_t(1) << 18)> recordCorners;
    std::vector<LayerWeightMap> weightMaps;  // in the order the files gave them, each name once
    // The layer's map of a name, null when it holds none.
    LayerWeightMap *weightMap(uint32_t name) {
        for (LayerWeightMap &map : weightMaps)
            if (map.name == name) return &map;
        return nullptr;
    }

    size_t pointCount() const { return points.size(); }
    size_t polygonCount() const { return polygons.size(); }
    bool empty() const { return points.empty() && polygons.empty(); }
    bool hasVisibleSelection() const {
        return selectedVisiblePoints + selectedVisiblePolygons > 0;
    }

    Vec3 position(uint32_t i) const {
        const double *p = points.position(i);
        return {p[0], p[1], p[2]};
    }
    void setPosition(uint32_t i, const Vec3 &p) {
        double *q = points.position(i);
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
    }
    bool pointHidden(uint32_t i) const { return !visiblePoints.contains(i); }
    bool pointSelected(uint32_t i) const { return pointMarks.selected(i); }
    bool polygonHidden(uint32_t i) const { return !visiblePolygons.contains(i); }
    bool polygonSelected(uint32_t i) const { return polygonMarks.selected(i); }
};

// The clipboard: one layer's worth of geometry, pasted as a whole.  Corners are kept in one
// array, each polygon a run of it.
struct ClipPolygon {
    uint32_t first = 0;  // index of its first corner in `corners`
    uint32_t count = 0;
    uint32_t surface = 0;
};
struct Clipboard {
    std::vector<Vec3> points;
    std::vector<uint32_t> corners;
    std::vector<ClipPolygon> polygons;
    std::vector<uint32_t> shapes;  // the model's outline of each polygon, made on first paste
};

// The falloff set by FIXEDFLEX: 0 at or below `start` along the axis, 1 at or beyond `end`,
// linear between.  Before any FIXEDFLEX the weight is 1 everywhere.
struct Falloff {
    bool set = false;
    int axis = 1;  // 0 X, 1 Y, 2 Z; TAPER and BEND use Y until a FIXEDFLEX names an axis
    double start = 0, end = 0;

    double weight(const Vec3 &p) const;
};

inline double Falloff::weight(const Vec3 &p) const {
    if (!set) return 1.0;
    double x = p[axis];
    if (start < end) {
        if (x <= start) return 0.0;
        if (x >= end) return 1.0;
        return (x - start) / (end - start);
    }
    if (start == end) return x <= start ? 0.0 : 1.0;
    // The end below the start: the ramp runs the other way, still 0 at the start, 1 at the end.
    if (x >= start) return 0.0;
    if (x <= end) return 1.0;
    return (start - x) / (start - end);
}

// The host's own random source (SplitMix64), seeded by --host-seed and never shared with a
// plug-in.  Deterministic on every machine.
class HostRandomSource {
public:
    explicit HostRandomSource(uint64_t seed = 0) : state_(seed) {}
    void seed(uint64_t s) { state_ = s; }
    uint64_t next();
    // A double in [0, 1], both ends reachable, from 53 bits.
    double unit();
    // Uniform in [-r, r] for r >= 0.
    double symmetric(double r) { return r * (2.0 * unit() - 1.0); }
    // A standard normal deviate (polar method).
    double normal();

private:
    uint64_t state_;
};

// Inline: JITTER draws three of these for every point.
inline uint64_t HostRandomSource::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline double HostRandomSource::unit() {
    return double(next() >> 11) / 9007199254740991.0;  // 2^53 - 1: both ends reachable
}

// One weight map over several layers: per layer the weight of each point (NaN where the map
// holds none), null with a count of 0 for a layer without the map.
struct WeightView {
    const float *values[kMaxLayers] = {};
    uint32_t counts[kMaxLayers] = {};
    bool any = false;  // some layer holds the map (maybe without a single weight)

    // The weight of a point of layer `layer`; false where the map holds none.
    bool weight(int layer, uint32_t point, float &w) const {
        if (layer < 0 || layer >= kMaxLayers || point >= counts[layer]) return false;
        w = values[layer][point];
        return w == w;
    }
};

// Layer selections for counts and scans.
enum LayerSelection { kFirstEdited = 0, kEdited = 1, kTemplate = 2 };

class Model {
public:
    explicit Model(int layerCount = kDefaultLayers);
    // Polygon records point into their own storage: a model is never copied.
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

    int layerCount() const { return static_cast<int>(layers_.size()); }
    Layer &layer(int i) { return layers_[i]; }
    const Layer &layer(int i) const { return layers_[i]; }
    // Mask of all layers the model has.
    uint32_t allLayers() const;

    uint32_t editedMask() const { return edited_; }
    uint32_t templateMask() const { return template_; }
    void setEditedMask(uint32_t mask) { edited_ = mask & allLayers(); }
    void setTemplateMask(uint32_t mask) { template_ = mask & allLayers(); }
    // The lowest edited layer, -1 when none is edited.
    int firstEditedLayer() const;
    // The layers a count or scan covers: 0 the first edited layer, 1 the edited layers, 2 the
    // template layers; 0 for any other selection.
    uint32_t layersOf(int selection) const;
    // Layers without points and without polygons.
    uint32_t emptyMask() const;

    // Surface names are kept once; polygons hold their index.
    uint32_t surfaceId(const std::string &name);
    const std::string &surfaceName(uint32_t id) const { return surfaces_[id]; }

    // Adds a visible, unselected point or polygon at the end of a layer; returns its index.
    // Polygon points are indices into the same layer.
    uint32_t addPoint(int layer, const Vec3 &p);
    uint32_t addPolygon(int layer, const uint32_t *points, size_t count, uint32_t surface);
    uint32_t addPolygon(int layer, const std::vector<uint32_t> &points, uint32_t surface) {
        return addPolygon(layer, points.data(), points.size(), surface);
    }
    // Replaces a polygon's points (TRIPLE keeps the first triangle in the polygon's place).  The
    // outline it had stays readable.
    void setPolygonPoints(int layer, uint32_t polygon, const uint32_t *points, size_t count);
    // Splits a quad into the fan from its first point, as TRIPLE does with a convex quad: the
    // first triangle takes its place, the second is added at the layer's end (visible,
    // unselected); returns the second's index.  Quads of one outline share their triangles'.
    uint32_t fanQuad(int layer, uint32_t polygon);
    void setPolygonPoints(int layer, uint32_t polygon, const std::vector<uint32_t> &points) {
        setPolygonPoints(layer, polygon, points.data(), points.size());
    }
    // Appends an object layer to a model layer, its weight maps included (a map of a name the
    // layer holds already takes the new points' weights); fails for a layer beyond 0xFFFFFFFF
    // elements.  A template layer gets its polygon records at once.
    bool appendObject(int layer, const qh::ObjectLayer &object, std::string &error);

    // Selection, for tests and callers that select (no command does).
    void setPointSelected(int layer, uint32_t point, bool on);
    void setPolygonSelected(int layer, uint32_t polygon, bool on);
    // True when any visible element of an edited layer is selected.
    bool editedSelection() const;

    // Hides the visible elements of a layer: all, only the selected or only the unselected.
    enum class Which { All, Selected, Unselected };
    void hideVisible(int layer, Which which);
    // Shows every element of a layer.
    void unhideAll(int layer);

    // The polygons that use a point (all of them, hidden or not).
    const std::vector<uint32_t> &polygonsOfPoint(int layer, uint32_t point);

    // Clipboard contents from an object file: all its layers, one after the other.
    void setClipboard(const qh::ObjectData &object);
    const Clipboard &clipboard() const { return clipboard_; }
    // Appends the clipboard to a layer, visible and unselected; false (and nothing added) when
    // the layer would pass the number of elements an identifier can name.
    bool pasteClipboard(int layer);

    // Counts over the layers of a selection, hidden and visible alike.
    size_t countPoints(int selection) const;
    size_t countPolygons(int selection) const;

    // The record of the element an identifier names, null for an identifier of no element.
    // Asking for a polygon's record builds the records of its layer on first need.
    PointRecord *findPoint(PointId id);
    const PolygonRecord *findPolygon(PolygonId id);
    // The same without making anything: `made` is false, and the answer null, while the records
    // of the element's layer are still to be made (which needs memory).
    PointRecord *madePoint(PointId id, bool &made) {
        made = true;
        int layer = 0;
        uint32_t index = 0;
        if (!pointOf(id, layer, index)) return nullptr;
        Layer &l = layers_[layer];
        made = l.points.recordsBuilt();
        return made ? &l.points.record(index) : nullptr;
    }
    // The layer and index of the point an identifier names; false for an identifier of no point.
    bool pointOf(PointId id, int &layer, uint32_t &index) const {
        uintptr_t v = reinterpret_cast<uintptr_t>(id);
        layer = idLayer(v);
        if (layer < 0 || layer >= layerCount()) return false;
        index = idIndex(v);
        return index < layers_[layer].points.size();
    }
    const PolygonRecord *madePolygon(PolygonId id, bool &made);
    // The polygon an identifier names and its layer; false for an identifier of no polygon.
    bool polygonOf(PolygonId id, int &layer, Polygon &polygon) const;
    const PolygonRecord &polygonRecord(int layer, uint32_t polygon);

    // The geometry of some layers merged into one object layer (hidden included), layers in
    // order; and every non-empty layer as a layer of its own, numbered from 0 for layer 1.
    qh::ObjectLayer exportMerged(uint32_t mask) const;
    qh::ObjectData exportLayers() const;
    // The number of surface names the model holds.
    size_t surfaceCount() const { return surfaces_.size(); }

    // Weight map names are kept once; layers' maps hold their index.
    uint32_t weightMapId(const std::string &name);
    // The index of a weight map name, -1 for a name no layer was ever given.
    int findWeightMap(const std::string &name) const;
    const std::string &weightMapName(uint32_t id) const { return weightMapNames_[id]; }
    // Map `id` over the layers of `mask`, each layer's values made on first need; the view
    // stays where it is for the life of the model and is brought up to date by each call.
    // Throws std::bad_alloc when the values cannot be made.
    const WeightView &weightView(uint32_t id, uint32_t mask);

    Falloff falloff;
    HostRandomSource random;

    // Makes room in a layer for `points` more points and `polygons` more polygons with
    // `corners` corners in all, so that adding them allocates nothing but the point-to-polygon
    // table, which is dropped (and made again when next needed) if it cannot grow; and room for
    // `count` more outlines of `corners` corners.  Each throws std::bad_alloc, with the model as
    // it was, when the memory is not there: a change that asks first never stops half made.
    void reserveElements(int layer, size_t points, size_t polygons, size_t corners);
    void reserveOutlines(size_t count, size_t corners);

private:
    uint32_t addShape(const uint32_t *corners, size_t count, uint32_t surface);
    uint32_t addSlot(int layer, uint32_t base, uint32_t shape);
    void setSlot(int layer, uint32_t polygon, uint32_t base, uint32_t shape);
    void removeFromAdjacency(Layer &l, uint32_t polygon);
    void addToAdjacency(Layer &l, uint32_t polygon);
    void dropAdjacency(Layer &l);
    void buildRecords(int layer);
    void addRecord(int layer, uint32_t polygon);

    std::vector<Layer> layers_;
    uint32_t edited_ = 1u;       // layer 1
    uint32_t template_ = 2u;     // layer 2
    std::vector<std::string> surfaces_;
    std::unordered_map<std::string, uint32_t> surfaceIndex_;
    std::vector<std::string> weightMapNames_;
    std::unordered_map<std::string, uint32_t> weightMapIndex_;
    std::vector<std::unique_ptr<WeightView>> weightViews_;  // by name, made on first need
    Clipboard clipboard_;
    // Every outline of every layer; their corners in runs that never move.
    BlockPool<Shape, 17> shapes_;
    RunPool<uint32_t, (size_t(1) << 19)> shapeCorners_;
    // The two triangles' outlines of each quad outline that TRIPLE has fanned.
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> fans_;
};

// The normal of a polygon given its point positions: for a triangle
// normalize((P1 - P0) x (P2 - P0)), otherwise the Newell normal scaled to unit length;
// (0, 0, 0) for fewer than three points or zero area.
Vec3 polygonNormal(const std::vector<Vec3> &points);
// The same for a polygon of the model, read in place.
Vec3 polygonNormal(const Layer &layer, const Polygon &polygon);
// The unscaled Newell vector (twice the area along the normal).
Vec3 newellVector(const std::vector<Vec3> &points);

// Parses a list of layer numbers counted from 1 ("1,3,4") into a mask; false with a reason for
// an empty list, a bad number or one beyond `layerCount`.
bool parseLayerList(const std::string &text, int layerCount, uint32_t &mask, std::string &error);

}  // namespace qm
