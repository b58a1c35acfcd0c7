// Placed meshes, their bounds, light and drawing.
#include "headless/preview/view.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

void Mesh::addPolygon(const uint32_t *indices, size_t count) {
    if (count < 3) return;
    for (size_t k = 0; k < count; ++k)
        if (indices[k] >= points.size()) return;
    for (size_t k = 1; k + 1 < count; ++k)
        triangles.push_back({indices[0], indices[k], indices[k + 1]});
}

Vec3 Transform::apply(const Vec3 &p) const {
    return {m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2] + t[0],
            m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2] + t[1],
            m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2] + t[2]};
}

Transform Transform::after(const Transform &inner) const {
    Transform r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * inner.m[0][j] + m[i][1] * inner.m[1][j] + m[i][2] * inner.m[2][j];
    r.t = apply(inner.t);
    return r;
}

Lighting lightFor(const Camera &camera) {
    Lighting light;
    Vec3 d;
    for (int k = 0; k < 3; ++k)
        d[k] = -0.55 * camera.right[k] - 0.35 * camera.forward[k] + (k == 1 ? 1.0 : 0.0);
    light.towardLight = normalized(d);
    return light;
}

std::vector<Vec3> boundingCorners(const std::vector<DrawItem> &items) {
    std::vector<Vec3> corners;
    for (const DrawItem &item : items) {
        if (!item.mesh || item.mesh->points.empty()) continue;
        Vec3 lo = item.mesh->points[0], hi = lo;
        for (const Vec3 &p : item.mesh->points)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        for (int c = 0; c < 8; ++c)
            corners.push_back(item.transform.apply(
                {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]}));
    }
    return corners;
}

MeshBounds boundsOf(const Mesh &mesh) {
    MeshBounds b;
    if (mesh.points.empty()) return b;
    b.empty = false;
    b.lo = b.hi = mesh.points[0];
    for (const Vec3 &p : mesh.points)
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min(b.lo[k], p[k]);
            b.hi[k] = std::max(b.hi[k], p[k]);
        }
    Vec3 half;
    for (int k = 0; k < 3; ++k) {
        b.centre[k] = (b.lo[k] + b.hi[k]) / 2;
        half[k] = (b.hi[k] - b.lo[k]) / 2;
    }
    b.radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    return b;
}

double stretchOf(const Transform &t) {
    double most = 0;
    for (int j = 0; j < 3; ++j)
        most = std::max(most, std::sqrt(t.m[0][j] * t.m[0][j] + t.m[1][j] * t.m[1][j] + t.m[2][j] * t.m[2][j]));
    return most;
}

void splatInBlock(Canvas &canvas, const Camera &camera, const Vec3 &c, double radius, double worldRadius,
                  Rgb color, int block) {
    double f = camera.focal(canvas.height());
    double x = canvas.width() / 2.0 + c[0] * f / c[2], y = canvas.height() / 2.0 - c[1] * f / c[2];
    if (block > 1 && 2 * radius < block && std::isfinite(x) && std::isfinite(y)) {
        x = (std::floor(x / block) + 0.5) * block;
        y = (std::floor(y / block) + 0.5) * block;
        radius = block / 2.0;
    }
    double nearest = std::max(c[2] - worldRadius - block * c[2] / f, camera.nearDistance);
    splat(canvas, x, y, radius, float(1 / nearest), color);
}

void drawMesh(Canvas &canvas, const Camera &camera, const Mesh &mesh, const MeshBounds &bounds,
              const Transform &transform, Rgb color, bool lit, const Lighting &light,
              std::vector<Vec3> &world, int block) {
    if (bounds.empty) return;
    // Small and in front of the eye: one splat.
    Vec3 c = camera.toCamera(transform.apply(bounds.centre));
    double r = bounds.radius * stretchOf(transform);
    double f = camera.focal(canvas.height());
    if (c[2] - r > camera.nearDistance && 2 * r * f < kSplatPixels * (c[2] - r)) {
        if (mesh.triangles.empty()) return;
        Rgb shown = lit ? shade(color, {0, 1, 0}, light.towardLight, {0, 1, 0}, light.ambient) : color;
        splatInBlock(canvas, camera, c, r * f / c[2], r, shown, block);
        return;
    }
    world.clear();
    world.reserve(mesh.points.size());
    for (const Vec3 &p : mesh.points) world.push_back(transform.apply(p));
    for (const auto &tri : mesh.triangles) {
        const Vec3 &a = world[tri[0]], &b = world[tri[1]], &d = world[tri[2]];
        Vec3 normal = normalized(cross(sub(b, a), sub(d, a)));
        if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) continue;
        Rgb shown = lit ? shade(color, normal, light.towardLight, sub(camera.eye, a), light.ambient) : color;
        drawTriangle(canvas, camera, a, b, d, shown);
    }
}

void drawItems(Canvas &canvas, const Camera &camera, const std::vector<DrawItem> &items,
               const Lighting &light, int block) {
    std::vector<Vec3> world;
    for (const DrawItem &item : items) {
        if (!item.mesh) continue;
        drawMesh(canvas, camera, *item.mesh, boundsOf(*item.mesh), item.transform, item.color, item.lit, light,
                 world, block);
    }
}

int supersampling(int width, int height) {
    return long(width) * height <= 2560L * 1600L ? 2 : 1;
}

}  // namespace qp
