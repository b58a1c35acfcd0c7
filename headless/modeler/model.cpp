// The model's storage and its incremental bookkeeping: visible lists, selection counts and the
// point-to-polygon table.
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "base/numeric.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <time.h>
#endif

namespace qm {

// ---- storage blocks -------------------------------------------------------------------------

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
// Both the page size and the alignment used below; the rounding with `~(kHugePage - 1)` works only
// while this is a power of two.
constexpr size_t kHugePage = size_t(2) << 20;

// When the kernel has no free huge pages it compacts memory to make them, which costs more than
// small pages do (about 1 GB/s, against 2.4 GB/s for small pages and 12 GB/s for free huge
// pages, measured on a shared virtual machine).  So a block whose huge pages took longer than
// 1 ms per 2 MiB to populate sends the next blocks to small pages, and huge pages are tried
// again after that many blocks.
int smallPageBlocks = 0;

// A populated block of whole huge pages in a mapping of its own, advised to use them; null when
// huge pages are not being tried now.
void *hugePageBlock(size_t bytes) {
    // Only whole multiples of 2 MiB are taken, so no huge page is left partly used; other sizes go
    // to the heap.
    if (bytes % kHugePage != 0) return nullptr;
    // Counts down only for requests that passed the size check above. After a slow block sets it
    // to 32, the next 32 such requests get null and the 33rd tries huge pages again.
    if (smallPageBlocks > 0) {
        --smallPageBlocks;
        return nullptr;
    }
    // Mapped with a huge page of slack and trimmed to a huge-page boundary, so that the kernel
    // can back the block with 2 MiB pages: one fault and one clearing of 2 MiB instead of 512
    // small ones, which is most of what filling fresh memory costs.
    size_t span = bytes + kHugePage;
    void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(m);
    // Rounds up to the next 2 MiB boundary. With a start ending in 0x300000 the block begins at
    // 0x400000: 1 MiB is unmapped in front and the other 1 MiB of slack behind.
    uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    // Both ends are given back, so what stays mapped is exactly `bytes` long and `freeBlock` can
    // release it from the block's address and size alone. The tests avoid calling munmap with a
    // zero length, which is an error.
    if (aligned > start) munmap(m, aligned - start);
    if (start + span > aligned + bytes)
        munmap(reinterpret_cast<void *>(aligned + bytes), start + span - (aligned + bytes));
    void *b = reinterpret_cast<void *>(aligned);
    // The advice has to come before the populating call, since the page size is chosen when the
    // pages are faulted in.
    madvise(b, bytes, MADV_HUGEPAGE);
    timespec t0, t1;
    // Processor time of this thread includes the kernel's work on its behalf but not time spent
    // waiting for a processor, so a busy machine alone does not count as slow huge pages.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    // The result is not needed: if the call does nothing, the pages are mapped as they are first
    // written.
    madvise(b, bytes, MADV_POPULATE_WRITE);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    double seconds = double(t1.tv_sec - t0.tv_sec) + 1e-9 * double(t1.tv_nsec - t0.tv_nsec);
    // The limit grows with the block: 64 MiB is 32 huge pages and may take 32 ms. A slow block is
    // still returned and used; only later requests are affected.
    if (seconds > 1e-3 * double(bytes / kHugePage)) smallPageBlocks = 32;
    return b;
}
#endif

}  // namespace

Block allocateBlock(size_t bytes, bool populate) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
    if (populate)
        if (void *b = hugePageBlock(bytes)) return {b, true};
#endif
    // Otherwise from the heap, which may hand back memory freed earlier (the loaded objects').
    void *b = ::operator new(bytes ? bytes : 1, std::nothrow);
    if (!b) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Pages the block does not have yet are mapped in one call rather than one fault each;
    // pages it reuses are left as they are.  A kernel without the advice just ignores it.
    if (populate) {
        const uintptr_t page = 4096;
        uintptr_t from = (reinterpret_cast<uintptr_t>(b) + page - 1) & ~(page - 1);
        uintptr_t to = (reinterpret_cast<uintptr_t>(b) + bytes) & ~(page - 1);
        if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    }
#else
    (void)populate;  // other systems map pages as they are first written
#endif
    return {b, false};
}

void freeBlock(const Block &block, size_t bytes) {
#if defined(__linux__)
    if (block.ownMapping) {
        munmap(block.memory, bytes);
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete(block.memory);
}

// ---- falloff and random source --------------------------------------------------------------

double HostRandomSource::normal() {
    // The polar method: draws a point in the square from -1 to 1 and keeps it only inside the unit
    // circle, about 79 in 100 tries. Zero is refused as well, since it would be divided by and its
    // logarithm taken. The second value the pair could give is dropped, so nothing is kept between
    // calls, but the number of `unit()` draws per call varies in steps of two.
    for (;;) {
        double u = 2.0 * unit() - 1.0;
        double v = 2.0 * unit() - 1.0;
        double s = u * u + v * v;
        if (s > 0.0 && s < 1.0) return u * std::sqrt(-2.0 * qdlLog(s) / s);
    }
}

// ---- layers and masks -----------------------------------------------------------------------

Model::Model(int layerCount) : layers_(std::clamp(layerCount, 1, kMaxLayers)) {
    // Polygon slots hold only a shape number, so each layer's list needs the way to the model's
    // one shape table. The pointer refers to this object's member and would be wrong if the model
    // changed its address.
    for (Layer &l : layers_) l.polygons.shapes = &shapes_;
    // Drops bits for layers the model does not have: with a single layer `allLayers()` is 1, so a
    // mask bit for the second layer disappears.
    edited_ &= allLayers();
    template_ &= allLayers();
}

// Ten layers give 0x3FF. Thirty-two are handled apart because shifting a 32-bit value by 32 is
// undefined.
uint32_t Model::allLayers() const {
    return layerCount() >= 32 ? 0xFFFFFFFFu : ((1u << layerCount()) - 1u);
}

// The lowest edited layer, or -1 when the mask is empty; callers have to test for that before
// shifting or indexing by it.
int Model::firstEditedLayer() const {
    for (int i = 0; i < layerCount(); ++i)
        if (edited_ & (1u << i)) return i;
    return -1;
}

// Turns a selection code into a layer mask. An unknown code, or `kFirstEdited` with no edited
// layer, gives 0, which the counting methods turn into a count of 0.
uint32_t Model::layersOf(int selection) const {
    switch (selection) {
    case kFirstEdited: {
        int first = firstEditedLayer();
        return first < 0 ? 0u : (1u << first);
    }
    case kEdited:
        return edited_;
    case kTemplate:
        return template_;
    default:
        return 0u;
    }
}

uint32_t Model::emptyMask() const {
    uint32_t mask = 0;
    for (int i = 0; i < layerCount(); ++i)
        if (layers_[i].empty()) mask |= 1u << i;
    return mask;
}

uint32_t Model::weightMapId(const std::string &name) {
    auto [it, added] = weightMapIndex_.emplace(name, static_cast<uint32_t>(weightMapNames_.size()));
    if (added) weightMapNames_.push_back(name);
    return it->second;
}

int Model::findWeightMap(const std::string &name) const {
    auto it = weightMapIndex_.find(name);
    return it == weightMapIndex_.end() ? -1 : static_cast<int>(it->second);
}

const WeightView &Model::weightView(uint32_t id, uint32_t mask) {
    while (weightViews_.size() <= id) weightViews_.push_back(std::make_unique<WeightView>());
    WeightView &view = *weightViews_[id];
    // Every layer's values first, so a view is never left half brought up to date.
    for (int li = 0; li < layerCount(); ++li) {
        LayerWeightMap *map = mask & (1u << li) ? layers_[li].weightMap(id) : nullptr;
        if (map && map->values.empty() && !layers_[li].points.empty()) {
            std::vector<float> values(layers_[li].points.size(), std::nanf(""));
            for (const auto &[point, weight] : map->entries)
                if (point < values.size()) values[point] = weight;
            map->values = std::move(values);
        }
    }
    view = WeightView();
    for (int li = 0; li < layerCount(); ++li) {
        const LayerWeightMap *map = mask & (1u << li) ? layers_[li].weightMap(id) : nullptr;
        if (!map) continue;
        view.values[li] = map->values.data();
        view.counts[li] = static_cast<uint32_t>(map->values.size());
        view.any = true;
    }
    return view;
}

// Ids are positions in `surfaces_`, given in order of first use. `emplace` leaves a known name
// alone; for a new one, the size taken before the push is the position the name then gets.
// `exportMerged` reads the names back by these ids.
uint32_t Model::surfaceId(const std::string &name) {
    auto [it, added] = surfaceIndex_.emplace(name, static_cast<uint32_t>(surfaces_.size()));
    if (added) surfaces_.push_back(name);
    return it->second;
}

// ---- adding and changing elements -----------------------------------------------------------

void Model::reserveElements(int layer, size_t points, size_t polygons, size_t corners) {
    Layer &l = layers_[layer];
    if (points) {
        l.points.reserve(points);
        l.pointMarks.reserve(points);
        l.visiblePoints.reserveRun();
        if (l.adjacencyBuilt && l.pointPolygons.capacity() < l.pointPolygons.size() + points)
            l.pointPolygons.reserve(std::max(l.pointPolygons.size() + points, 2 * l.pointPolygons.size()));
    }
    if (polygons) {
        l.polygons.slots.reserve(polygons);
        l.polygonMarks.reserve(polygons);
        l.visiblePolygons.reserveRun();
        if (l.recordsBuilt) {
            l.polygonRecords.reserve(polygons);
            l.recordCorners.reserve(corners);
        }
    }
}

void Model::reserveOutlines(size_t count, size_t corners) {
    shapes_.reserve(count);
    shapeCorners_.reserve(corners);
}

uint32_t Model::addPoint(int layer, const Vec3 &p) {
    Layer &l = layers_[layer];
    reserveElements(layer, 1, 0, 0);
    uint32_t index = static_cast<uint32_t>(l.points.size());
    l.points.append(layer, &p, 1);
    l.pointMarks.added(1);
    l.visiblePoints.append(index, index + 1);
    if (l.adjacencyBuilt) l.pointPolygons.emplace_back();
    return index;
}

void Model::dropAdjacency(Layer &l) {
    l.adjacencyBuilt = false;
    std::vector<std::vector<uint32_t>>().swap(l.pointPolygons);
}

// The table is a cache of the polygons: one that cannot take a polygon for want of memory is
// dropped, and made whole again on its next use.
void Model::addToAdjacency(Layer &l, uint32_t polygon) {
    const Polygon pg = l.polygons[polygon];
    try {
        for (size_t k = 0; k < pg.size(); ++k) {
            std::vector<uint32_t> &list = l.pointPolygons[pg.point(k)];
            // Kept ascending; a point used twice by one polygon is listed once.
            auto at = std::lower_bound(list.begin(), list.end(), polygon);
            if (at == list.end() || *at != polygon) list.insert(at, polygon);
        }
    } catch (const std::bad_alloc &) {
        dropAdjacency(l);
    }
}

// The counterpart of `addToAdjacency`, to be called before the slot changes: it finds the lists
// through the old corners. For a point the polygon uses twice, the second pass finds nothing and
// does nothing.
void Model::removeFromAdjacency(Layer &l, uint32_t polygon) {
    const Polygon pg = l.polygons[polygon];
    for (size_t k = 0; k < pg.size(); ++k) {
        std::vector<uint32_t> &list = l.pointPolygons[pg.point(k)];
        auto at = std::lower_bound(list.begin(), list.end(), polygon);
        if (at != list.end() && *at == polygon) list.erase(at);
    }
}

// Pushes at the end, while lookups use the polygon's index, so records must be added in polygon
// order without gaps. The corner ids go into the layer's own store, which the record points to.
void Model::addRecord(int layer, uint32_t polygon) {
    Layer &l = layers_[layer];
    const Polygon pg = l.polygons[polygon];
    PointId *ids = l.recordCorners.allocate(pg.count);
    for (uint32_t k = 0; k < pg.count; ++k) ids[k] = pointId(layer, pg.point(k));
    PolygonRecord &r = l.polygonRecords.push();
    r.id = polygonId(layer, polygon);
    r.pointCount = static_cast<int32_t>(pg.count);
    r.points = ids;
}

// A build that ran out of memory part of the way goes on from where it stopped.
void Model::buildRecords(int layer) {
    Layer &l = layers_[layer];
    if (l.recordsBuilt) return;
    for (size_t i = l.polygonRecords.size(); i < l.polygons.size(); ++i)
        addRecord(layer, static_cast<uint32_t>(i));
    l.recordsBuilt = true;
}

uint32_t Model::addShape(const uint32_t *corners, size_t count, uint32_t surface) {
    reserveOutlines(1, count);
    uint32_t *run = shapeCorners_.allocate(count);
    for (size_t k = 0; k < count; ++k) run[k] = corners[k];
    uint32_t index = static_cast<uint32_t>(shapes_.size());
    shapes_.push() = Shape{run, static_cast<uint32_t>(count), surface};
    return index;
}

uint32_t Model::addSlot(int layer, uint32_t base, uint32_t shape) {
    Layer &l = layers_[layer];
    reserveElements(layer, 0, 1, shapes_[shape].count);
    uint32_t index = static_cast<uint32_t>(l.polygons.size());
    l.polygons.slots.push() = PolygonSlot{base, shape};
    l.cornerCount += shapes_[shape].count;
    l.polygonMarks.added(1);
    l.visiblePolygons.append(index, index + 1);
    if (l.adjacencyBuilt) addToAdjacency(l, index);
    if (l.recordsBuilt) addRecord(layer, index);
    return index;
}

// Base 0, because the given points are already indices into the layer.
uint32_t Model::addPolygon(int layer, const uint32_t *points, size_t count, uint32_t surface) {
    return addSlot(layer, 0, addShape(points, count, surface));
}

void Model::setSlot(int layer, uint32_t polygon, uint32_t base, uint32_t shape) {
    Layer &l = layers_[layer];
    // Shrinking in place keeps the record's array, so one handed out earlier stays readable; a
    // larger one is had before anything changes.
    uint32_t count = shapes_[shape].count;
    if (l.recordsBuilt && count > uint32_t(l.polygonRecords[polygon].pointCount))
        l.recordCorners.reserve(count);
    if (l.adjacencyBuilt) removeFromAdjacency(l, polygon);
    PolygonSlot &slot = l.polygons.slots[polygon];
    l.cornerCount = l.cornerCount - shapes_[slot.shape].count + count;
    slot = PolygonSlot{base, shape};
    if (l.recordsBuilt) {
        const Polygon pg = l.polygons[polygon];
        PolygonRecord &r = l.polygonRecords[polygon];
        PointId *ids = const_cast<PointId *>(r.points);
        if (pg.count > uint32_t(r.pointCount)) ids = l.recordCorners.allocate(pg.count);
        for (uint32_t k = 0; k < pg.count; ++k) ids[k] = pointId(layer, pg.point(k));
        r.pointCount = static_cast<int32_t>(pg.count);
        r.points = ids;
    }
    if (l.adjacencyBuilt) addToAdjacency(l, polygon);
}

// Makes a new shape with the old surface, so other polygons sharing the former shape are
// untouched.
void Model::setPolygonPoints(int layer, uint32_t polygon, const uint32_t *points, size_t count) {
    uint32_t surface = layers_[layer].polygons[polygon].surface;
    setSlot(layer, polygon, 0, addShape(points, count, surface));
}

uint32_t Model::fanQuad(int layer, uint32_t polygon) {
    PolygonSlot slot = layers_[layer].polygons.slots[polygon];
    auto at = fans_.find(slot.shape);
    if (at == fans_.end()) {
        const Shape quad = shapes_[slot.shape];
        const uint32_t *c = quad.corners;
        const uint32_t first[3] = {c[0], c[1], c[2]}, second[3] = {c[0], c[2], c[3]};
        uint32_t a = addShape(first, 3, quad.surface);
        uint32_t b = addShape(second, 3, quad.surface);
        at = fans_.emplace(slot.shape, std::make_pair(a, b)).first;
    }
    auto [first, second] = at->second;
    // Room for the second triangle first: the quad is never left half split.
    reserveElements(layer, 0, 1, 3);
    setSlot(layer, polygon, slot.base, first);
    return addSlot(layer, slot.base, second);
}

bool Model::appendObject(int layer, const qh::ObjectLayer &object, std::string &error) {
    Layer &l = layers_[layer];
    if (l.points.size() + object.points.size() > kIndexMask ||
        l.polygons.size() + object.polygons.size() > kIndexMask) {
        error = "the layer cannot hold that many elements";
        return false;
    }
    for (const qh::ObjectPolygon &p : object.polygons)
        for (uint32_t index : p.points)
            if (index >= object.points.size()) {
                error = "a polygon refers to a missing point";
                return false;
            }
    for (const qh::ObjectWeightMap &map : object.weightMaps)
        for (size_t k = 0; k < map.entries.size(); ++k)
            if (map.entries[k].first >= object.points.size() ||
                (k > 0 && map.entries[k].first <= map.entries[k - 1].first)) {
                error = "the weight map \"" + map.name + "\" refers to a missing point";
                return false;
            }
    uint32_t base = static_cast<uint32_t>(l.points.size());
    // The new points follow every point the layer's maps hold, so each map stays ascending.
    for (const qh::ObjectWeightMap &map : object.weightMaps) {
        uint32_t id = weightMapId(map.name);
        LayerWeightMap *held = l.weightMap(id);
        if (!held) held = &l.weightMaps.emplace_back(LayerWeightMap{id, {}, {}});
        held->values.clear();  // made again, with the new points, on the next lookup
        held->entries.reserve(held->entries.size() + map.entries.size());
        for (const auto &[point, weight] : map.entries) held->entries.push_back({base + point, weight});
    }
    for (const auto &p : object.points) addPoint(layer, p);
    std::vector<uint32_t> points;
    // Polygons of one surface usually follow each other: look the name up only when it changes.
    const std::string *lastName = nullptr;
    uint32_t lastSurface = 0;
    for (const qh::ObjectPolygon &p : object.polygons) {
        points.clear();
        for (uint32_t index : p.points) points.push_back(base + index);
        if (!lastName || *lastName != p.surface) {
            lastSurface = surfaceId(p.surface);
            lastName = &p.surface;
        }
        addPolygon(layer, points, lastSurface);
    }
    // The template layers are the ones a plug-in scans: their records are made with them, so
    // the first scan finds them ready.
    if (template_ & (1u << layer)) {
        l.points.buildRecords(layer);
        buildRecords(layer);
    }
    return true;
}

// ---- selection and visibility ---------------------------------------------------------------

void Model::setPointSelected(int layer, uint32_t point, bool on) {
    Layer &l = layers_[layer];
    // Stops when the mark did not change; otherwise selecting a selected point again would count
    // it twice.
    if (!l.pointMarks.set(l.points.size(), point, on)) return;
    long d = on ? 1 : -1;
    l.selectedPoints += d;
    // A hidden point counts only in the total, which is how `unhideAll` can later restore the
    // visible count by copying it. Adding -1 to the unsigned count wraps round to a plain
    // subtraction.
    if (!l.pointHidden(point)) l.selectedVisiblePoints += d;
}

void Model::setPolygonSelected(int layer, uint32_t polygon, bool on) {
    Layer &l = layers_[layer];
    if (!l.polygonMarks.set(l.polygons.size(), polygon, on)) return;
    long d = on ? 1 : -1;
    l.selectedPolygons += d;
    if (!l.polygonHidden(polygon)) l.selectedVisiblePolygons += d;
}

// A selection that is wholly hidden, or lies in layers not being edited, does not count.
bool Model::editedSelection() const {
    for (int i = 0; i < layerCount(); ++i)
        if ((edited_ & (1u << i)) && layers_[i].hasVisibleSelection()) return true;
    return false;
}

namespace {

// The visible elements that stay visible when those `which` names are hidden, in order, and
// how many selected ones are hidden.
struct Kept {
    IndexRuns visible;
    size_t hiddenSelected = 0;
};

Kept keptVisible(const SelectionMarks &marks, const IndexRuns &visible, Model::Which which) {
    Kept kept;
    if (which == Model::Which::All) return kept;
    bool hideSelected = which == Model::Which::Selected;
    visible.forEach([&](uint32_t i) {
        bool selected = marks.selected(i);
        if (selected == hideSelected) {
            if (selected) ++kept.hiddenSelected;
        } else {
            kept.visible.append(i, i + 1);
        }
    });
    return kept;
}

void applyKept(Kept &kept, IndexRuns &visible, size_t &selectedVisible, Model::Which which) {
    if (which == Model::Which::All) {
        visible.clear();  // keeps its room for the next copy's run
        selectedVisible = 0;
        return;
    }
    visible = std::move(kept.visible);
    selectedVisible -= kept.hiddenSelected;
}

}  // namespace

// Both kept lists are made before either changes, so a hide that runs out of memory hides
// nothing.
void Model::hideVisible(int layer, Which which) {
    Layer &l = layers_[layer];
    Kept points = keptVisible(l.pointMarks, l.visiblePoints, which);
    Kept polygons = keptVisible(l.polygonMarks, l.visiblePolygons, which);
    applyKept(points, l.visiblePoints, l.selectedVisiblePoints, which);
    applyKept(polygons, l.visiblePolygons, l.selectedVisiblePolygons, which);
}

// With nothing hidden, the visible selection is the whole selection, so the counts are copied
// rather than counted again.
void Model::unhideAll(int layer) {
    Layer &l = layers_[layer];
    l.visiblePoints.all(static_cast<uint32_t>(l.points.size()));
    l.visiblePolygons.all(static_cast<uint32_t>(l.polygons.size()));
    l.selectedVisiblePoints = l.selectedPoints;
    l.selectedVisiblePolygons = l.selectedPolygons;
}

// The first call for a layer builds the table for all its points; later changes are made to it in
// place. The result refers into that table, so a caller that adds or changes polygons while
// walking the list needs a copy.
const std::vector<uint32_t> &Model::polygonsOfPoint(int layer, uint32_t point) {
    Layer &l = layers_[layer];
    if (!l.adjacencyBuilt) {
        l.pointPolygons.assign(l.points.size(), {});
        for (uint32_t i = 0; i < l.polygons.size(); ++i) {
            const Polygon pg = l.polygons[i];
            for (size_t k = 0; k < pg.size(); ++k) {
                std::vector<uint32_t> &list = l.pointPolygons[pg.point(k)];
                // Polygons are visited in ascending order, so a repeat can only be the last entry;
                // this test alone keeps the list sorted and free of duplicates, as the binary
                // searches elsewhere require.
                if (list.empty() || list.back() != i) list.push_back(i);
            }
        }
        l.adjacencyBuilt = true;
    }
    return l.pointPolygons[point];
}

// ---- clipboard ------------------------------------------------------------------------------

void Model::setClipboard(const qh::ObjectData &object) {
    // Starting from a fresh object also drops the shapes made for the former contents, which
    // `pasteClipboard` would otherwise reuse if the number of polygons were the same.
    clipboard_ = Clipboard();
    for (const qh::ObjectLayer &layer : object.layers) {
        // All layers of the object run together: after a first layer of 8 points, point 0 of the
        // second becomes 8.
        uint32_t base = static_cast<uint32_t>(clipboard_.points.size());
        for (const auto &p : layer.points) clipboard_.points.push_back(p);
        for (const qh::ObjectPolygon &p : layer.polygons) {
            ClipPolygon c;
            c.surface = surfaceId(p.surface);
            c.first = static_cast<uint32_t>(clipboard_.corners.size());
            c.count = static_cast<uint32_t>(p.points.size());
            for (uint32_t index : p.points) clipboard_.corners.push_back(base + index);
            clipboard_.polygons.push_back(c);
        }
    }
}

// Everything the paste needs memory for is had before the layer changes, so a paste that runs
// out of memory (std::bad_alloc) leaves the layer as it was: never points without their
// polygons.
bool Model::pasteClipboard(int layer) {
    Layer &l = layers_[layer];
    uint32_t base = static_cast<uint32_t>(l.points.size());
    if (l.points.size() + clipboard_.points.size() > kIndexMask ||
        l.polygons.size() + clipboard_.polygons.size() > kIndexMask)
        return false;
    size_t n = clipboard_.points.size();
    size_t m = clipboard_.polygons.size();
    // The outlines belong to the model, not the layer: made on the first paste (again after one
    // that ran out of memory while making them).
    if (clipboard_.shapes.size() != m) {
        clipboard_.shapes.clear();
        clipboard_.shapes.reserve(m);
        for (const ClipPolygon &c : clipboard_.polygons)
            clipboard_.shapes.push_back(addShape(clipboard_.corners.data() + c.first, c.count, c.surface));
    }
    reserveElements(layer, n, m, 0);
    size_t firstPolygon = l.polygons.size();
    // The new points' lists of polygons, made aside; a copy's polygons use only its own points.
    std::vector<std::vector<uint32_t>> adjacency;
    if (l.adjacencyBuilt) {
        adjacency.resize(n);
        for (size_t k = 0; k < m; ++k) {
            const ClipPolygon &c = clipboard_.polygons[k];
            uint32_t polygon = static_cast<uint32_t>(firstPolygon + k);
            for (uint32_t j = 0; j < c.count; ++j) {
                std::vector<uint32_t> &list = adjacency[clipboard_.corners[c.first + j]];
                if (list.empty() || list.back() != polygon) list.push_back(polygon);
            }
        }
    }
    PointId *recordIds = l.recordsBuilt ? l.recordCorners.allocate(clipboard_.corners.size()) : nullptr;

    // From here on nothing allocates.
    l.points.append(layer, clipboard_.points.data(), n);
    l.pointMarks.added(n);
    l.visiblePoints.append(base, static_cast<uint32_t>(l.points.size()));
    for (std::vector<uint32_t> &list : adjacency) l.pointPolygons.push_back(std::move(list));
    const uint32_t *shapes = clipboard_.shapes.data();
    l.polygons.slots.extend(m);
    l.polygons.slots.forRange(firstPolygon, firstPolygon + m, [&](PolygonSlot *pg, size_t count, size_t at) {
        for (size_t k = 0; k < count; ++k) pg[k] = PolygonSlot{base, shapes[at - firstPolygon + k]};
    });
    l.cornerCount += clipboard_.corners.size();
    l.polygonMarks.added(m);
    if (l.recordsBuilt)
        for (size_t i = firstPolygon; i < firstPolygon + m; ++i) {
            const Polygon pg = l.polygons[i];
            for (uint32_t k = 0; k < pg.count; ++k) recordIds[k] = pointId(layer, pg.point(k));
            PolygonRecord &r = l.polygonRecords.push();
            r.id = polygonId(layer, static_cast<uint32_t>(i));
            r.pointCount = static_cast<int32_t>(pg.count);
            r.points = recordIds;
            recordIds += pg.count;
        }
    l.visiblePolygons.append(static_cast<uint32_t>(firstPolygon),
                             static_cast<uint32_t>(l.polygons.size()));
    return true;
}

// ---- counts, lookups and export -------------------------------------------------------------

size_t Model::countPoints(int selection) const {
    size_t n = 0;
    // Hidden elements are counted as well.
    uint32_t mask = layersOf(selection);
    for (int i = 0; i < layerCount(); ++i)
        if (mask & (1u << i)) n += layers_[i].points.size();
    return n;
}

size_t Model::countPolygons(int selection) const {
    size_t n = 0;
    uint32_t mask = layersOf(selection);
    for (int i = 0; i < layerCount(); ++i)
        if (mask & (1u << i)) n += layers_[i].polygons.size();
    return n;
}

PointRecord *Model::findPoint(PointId id) {
    int layer = 0;
    uint32_t index = 0;
    if (!pointOf(id, layer, index)) return nullptr;
    Layer &l = layers_[layer];
    l.points.buildRecords(layer);
    return &l.points.record(index);
}

const PolygonRecord *Model::madePolygon(PolygonId id, bool &made) {
    made = true;
    int layer = 0;
    Polygon polygon;
    if (!polygonOf(id, layer, polygon)) return nullptr;
    made = layers_[layer].recordsBuilt;
    return made ? &layers_[layer].polygonRecords[idIndex(reinterpret_cast<uintptr_t>(id))] : nullptr;
}

// Needs no records and so works on a const model. `layer` is written even when the result is
// false; `polygon` only on success.
bool Model::polygonOf(PolygonId id, int &layer, Polygon &polygon) const {
    uintptr_t v = reinterpret_cast<uintptr_t>(id);
    layer = idLayer(v);
    if (layer < 0 || layer >= layerCount()) return false;
    uint32_t index = idIndex(v);
    if (index >= layers_[layer].polygons.size()) return false;
    polygon = layers_[layer].polygons[index];
    return true;
}

const PolygonRecord *Model::findPolygon(PolygonId id) {
    int layer = 0;
    Polygon polygon;
    if (!polygonOf(id, layer, polygon)) return nullptr;
    buildRecords(layer);
    return &layers_[layer].polygonRecords[idIndex(reinterpret_cast<uintptr_t>(id))];
}

// Unlike `findPolygon` it does not check the index; the caller must pass an existing polygon.
const PolygonRecord &Model::polygonRecord(int layer, uint32_t polygon) {
    buildRecords(layer);
    return layers_[layer].polygonRecords[polygon];
}

// Joins the masked layers into one, hidden elements included. Each layer's corners are moved up by
// the number of points already written, and surface ids become names again.
qh::ObjectLayer Model::exportMerged(uint32_t mask) const {
    qh::ObjectLayer out;
    for (int i = 0; i < layerCount(); ++i) {
        if (!(mask & (1u << i))) continue;
        const Layer &l = layers_[i];
        uint32_t base = static_cast<uint32_t>(out.points.size());
        for (size_t k = 0; k < l.points.size(); ++k) out.points.push_back(l.position(uint32_t(k)));
        for (size_t k = 0; k < l.polygons.size(); ++k) {
            const Polygon &pg = l.polygons[k];
            qh::ObjectPolygon op;
            op.surface = surfaces_[pg.surface];
            op.points.reserve(pg.size());
            for (size_t c = 0; c < pg.size(); ++c) op.points.push_back(base + pg.point(c));
            out.polygons.push_back(std::move(op));
        }
    }
    return out;
}

qh::ObjectData Model::exportLayers() const {
    qh::ObjectData out;
    out.format = "LWO2";
    for (int i = 0; i < layerCount(); ++i) {
        if (layers_[i].empty()) continue;
        qh::ObjectLayer layer = exportMerged(1u << i);
        layer.number = i;
        for (const LayerWeightMap &map : layers_[i].weightMaps)
            layer.weightMaps.push_back({weightMapNames_[map.name], map.entries});
        out.layers.push_back(std::move(layer));
    }
    return out;
}

// ---- normals --------------------------------------------------------------------------------

namespace {

// The Newell vector of n points given by a function of their position in the polygon.
template <class At>
Vec3 newellOf(size_t count, At at) {
    // Sums over the edges, the modulo closing the last corner to the first. The unit square (0,0),
    // (1,0), (1,1), (0,1) in the XY plane gives (0, 0, 2): the length is twice the area and the
    // direction follows the winding. All corners take part, so a concave outline or a collinear
    // first corner does no harm.
    Vec3 n{0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const double *a = at(i);
        const double *b = at((i + 1) % count);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

template <class At>
Vec3 normalOf(size_t count, At at) {
    if (count < 3) return {0, 0, 0};
    Vec3 n;
    // For a triangle the cross product of two edges gives the same vector as the sum, with less
    // work and from differences of positions only.
    if (count == 3) {
        const double *p0 = at(0), *p1 = at(1), *p2 = at(2);
        Vec3 e1{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        Vec3 e2{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
             e1[0] * e2[1] - e1[1] * e2[0]};
    } else {
        n = newellOf(count, at);
    }
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negation so that a NaN length is caught too. Polygons without area get the zero
    // vector, so callers cannot count on unit length.
    if (!(length > 0.0) || !std::isfinite(length)) return {0, 0, 0};
    return {n[0] / length, n[1] / length, n[2] / length};
}

}  // namespace

Vec3 newellVector(const std::vector<Vec3> &p) {
    return newellOf(p.size(), [&](size_t i) { return p[i].data(); });
}

Vec3 polygonNormal(const std::vector<Vec3> &p) {
    return normalOf(p.size(), [&](size_t i) { return p[i].data(); });
}

Vec3 polygonNormal(const Layer &layer, const Polygon &polygon) {
    return normalOf(polygon.size(),
                    [&](size_t i) { return layer.points.position(polygon.point(i)); });
}

// ---- layer lists ----------------------------------------------------------------------------

bool parseLayerList(const std::string &text, int layerCount, uint32_t &mask, std::string &error) {
    // Cleared first and filled item by item, so after a failure it may hold the layers before the
    // bad item; it is meaningful only when the result is true.
    mask = 0;
    size_t at = 0;
    if (text.find_first_not_of(" ,") == std::string::npos) {
        error = "an empty layer list";
        return false;
    }
    // `<=` lets a trailing comma yield one more, empty item: "1," is refused just as "1,,2" is.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
        item = b == std::string::npos ? "" : item.substr(b, e - b + 1);
        char *end = nullptr;
        long long n = item.empty() ? 0 : std::strtoll(item.c_str(), &end, 10);
        // The empty test must come first, since `end` is still null for an empty item. A number
        // too large for `strtoll` comes back as its limit and fails the range test.
        if (item.empty() || *end != '\0' || n < 1 || n > layerCount) {
            error = "bad layer \"" + item + "\" (layers are 1 to " + std::to_string(layerCount) + ")";
            return false;
        }
        // "1, 3" gives bits 0 and 2, a mask of 5; a layer named twice just sets its bit again.
        mask |= 1u << (n - 1);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

}  // namespace qm
