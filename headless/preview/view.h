// Meshes placed in the world and drawn into a canvas: what the model picture and every tile of
// the scene picture share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

struct Lighting {
    Vec3 towardLight{0, 1, 0};  // unit
    double ambient = 0.35;
};

// The light of the pictures: from above, over the viewer's left shoulder.
Lighting lightFor(const Camera &camera);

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

// An object whose picture would be narrower than this many pixels of the picture is drawn as a
// splat (see `drawSplat`) rather than as its triangles: a copy that small shows as a spot of
// its colour either way, and a million of them cost a spot each.
constexpr double kSplatPixels = 4;

// An object narrower than this many pixels of the picture, but not a splat, is rasterized at the
// picture's own resolution on its supersampled canvas (`rasterTriangle` with the block): its
// edges lose their smoothing, which at that size does not show, and it costs a quarter.
constexpr double kCoarsePixels = 16;

// A placed mesh as the pictures draw it: at `centre` in camera space, `radius` in the world
// around it, on a canvas `block` times the picture's size (its supersampling).
struct Placed {
    Vec3 centre;         // camera space
    double radius;       // world units
    bool inFront;        // wholly in front of the camera's near distance
    double pixels;       // the radius in canvas pixels (inFront only)
};
Placed placedOf(const Camera &camera, double focal, const Vec3 &worldCentre, double radius);

// Whether a placed mesh is small enough to be a splat.
inline bool isSplat(const Placed &p, int block) { return p.inFront && 2 * p.pixels < kSplatPixels * block; }

// Room for `count` projected points, kept from call to call.
std::vector<ScreenVertex> &screenPoints(size_t count);

// Whether a placed mesh's picture can reach into the rows [from, to) of the canvas: false only
// for one wholly in front of the camera and wholly above or below them.
bool reachesRows(const Canvas &canvas, double focal, const Placed &placed, int from, int to, int block);

// Whether a placed mesh wholly in front of the camera falls wholly outside the canvas.
bool outsideView(const Canvas &canvas, double focal, const Placed &placed);

// A splat: the disc of the placed mesh's picture, lit as a ball would be (`lit`), or in its
// plain colour (shadows).  A disc smaller than a pixel of the picture fills the whole block x
// block square holding its centre, so that it still shows once the canvas is brought down to
// size.  Its depth is brought forward by what one pixel of the picture spans at its distance:
// the ground it rests on spans as much within the same pixel, and would otherwise hide the
// half of it below its centre.
void drawSplat(Canvas &canvas, const Camera &camera, double focal, const Placed &placed, Rgb color, bool lit,
               const Lighting &light, int block);

// A shadow's spot on level ground: the disc of `placed` seen from the camera's height, an ellipse
// as wide as the disc and flattened by the view's slope, at the depth of its centre (brought
// forward by one pixel of the picture's span), in its plain colour.
void drawGroundSpot(Canvas &canvas, const Camera &camera, double focal, const Placed &placed, Rgb color, int block);

// Whether the mesh is closed: every edge of its triangles met once in each direction, so that
// it has an inside, and its sign of volume: 1 when the triangles' normals (b - a) x (c - a)
// point out of it, -1 when they point in, 0 when it is not closed (or has no volume).  A closed
// mesh seen from outside shows only the faces turned towards the eye: the others need not be
// drawn.
int closedSide(const Mesh &mesh);

// The colour the triangle (a, b, d) shows, flat shaded (`lit`) or plain, with `toEye` the way
// from a to the eye; false when it is left out: turned from the eye where `outward` (a closed
// mesh's side, see `closedSide`; 0 for none) says so, or without area.
bool faceColour(const Vec3 &a, const Vec3 &b, const Vec3 &d, const Vec3 &toEye, int outward, Rgb color, bool lit,
                const Vec3 &towardLight, double ambient, Rgb &shown);

// Draws one placed mesh: its triangles, flat shaded (clipped at the camera's near distance), or
// a splat when it is smaller than kSplatPixels and wholly in front of the camera.  With `side`
// (closedSide's answer) not 0, the faces turned away from the eye are left out.  `focal` is
// `camera.focal(canvas.height())`, which the caller works out once; `world` is room for the
// placed points; `block` is the canvas's supersampling.
void drawMesh(Canvas &canvas, const Camera &camera, double focal, const Mesh &mesh, const MeshBounds &bounds,
              const Transform &transform, Rgb color, bool lit, const Lighting &light,
              std::vector<Vec3> &world, int block = 1, int side = 0);

// The determinant of the transform's matrix: negative when it mirrors.
double determinantOf(const Transform &transform);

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

// The height of each of `bands` bands of a canvas `height` rows high: whole squares of the
// canvas's depth bounds (Canvas::kCoverSide), so no square is shared between two threads, and so
// whole cells of any supersampling.
inline int bandHeight(int height, size_t bands) {
    int rows = (height + int(bands) - 1) / int(bands);
    return (rows + Canvas::kCoverSide - 1) / Canvas::kCoverSide * Canvas::kCoverSide;
}

// The threads a picture is drawn on: the system's cores, or 1 where the C++ library has no
// threads.
size_t pictureThreads();

// Runs work(0) to work(count - 1) on up to pictureThreads() threads, or one after the other where
// threads cannot be had (a build without them, or the system refusing one).  The first failure
// of any (memory running out) is passed on once every one has ended.
void inParallel(size_t count, const std::function<void(size_t)> &work);

// Supersampling factor for a picture of this size (2, or 1 for very large pictures).
int supersampling(int width, int height);

}  // namespace qp
