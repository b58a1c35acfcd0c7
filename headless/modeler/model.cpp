// The model's storage and its incremental bookkeeping: visible lists, selection counts and the
// point-to-polygon table.
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "host/host_math.h"

namespace qm {

// ---- falloff and random source --------------------------------------------------------------

double Falloff::weight(const Vec3 &p) const {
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

uint64_t HostRandomSource::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double HostRandomSource::unit() {
    return double(next() >> 11) / 9007199254740991.0;  // 2^53 - 1: both ends reachable
}

double HostRandomSource::normal() {
    for (;;) {
        double u = 2.0 * unit() - 1.0;
        double v = 2.0 * unit() - 1.0;
        double s = u * u + v * v;
        if (s > 0.0 && s < 1.0) return u * std::sqrt(-2.0 * qdlLog(s) / s);
    }
}

// ---- layers and masks -----------------------------------------------------------------------

Model::Model(int layerCount) : layers_(std::clamp(layerCount, 1, kMaxLayers)) {
    edited_ &= allLayers();
    template_ &= allLayers();
}

uint32_t Model::allLayers() const {
    return layerCount() >= 32 ? 0xFFFFFFFFu : ((1u << layerCount()) - 1u);
}

int Model::firstEditedLayer() const {
    for (int i = 0; i < layerCount(); ++i)
        if (edited_ & (1u << i)) return i;
    return -1;
}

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

uint32_t Model::surfaceId(const std::string &name) {
    auto [it, added] = surfaceIndex_.emplace(name, static_cast<uint32_t>(surfaces_.size()));
    if (added) surfaces_.push_back(name);
    return it->second;
}

// ---- adding and changing elements -----------------------------------------------------------

uint32_t Model::addPoint(int layer, const Vec3 &p) {
    Layer &l = layers_[layer];
    uint32_t index = static_cast<uint32_t>(l.points.size());
    Point &point = l.points.emplace_back();
    point.record.id = pointId(layer, index);
    point.setPosition(p);
    l.visiblePoints.push_back(index);
    if (l.adjacencyBuilt) l.pointPolygons.emplace_back();
    return index;
}

void Model::addToAdjacency(Layer &l, uint32_t polygon) {
    const Polygon &pg = l.polygons[polygon];
    for (size_t k = 0; k < pg.size(); ++k) {
        std::vector<uint32_t> &list = l.pointPolygons[pg.point(k)];
        // Kept ascending; a point used twice by one polygon is listed once.
        auto at = std::lower_bound(list.begin(), list.end(), polygon);
        if (at == list.end() || *at != polygon) list.insert(at, polygon);
    }
}

uint32_t Model::addPolygon(int layer, const std::vector<uint32_t> &points, uint32_t surface) {
    Layer &l = layers_[layer];
    uint32_t index = static_cast<uint32_t>(l.polygons.size());
    Polygon &pg = l.polygons.emplace_back();
    pg.ids.reserve(points.size());
    for (uint32_t p : points) pg.ids.push_back(pointId(layer, p));
    pg.surface = surface;
    pg.record.id = polygonId(layer, index);
    pg.record.pointCount = static_cast<int32_t>(pg.ids.size());
    pg.record.points = pg.ids.data();
    l.visiblePolygons.push_back(index);
    if (l.adjacencyBuilt) addToAdjacency(l, index);
    return index;
}

void Model::setPolygonPoints(int layer, uint32_t polygon, const std::vector<uint32_t> &points) {
    Layer &l = layers_[layer];
    Polygon &pg = l.polygons[polygon];
    if (l.adjacencyBuilt)
        for (size_t k = 0; k < pg.size(); ++k) {
            std::vector<uint32_t> &list = l.pointPolygons[pg.point(k)];
            auto at = std::lower_bound(list.begin(), list.end(), polygon);
            if (at != list.end() && *at == polygon) list.erase(at);
        }
    // Shrinking in place keeps the buffer, so a points array handed out earlier stays readable.
    pg.ids.resize(points.size());
    for (size_t k = 0; k < points.size(); ++k) pg.ids[k] = pointId(layer, points[k]);
    pg.record.pointCount = static_cast<int32_t>(pg.ids.size());
    pg.record.points = pg.ids.data();
    if (l.adjacencyBuilt) addToAdjacency(l, polygon);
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
    uint32_t base = static_cast<uint32_t>(l.points.size());
    for (const auto &p : object.points) addPoint(layer, p);
    std::vector<uint32_t> points;
    for (const qh::ObjectPolygon &p : object.polygons) {
        points.clear();
        for (uint32_t index : p.points) points.push_back(base + index);
        addPolygon(layer, points, surfaceId(p.surface));
    }
    return true;
}

// ---- selection and visibility ---------------------------------------------------------------

void Model::setPointSelected(int layer, uint32_t point, bool on) {
    Layer &l = layers_[layer];
    Point &p = l.points[point];
    if (p.selected == on) return;
    p.selected = on;
    long d = on ? 1 : -1;
    l.selectedPoints += d;
    if (!p.hidden) l.selectedVisiblePoints += d;
}

void Model::setPolygonSelected(int layer, uint32_t polygon, bool on) {
    Layer &l = layers_[layer];
    Polygon &p = l.polygons[polygon];
    if (p.selected == on) return;
    p.selected = on;
    long d = on ? 1 : -1;
    l.selectedPolygons += d;
    if (!p.hidden) l.selectedVisiblePolygons += d;
}

bool Model::editedSelection() const {
    for (int i = 0; i < layerCount(); ++i)
        if ((edited_ & (1u << i)) && layers_[i].hasVisibleSelection()) return true;
    return false;
}

namespace {

// Hides the listed visible elements that `which` names and keeps the others listed, in order.
template <class Elements>
void hideListed(Elements &elements, std::vector<uint32_t> &visible, Model::Which which,
                size_t &selectedVisible) {
    if (which == Model::Which::All) {
        for (uint32_t i : visible) elements[i].hidden = true;
        visible.clear();
        selectedVisible = 0;
        return;
    }
    bool hideSelected = which == Model::Which::Selected;
    size_t kept = 0;
    for (uint32_t i : visible) {
        auto &e = elements[i];
        if (e.selected == hideSelected) {
            e.hidden = true;
            if (e.selected) --selectedVisible;
        } else {
            visible[kept++] = i;
        }
    }
    visible.resize(kept);
}

}  // namespace

void Model::hideVisible(int layer, Which which) {
    Layer &l = layers_[layer];
    hideListed(l.points, l.visiblePoints, which, l.selectedVisiblePoints);
    hideListed(l.polygons, l.visiblePolygons, which, l.selectedVisiblePolygons);
}

void Model::unhideAll(int layer) {
    Layer &l = layers_[layer];
    if (l.visiblePoints.size() != l.points.size()) {
        for (Point &p : l.points) p.hidden = false;
        l.visiblePoints.resize(l.points.size());
        std::iota(l.visiblePoints.begin(), l.visiblePoints.end(), 0u);
    }
    if (l.visiblePolygons.size() != l.polygons.size()) {
        for (Polygon &p : l.polygons) p.hidden = false;
        l.visiblePolygons.resize(l.polygons.size());
        std::iota(l.visiblePolygons.begin(), l.visiblePolygons.end(), 0u);
    }
    l.selectedVisiblePoints = l.selectedPoints;
    l.selectedVisiblePolygons = l.selectedPolygons;
}

const std::vector<uint32_t> &Model::polygonsOfPoint(int layer, uint32_t point) {
    Layer &l = layers_[layer];
    if (!l.adjacencyBuilt) {
        l.pointPolygons.assign(l.points.size(), {});
        for (uint32_t i = 0; i < l.polygons.size(); ++i) {
            const Polygon &pg = l.polygons[i];
            for (size_t k = 0; k < pg.size(); ++k) {
                std::vector<uint32_t> &list = l.pointPolygons[pg.point(k)];
                if (list.empty() || list.back() != i) list.push_back(i);
            }
        }
        l.adjacencyBuilt = true;
    }
    return l.pointPolygons[point];
}

// ---- clipboard ------------------------------------------------------------------------------

void Model::setClipboard(const qh::ObjectData &object) {
    clipboard_ = Clipboard();
    for (const qh::ObjectLayer &layer : object.layers) {
        uint32_t base = static_cast<uint32_t>(clipboard_.points.size());
        for (const auto &p : layer.points) clipboard_.points.push_back(p);
        for (const qh::ObjectPolygon &p : layer.polygons) {
            ClipPolygon c;
            c.surface = surfaceId(p.surface);
            for (uint32_t index : p.points) c.points.push_back(base + index);
            clipboard_.polygons.push_back(std::move(c));
        }
    }
}

void Model::pasteClipboard(int layer) {
    uint32_t base = static_cast<uint32_t>(layers_[layer].points.size());
    for (const Vec3 &p : clipboard_.points) addPoint(layer, p);
    std::vector<uint32_t> points;
    for (const ClipPolygon &c : clipboard_.polygons) {
        points.clear();
        for (uint32_t index : c.points) points.push_back(base + index);
        addPolygon(layer, points, c.surface);
    }
}

// ---- counts, lookups and export -------------------------------------------------------------

size_t Model::countPoints(int selection) const {
    size_t n = 0;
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

const Point *Model::findPoint(PointId id) const {
    uintptr_t v = reinterpret_cast<uintptr_t>(id);
    int layer = idLayer(v);
    if (layer < 0 || layer >= layerCount()) return nullptr;
    uint32_t index = idIndex(v);
    if (index >= layers_[layer].points.size()) return nullptr;
    return &layers_[layer].points[index];
}

const Polygon *Model::findPolygon(PolygonId id) const {
    uintptr_t v = reinterpret_cast<uintptr_t>(id);
    int layer = idLayer(v);
    if (layer < 0 || layer >= layerCount()) return nullptr;
    uint32_t index = idIndex(v);
    if (index >= layers_[layer].polygons.size()) return nullptr;
    return &layers_[layer].polygons[index];
}

qh::ObjectLayer Model::exportMerged(uint32_t mask) const {
    qh::ObjectLayer out;
    for (int i = 0; i < layerCount(); ++i) {
        if (!(mask & (1u << i))) continue;
        const Layer &l = layers_[i];
        uint32_t base = static_cast<uint32_t>(out.points.size());
        for (const Point &p : l.points) out.points.push_back(p.position());
        for (const Polygon &pg : l.polygons) {
            qh::ObjectPolygon op;
            op.surface = surfaces_[pg.surface];
            op.points.reserve(pg.size());
            for (size_t k = 0; k < pg.size(); ++k) op.points.push_back(base + pg.point(k));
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
        out.layers.push_back(std::move(layer));
    }
    return out;
}

// ---- normals --------------------------------------------------------------------------------

Vec3 newellVector(const std::vector<Vec3> &p) {
    Vec3 n{0, 0, 0};
    size_t count = p.size();
    for (size_t i = 0; i < count; ++i) {
        const Vec3 &a = p[i];
        const Vec3 &b = p[(i + 1) % count];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

Vec3 polygonNormal(const std::vector<Vec3> &p) {
    if (p.size() < 3) return {0, 0, 0};
    Vec3 n;
    if (p.size() == 3) {
        Vec3 e1{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        Vec3 e2{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
             e1[0] * e2[1] - e1[1] * e2[0]};
    } else {
        n = newellVector(p);
    }
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return {0, 0, 0};
    return {n[0] / length, n[1] / length, n[2] / length};
}

Vec3 polygonNormal(const Layer &layer, const Polygon &polygon) {
    std::vector<Vec3> p;
    p.reserve(polygon.size());
    for (size_t k = 0; k < polygon.size(); ++k) p.push_back(layer.points[polygon.point(k)].position());
    return polygonNormal(p);
}

// ---- layer lists ----------------------------------------------------------------------------

bool parseLayerList(const std::string &text, int layerCount, uint32_t &mask, std::string &error) {
    mask = 0;
    size_t at = 0;
    if (text.find_first_not_of(" ,") == std::string::npos) {
        error = "an empty layer list";
        return false;
    }
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
        item = b == std::string::npos ? "" : item.substr(b, e - b + 1);
        char *end = nullptr;
        long long n = item.empty() ? 0 : std::strtoll(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || n < 1 || n > layerCount) {
            error = "bad layer \"" + item + "\" (layers are 1 to " + std::to_string(layerCount) + ")";
            return false;
        }
        mask |= 1u << (n - 1);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

}  // namespace qm
