// The Modeler host's model: L layers of points (64-bit positions) and polygons (point lists with a
// surface), each element with a hidden and a selected flag; the edited layers (mask F) and the
// template layers; the clipboard; the falloff and the host's own random source that commands use.
//
// Commands act on the visible elements of the edited layers, and a finished copy is hidden before
// the next is made, so hidden geometry piles up while the visible part stays small.  Each layer
// therefore keeps the lists of its visible points and polygons, updated by every change, so that a
// command costs what its operands cost, never what the hidden geometry costs.
//
// Elements are never removed, and live in deques so that the records handed out by the services
// stay where they are for the life of the model.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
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

// ---- elements -------------------------------------------------------------------------------

struct Point {
    PointRecord record{};  // identifier and position, handed out as they are
    bool hidden = false;
    bool selected = false;

    Vec3 position() const { return {record.position[0], record.position[1], record.position[2]}; }
    void setPosition(const Vec3 &p) {
        record.position[0] = p[0];
        record.position[1] = p[1];
        record.position[2] = p[2];
    }
};

struct Polygon {
    PolygonRecord record{};     // identifier, count and `points` (= ids.data())
    std::vector<PointId> ids;   // the polygon's points in order, all of its own layer
    uint32_t surface = 0;       // index into the model's surface names
    bool hidden = false;
    bool selected = false;

    size_t size() const { return ids.size(); }
    uint32_t point(size_t k) const { return pointIndex(ids[k]); }
};

struct Layer {
    std::deque<Point> points;
    std::deque<Polygon> polygons;
    // The visible elements, ascending (creation order).
    std::vector<uint32_t> visiblePoints;
    std::vector<uint32_t> visiblePolygons;
    // Selected elements, all and visible only.
    size_t selectedPoints = 0, selectedPolygons = 0;
    size_t selectedVisiblePoints = 0, selectedVisiblePolygons = 0;
    // The polygons of each point, built on first need and kept up to date from then on.
    bool adjacencyBuilt = false;
    std::vector<std::vector<uint32_t>> pointPolygons;

    bool empty() const { return points.empty() && polygons.empty(); }
    bool hasVisibleSelection() const {
        return selectedVisiblePoints + selectedVisiblePolygons > 0;
    }
};

// The clipboard: one layer's worth of geometry, pasted as a whole.
struct ClipPolygon {
    std::vector<uint32_t> points;
    uint32_t surface = 0;
};
struct Clipboard {
    std::vector<Vec3> points;
    std::vector<ClipPolygon> polygons;
};

// The falloff set by FIXEDFLEX: 0 at or below `start` along the axis, 1 at or beyond `end`,
// linear between.  Before any FIXEDFLEX the weight is 1 everywhere.
struct Falloff {
    bool set = false;
    int axis = 1;  // 0 X, 1 Y, 2 Z; TAPER and BEND use Y until a FIXEDFLEX names an axis
    double start = 0, end = 0;

    double weight(const Vec3 &p) const;
};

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
    uint32_t addPolygon(int layer, const std::vector<uint32_t> &points, uint32_t surface);
    // Replaces a polygon's points (TRIPLE keeps the first triangle in the polygon's place).
    void setPolygonPoints(int layer, uint32_t polygon, const std::vector<uint32_t> &points);
    // Appends an object layer to a model layer; fails for a layer beyond 0xFFFFFFFF elements.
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
    // Appends the clipboard to a layer, visible and unselected.
    void pasteClipboard(int layer);

    // Counts over the layers of a selection, hidden and visible alike.
    size_t countPoints(int selection) const;
    size_t countPolygons(int selection) const;

    // The element an identifier names, null for an identifier of no element.
    const Point *findPoint(PointId id) const;
    const Polygon *findPolygon(PolygonId id) const;

    // The geometry of some layers merged into one object layer (hidden included), layers in
    // order; and every non-empty layer as a layer of its own, numbered from 0 for layer 1.
    qh::ObjectLayer exportMerged(uint32_t mask) const;
    qh::ObjectData exportLayers() const;

    Falloff falloff;
    HostRandomSource random;

private:
    void addToAdjacency(Layer &l, uint32_t polygon);

    std::vector<Layer> layers_;
    uint32_t edited_ = 1u;       // layer 1
    uint32_t template_ = 2u;     // layer 2
    std::vector<std::string> surfaces_;
    std::unordered_map<std::string, uint32_t> surfaceIndex_;
    Clipboard clipboard_;
};

// The normal of a polygon given its point positions: for a triangle
// normalize((P1 - P0) x (P2 - P0)), otherwise the Newell normal scaled to unit length;
// (0, 0, 0) for fewer than three points or zero area.
Vec3 polygonNormal(const std::vector<Vec3> &points);
// The same for a polygon of the model.
Vec3 polygonNormal(const Layer &layer, const Polygon &polygon);
// The unscaled Newell vector (twice the area along the normal).
Vec3 newellVector(const std::vector<Vec3> &points);

// Parses a list of layer numbers counted from 1 ("1,3,4") into a mask; false with a reason for
// an empty list, a bad number or one beyond `layerCount`.
bool parseLayerList(const std::string &text, int layerCount, uint32_t &mask, std::string &error);

}  // namespace qm
