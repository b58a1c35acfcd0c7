// The Modeler host's picture of the model.
#include "headless/modeler/model_preview.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "headless/modeler/save_model.h"
#include "headless/preview/view.h"

namespace qp {

namespace {

// A polygon's corners as `Mesh::addPolygon` takes them: three or more, all within the layer.
bool drawable(const qm::Polygon &polygon, size_t points) {
    if (polygon.size() < 3) return false;
    for (size_t k = 0; k < polygon.size(); ++k)
        if (polygon.point(k) >= points) return false;
    return true;
}

// A run of polygons that share the point their corners count from: the polygons of one pasted
// copy, or of one object loaded whole.
struct Group {
    uint32_t layer;
    uint32_t first, end;   // its polygons
    uint32_t least, most;  // the points they use lie between these
    Vec3 centre;
    double radius;
};

// The layer's groups, with the sphere around each one's points (those its polygons use, which
// lie between the smallest and the largest corner).
void gatherGroups(const qm::Layer &layer, uint32_t index, std::vector<Group> &groups) {
    size_t count = layer.polygonCount(), points = layer.pointCount();
    for (size_t j = 0; j < count;) {
        uint32_t base = layer.polygons[j].base;
        size_t end = j + 1;
        while (end < count && layer.polygons[end].base == base) ++end;
        size_t least = SIZE_MAX, most = 0;
        for (size_t i = j; i < end; ++i) {
            qm::Polygon polygon = layer.polygons[i];
            if (!drawable(polygon, points)) continue;
            for (size_t k = 0; k < polygon.size(); ++k) {
                least = std::min<size_t>(least, polygon.point(k));
                most = std::max<size_t>(most, polygon.point(k));
            }
        }

        if (least <= most) {
            Vec3 lo = layer.position(uint32_t(least)), hi = lo;
            for (size_t p = least + 1; p <= most; ++p) {
                Vec3 q = layer.position(uint32_t(p));
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], q[a]);
                    hi[a] = std::max(hi[a], q[a]);
                }
            }
            Group g;
            g.layer = index;
            g.first = uint32_t(j);
            g.end = uint32_t(end);
            g.least = uint32_t(least);
            g.most = uint32_t(most);
            g.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            Vec3 half = sub(hi, g.centre);
            g.radius = std::sqrt(dot(half, half));
            groups.push_back(g);
        }
        j = end;
    }
}

// Whether a group's polygons close around an inside: every edge of their outlines met once in
// each direction.  Copies of one clipboard share their outlines, so the answer for the last
// outlines seen is kept.
class ClosedGroups {
public:
    bool closed(const qm::Layer &layer, const Group &g) {
        shapes_.clear();
        for (uint32_t i = g.first; i < g.end; ++i) shapes_.push_back(layer.polygons.slots[i].shape);
        if (known_ && shapes_ == lastShapes_) return lastClosed_;
        edges_.clear();
        for (uint32_t i = g.first; i < g.end; ++i) {
            qm::Polygon p = layer.polygons[i];
            for (size_t k = 0; k < p.size(); ++k) edges_.push_back({p.corners[k], p.corners[(k + 1) % p.size()]});
        }
        std::sort(edges_.begin(), edges_.end());
        bool closed = !edges_.empty();
        for (size_t i = 0; closed && i < edges_.size(); ++i)
            closed = !(i + 1 < edges_.size() && edges_[i + 1] == edges_[i]) &&
                     std::binary_search(edges_.begin(), edges_.end(), std::make_pair(edges_[i].second, edges_[i].first));
        lastShapes_ = shapes_;
        lastClosed_ = closed;
        known_ = true;
        return closed;
    }

private:
    std::vector<uint32_t> shapes_, lastShapes_;
    std::vector<std::pair<uint32_t, uint32_t>> edges_;
    bool known_ = false, lastClosed_ = false;
};

// Draws the model straight from its layers' tables, group by group: a copy smaller than
// a few pixels is one splat; anything larger is drawn polygon by polygon, each as the fan from
// its first point, and of a closed copy seen from outside only the faces turned to the eye.
void drawModel(Canvas &canvas, const Camera &camera, const Lighting &light, const qm::Model &model, int block) {
    double f = camera.focal(canvas.height());
    std::vector<Group> groups;
    for (int l = 0; l < model.layerCount(); ++l)
        if (!model.layer(l).polygons.empty()) gatherGroups(model.layer(l), uint32_t(l), groups);

    // What each thread keeps from group to group.
    struct Room {
        ClosedGroups closedGroups;
        std::vector<qm::Polygon> polygons;
        std::vector<Vec3> place;
    };
    auto drawGroup = [&](const Group &g, Room &room) {
        ClosedGroups &closedGroups = room.closedGroups;
        std::vector<qm::Polygon> &polygons = room.polygons;
        std::vector<Vec3> &place = room.place;
        const qm::Layer &layer = model.layer(int(g.layer));
        bool isTemplate = model.templateMask() & (1u << g.layer);
        Rgb color = isTemplate ? kTemplateTint : kObjectColor;
        Placed placed = placedOf(camera, f, g.centre, g.radius);
        if (outsideView(canvas, f, placed)) return;
        if (isSplat(placed, block)) {
            drawSplat(canvas, camera, f, placed, color, true, light, block);
            return;
        }
        // The group's polygons and points, read once.
        polygons.clear();
        size_t points = layer.pointCount();
        for (size_t i = g.first; i < g.end; ++i) {
            qm::Polygon polygon = layer.polygons[i];
            if (drawable(polygon, points)) polygons.push_back(polygon);
        }
        place.resize(size_t(g.most - g.least) + 1);
        for (uint32_t p = g.least; p <= g.most; ++p) place[p - g.least] = layer.position(p);
        auto at = [&](const qm::Polygon &polygon, size_t k) -> const Vec3 & { return place[polygon.point(k) - g.least]; };
        // Of a closed group seen from outside, the faces whose normals turn from the eye are
        // hidden; which way its normals point tells its volume's sign.
        int outward = 0;
        if (placed.inFront && closedGroups.closed(layer, g)) {
            double volume = 0;
            for (const qm::Polygon &polygon : polygons)
                for (size_t k = 1; k + 1 < polygon.size(); ++k)
                    volume += dot(at(polygon, 0), cross(at(polygon, k), at(polygon, k + 1)));
            outward = volume > 0 ? 1 : volume < 0 ? -1 : 0;
        }
        int coarse = placed.inFront && 2 * placed.pixels < kCoarsePixels * block ? block : 1;
        if (placed.inFront) {
            // Wholly in front of the eye: every point is projected once, and no triangle needs
            // clipping.
            std::vector<ScreenVertex> &screen = screenPoints(place.size());
            double cx = canvas.width() / 2.0, cy = canvas.height() / 2.0;
            for (size_t i = 0; i < place.size(); ++i) {
                Vec3 q = camera.toCamera(place[i]);
                screen[i] = {cx + q[0] * f / q[2], cy - q[1] * f / q[2], 1 / q[2]};
            }
            for (const qm::Polygon &polygon : polygons) {
                const Vec3 &a = at(polygon, 0);
                for (size_t k = 1; k + 1 < polygon.size(); ++k) {
                    Rgb shown;
                    if (!faceColour(a, at(polygon, k), at(polygon, k + 1), sub(camera.eye, a), outward, color, true,
                                    light.towardLight, light.ambient, shown))
                        continue;
                    ScreenVertex corners[3] = {screen[polygon.point(0) - g.least], screen[polygon.point(k) - g.least],
                                               screen[polygon.point(k + 1) - g.least]};
                    rasterTriangle(canvas, corners, shown, coarse);
                }
            }
            return;
        }
        for (const qm::Polygon &polygon : polygons) {
            const Vec3 &a = at(polygon, 0);
            for (size_t k = 1; k + 1 < polygon.size(); ++k) {
                const Vec3 &b = at(polygon, k), &d = at(polygon, k + 1);
                Rgb shown;
                if (!faceColour(a, b, d, sub(camera.eye, a), outward, color, true, light.towardLight, light.ambient,
                                shown))
                    continue;
                drawCameraTriangle(canvas, camera.nearDistance, f, camera.toCamera(a), camera.toCamera(b),
                                   camera.toCamera(d), shown, coarse);
            }
        }
    };

    // The canvas in bands of rows, one per core where the system has them: each band's thread
    // draws every group that reaches into its rows, in the model's order, so every pixel comes
    // out as one thread alone would draw it.
    size_t bands = pictureThreads();
    int rows = bandHeight(canvas.height(), bands);
    auto drawBand = [&](size_t band) {
        int from = int(band) * rows, to = std::min(canvas.height(), from + rows);
        if (bands > 1) setDrawnRows(from, to);
        Room room;
        for (const Group &g : groups) {
            // A group wholly above or below the band is passed over.
            if (bands > 1 && !reachesRows(canvas, f, placedOf(camera, f, g.centre, g.radius), from, to, block))
                continue;
            drawGroup(g, room);
        }
        if (bands > 1) setDrawnRows(0, INT_MAX);
    };
    inParallel(bands, drawBand);
}

// The corners of a layer's box, for framing.
void addLayerBox(std::vector<Vec3> &corners, const qm::Layer &layer) {
    size_t points = layer.pointCount();
    bool any = false;
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    for (size_t i = 0; i < points; ++i) {
        Vec3 p = layer.position(uint32_t(i));
        for (int a = 0; a < 3; ++a) {
            lo[a] = any ? std::min(lo[a], p[a]) : p[a];
            hi[a] = any ? std::max(hi[a], p[a]) : p[a];
        }
        any = true;
    }
    if (!any) return;
    for (int c = 0; c < 8; ++c) corners.push_back({c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]});
}

// A picture smaller than this on its shorter side has no room for the axis sign.
constexpr int kAxisSignSmallest = 120;

}  // namespace

void drawAxisSign(Canvas &canvas, const Camera &camera) {
    int size = std::max(16, std::min(canvas.width(), canvas.height()) / 9);
    int scale = std::max(1, size / 40);
    double ox = size * 0.6 + 4, oy = canvas.height() - size * 0.6 - 4;
    struct Axis {
        Vec3 direction;
        const char *name;
        Rgb color;
    };
    Axis axes[3] = {{{1, 0, 0}, "X", kLabelColor}, {{0, 1, 0}, "Y", kLabelColor}, {{0, 0, 1}, "Z", kLabelColor}};
    // The farthest axis first, so the nearer ones cross over it.
    std::stable_sort(std::begin(axes), std::end(axes), [&](const Axis &a, const Axis &b) {
        return dot(a.direction, camera.forward) > dot(b.direction, camera.forward);
    });
    double length = size * 0.5;
    for (const Axis &a : axes) {
        double dx = dot(a.direction, camera.right) * length, dy = -dot(a.direction, camera.up) * length;
        drawLine(canvas, ox, oy, ox + dx, oy + dy, std::max(2.0, size / 16.0), a.color);
        int w = textWidth(a.name, scale), h = textHeight(scale);
        double lx = ox + dx * 1.3 - w / 2.0, ly = oy + dy * 1.3 - h / 2.0;
        drawText(canvas, int(std::lround(lx)), int(std::lround(ly)), a.name, scale, a.color);
    }
}

Canvas renderModel(const qm::Model &model, int width, int height) {
    // The layers with polygons, hidden elements included.
    std::vector<Vec3> corners;
    for (int l = 0; l < model.layerCount(); ++l)
        if (!model.layer(l).polygons.empty()) addLayerBox(corners, model.layer(l));
    Camera camera = frameCamera(corners, viewDirection(kViewAzimuth, kViewElevation), kViewFov,
                                double(width) / height, 0.92);
    Lighting light = lightFor(camera);

    int factor = supersampling(width, height);
    Canvas canvas(width * factor, height * factor);
    canvas.fillGradient(kSkyTop, kSkyBottom);
    drawModel(canvas, camera, light, model, factor);
    Canvas out = factor == 1 ? std::move(canvas) : canvas.downsample(factor);
    if (std::min(width, height) >= kAxisSignSmallest) drawAxisSign(out, camera);
    return out;
}

bool writeModelPreview(const qm::Model &model, const std::string &path, int width, int height,
                       std::string &error) {
    // The model as its object file would hold it: a model that file cannot hold (whose picture
    // would be framed by infinite bounds, and blank) is refused as saving refuses it.  The
    // layers drawn are those with polygons; a model without any gives its empty picture.
    uint32_t drawn = 0;
    for (int l = 0; l < model.layerCount(); ++l)
        if (!model.layer(l).polygons.empty()) drawn |= 1u << l;
    if (!qm::checkPositions(model, drawn, error)) return false;
    return writePng(path, renderModel(model, width, height), error);
}

}  // namespace qp
