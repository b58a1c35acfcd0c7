// The Modeler host's picture of the model.
#include "headless/modeler/model_preview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "headless/modeler/save_model.h"
#include "headless/preview/view.h"

namespace qp {

namespace {

Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalized(const Vec3 &v) {
    double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(n > 0)) return {0, 0, 0};
    return {v[0] / n, v[1] / n, v[2] / n};
}
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A polygon's corners as `Mesh::addPolygon` takes them: three or more, all within the layer.
bool drawable(const qm::Polygon &polygon, size_t points) {
    if (polygon.size() < 3) return false;
    for (size_t k = 0; k < polygon.size(); ++k)
        if (polygon.point(k) >= points) return false;
    return true;
}

// Draws a layer straight from its tables.  The polygons of one pasted copy share the point
// their corners count from, so a run of polygons with the same base is one copy: a copy smaller
// than a few pixels is one splat; anything larger is drawn polygon by polygon, each as the fan
// from its first point.
void drawLayer(Canvas &canvas, const Camera &camera, const Lighting &light, const qm::Layer &layer, Rgb color,
               int block) {
    size_t count = layer.polygonCount(), points = layer.pointCount();
    double f = camera.focal(canvas.height());
    Rgb splatColor = shade(color, {0, 1, 0}, light.towardLight, {0, 1, 0}, light.ambient);
    for (size_t j = 0; j < count;) {
        uint32_t base = layer.polygons[j].base;
        size_t end = j + 1;
        while (end < count && layer.polygons[end].base == base) ++end;
        // The copy's box, over the corners of its polygons.
        bool any = false;
        Vec3 lo{0, 0, 0}, hi{0, 0, 0};
        for (size_t i = j; i < end; ++i) {
            qm::Polygon polygon = layer.polygons[i];
            if (!drawable(polygon, points)) continue;
            for (size_t k = 0; k < polygon.size(); ++k) {
                Vec3 p = layer.position(polygon.point(k));
                for (int a = 0; a < 3; ++a) {
                    lo[a] = any ? std::min(lo[a], p[a]) : p[a];
                    hi[a] = any ? std::max(hi[a], p[a]) : p[a];
                }
                any = true;
            }
        }
        if (any) {
            Vec3 centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            Vec3 half = sub(hi, centre);
            double r = std::sqrt(dot(half, half));
            Vec3 c = camera.toCamera(centre);
            if (c[2] - r > camera.nearDistance && 2 * r * f < kSplatPixels * (c[2] - r)) {
                splatInBlock(canvas, camera, c, r * f / c[2], r, splatColor, block);
            } else {
                for (size_t i = j; i < end; ++i) {
                    qm::Polygon polygon = layer.polygons[i];
                    if (!drawable(polygon, points)) continue;
                    Vec3 a = layer.position(polygon.point(0));
                    for (size_t k = 1; k + 1 < polygon.size(); ++k) {
                        Vec3 b = layer.position(polygon.point(k)), d = layer.position(polygon.point(k + 1));
                        Vec3 normal = normalized(cross(sub(b, a), sub(d, a)));
                        if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) continue;
                        drawTriangle(canvas, camera, a, b, d,
                                     shade(color, normal, light.towardLight, sub(camera.eye, a), light.ambient));
                    }
                }
            }
        }
        j = end;
    }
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
    for (int l = 0; l < model.layerCount(); ++l) {
        const qm::Layer &layer = model.layer(l);
        if (layer.polygons.empty()) continue;
        bool isTemplate = model.templateMask() & (1u << l);
        drawLayer(canvas, camera, light, layer, isTemplate ? kTemplateTint : kObjectColor, factor);
    }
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
