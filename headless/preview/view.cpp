// Placed meshes, their bounds, light and drawing.
#include "headless/preview/view.h"

#include <algorithm>
#include <cmath>

namespace qp {

namespace {

// Builds triangle meshes, places them in the world and draws them flat shaded. Mesh::addPolygon
// stores only triangles whose points exist, and drawItems relies on that when it looks up
// transformed points without a check, so code that fills triangles directly must keep the same
// rule. Transforms chain through after, and boundingCorners applies them to give the points a
// camera is framed on.
Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalized(const Vec3 &v) {
    double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector of zero or NaN length gives the zero vector instead of a division by zero;
    // drawItems takes it as the sign of a triangle without area.
    if (!(n > 0)) return {0, 0, 0};
    return {v[0] / n, v[1] / n, v[2] / n};
}

}  // namespace

void Mesh::addPolygon(const uint32_t *indices, size_t count) {
    if (count < 3) return;
    // All indices are checked before anything is stored, so a bad one drops the whole polygon and
    // leaves no partial fan.
    for (size_t k = 0; k < count; ++k)
        if (indices[k] >= points.size()) return;
    // Five points give the triangles 0 1 2, 0 2 3 and 0 3 4, always two fewer than the points.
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
    // The inner offset is itself scaled and turned by this transform before t is added, which is
    // how a child's position follows its parent.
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
        // The box is measured in the mesh's own space and its corners are then transformed. They
        // enclose the placed mesh, though for a turned item less tightly than a box measured in
        // the world.
        Vec3 lo = item.mesh->points[0], hi = lo;
        for (const Vec3 &p : item.mesh->points)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        // The bits of c choose the low or high side for x, y and z: c = 5 gives high x, low y,
        // high z.
        for (int c = 0; c < 8; ++c)
            corners.push_back(item.transform.apply(
                {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]}));
    }
    return corners;
}

void drawItems(Canvas &canvas, const Camera &camera, const std::vector<DrawItem> &items,
               const Lighting &light) {
    std::vector<Vec3> world;
    for (const DrawItem &item : items) {
        if (!item.mesh) continue;
        world.clear();
        world.reserve(item.mesh->points.size());
        for (const Vec3 &p : item.mesh->points) world.push_back(item.transform.apply(p));
        for (const auto &tri : item.mesh->triangles) {
            const Vec3 &a = world[tri[0]], &b = world[tri[1]], &c = world[tri[2]];
            Vec3 normal = normalized(cross(sub(b, a), sub(c, a)));
            // A triangle collapsed to a line or point has no direction to shade by, and is left
            // out.
            if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) continue;
            Rgb color = item.lit ? shade(item.color, normal, light.towardLight,
                                         sub(camera.eye, a), light.ambient)
                                 : item.color;
            drawTriangle(canvas, camera, a, b, c, color);
        }
    }
}

int supersampling(int width, int height) {
    return long(width) * height <= 2560L * 1600L ? 2 : 1;
}

}  // namespace qp
