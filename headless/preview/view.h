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

// A mesh's bounding box, and the sphere around it.
struct MeshBounds {
    bool empty = true;
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    Vec3 centre{0, 0, 0};
    double radius = 0;
};
MeshBounds boundsOf(const Mesh &mesh);

// The largest length of the transform's columns: how far it stretches the mesh's axes.
double stretchOf(const Transform &transform);

// An object whose picture would be narrower than this, in pixels of the canvas drawn into, is
// drawn as a splat (see `splat`) rather than as its triangles: a copy that small shows as a
// spot of its colour either way, and a million of them cost a spot each.
constexpr double kSplatPixels = 3;

// Draws one placed mesh: its triangles, flat shaded (clipped at the camera's near distance), or
// one splat of its colour lit from above when it is smaller than kSplatPixels and wholly in
// front of the camera.  `world` is room for the placed points; `block` is the supersampling
// factor of the canvas (see `splatInBlock`).
void drawMesh(Canvas &canvas, const Camera &camera, const Mesh &mesh, const MeshBounds &bounds,
              const Transform &transform, Rgb color, bool lit, const Lighting &light,
              std::vector<Vec3> &world, int block = 1);

// A splat on a canvas drawn `block` times larger than the picture, for something at `distance`
// from the eye, `radius` canvas pixels across: one smaller than a pixel of the picture fills the
// whole block x block square holding its centre, so that it still shows as one pixel of its
// colour once the canvas is brought down to size.  Its depth is brought forward by what one
// pixel of the picture spans at that distance: the ground it rests on spans as much within the
// same pixel, and would otherwise hide the half of it below its centre.
void splatInBlock(Canvas &canvas, const Camera &camera, const Vec3 &centre, double radius, double worldRadius,
                  Rgb color, int block);

// Draws every item (see `drawMesh`).
void drawItems(Canvas &canvas, const Camera &camera, const std::vector<DrawItem> &items,
               const Lighting &light, int block = 1);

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
