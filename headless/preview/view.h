// Meshes placed in the world and drawn into a canvas: what the model picture and every tile of
// the scene picture share.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "headless/preview/raster.h"

namespace qp {

// Points and the triangles over them.
struct Mesh {
    std::vector<Vec3> points;
    std::vector<std::array<uint32_t, 3>> triangles;

    // Adds one polygon, given as indices into `points`, as the fan from its first point;
    // polygons of fewer than three points and indices beyond the points are skipped.
    void addPolygon(const uint32_t *indices, size_t count);
};

// p -> m p + t: the object's scale and rotation in m, its position in t.
struct Transform {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t{0, 0, 0};

    Vec3 apply(const Vec3 &p) const;
    // This transform after `inner`: p -> this(inner(p)).
    Transform after(const Transform &inner) const;
};

struct DrawItem {
    const Mesh *mesh = nullptr;
    Transform transform;
    Rgb color;
    bool lit = true;  // false: drawn in its plain colour (shadows)
};

struct Lighting {
    Vec3 towardLight{0, 1, 0};  // unit
    double ambient = 0.35;
};

// The light of the pictures: from above, over the viewer's left shoulder.
Lighting lightFor(const Camera &camera);

// The corners of every item's bounding box in the world, for framing.
std::vector<Vec3> boundingCorners(const std::vector<DrawItem> &items);

// Draws every triangle of every item, flat shaded.
void drawItems(Canvas &canvas, const Camera &camera, const std::vector<DrawItem> &items,
               const Lighting &light);

// The pictures' look: background gradient, a model colour and a template tint.
constexpr Rgb kSkyTop{38, 44, 56};
constexpr Rgb kSkyBottom{92, 100, 112};
constexpr Rgb kTemplateTint{112, 156, 88};
constexpr Rgb kObjectColor{206, 184, 156};
constexpr Rgb kGroundColor{62, 70, 66};
constexpr Rgb kShadowColor{40, 45, 43};
constexpr Rgb kLabelColor{245, 245, 245};
constexpr Rgb kLabelBack{20, 22, 28};

// The view of both pictures: from 35 degrees above the ground, turned 30 degrees.
constexpr double kViewAzimuth = 30;
constexpr double kViewElevation = 35;
constexpr double kViewFov = 40;

// Supersampling factor for a picture of this size (2, or 1 for very large pictures).
int supersampling(int width, int height);

}  // namespace qp
