// A small software rasterizer for the hosts' preview pictures: an RGB canvas with a depth
// buffer, a perspective camera for the package's space (Y up, left-handed: X right and Z away
// from a viewer looking along +Z), flat-shaded triangles, filled rectangles and a built-in text
// font, and PNG output.
//
// Coordinates on the canvas: x to the right, y downwards, pixel (i, j) covers [i, i + 1) x
// [j, j + 1) and is sampled at its centre.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qp {

using Vec3 = std::array<double, 3>;

inline Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

class Canvas {
public:
    Canvas(int width, int height, Rgb background = {});
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb pixel(int x, int y) const;
    void setPixel(int x, int y, Rgb c);
    // The depth buffer holds 1 / distance from the eye: larger is nearer, 0 is "nothing drawn".
    // Single precision is plenty for a picture and halves the memory of a large one.
    float depth(int x, int y) const { return depth_[size_t(y) * width_ + x]; }
    // Fills every pixel whose centre lies in [x0, x1) x [y0, y1), ignoring the depth buffer.
    void fillRect(double x0, double y0, double x1, double y1, Rgb c);
    // Fills the whole canvas with a vertical gradient from `top` to `bottom`; clears the depth.
    void fillGradient(Rgb top, Rgb bottom);
    // Copies `tile` onto this canvas with its top-left corner at (x, y), clipped.
    void blit(const Canvas &tile, int x, int y);
    // A canvas `factor` times smaller, each pixel the rounded mean of a factor x factor block
    // (the supersampled picture brought down to its size).
    Canvas downsample(int factor) const;
    // Rows of RGB bytes, top row first.
    const std::vector<uint8_t> &rgb() const { return rgb_; }

    std::vector<float> &depthBuffer() { return depth_; }

    // Whether what is drawn at depth `z` under the draw key `key` (`setDrawKey`) shows at pixel
    // `at` (y * width + x) over what the pixel holds: nearer, or as near and under a smaller key.
    // If so the pixel takes its depth and key (not its colour).  Drawing each object under its
    // place in a fixed order as its key, every pixel comes out as if the objects were drawn in
    // that order, whatever order they are drawn in.
    bool takes(size_t at, float z, uint32_t key) {
        float &held = depth_[at];
        if (z > held || (z == held && key < keys_[at])) {
            held = z;
            keys_[at] = key;
            return true;
        }
        return false;
    }

    // Whether every pixel of [x0, x1] x [y0, y1], clipped to the canvas and to the calling
    // thread's rows (`setDrawnRows`), already holds a depth of at least `invDepth`, so that
    // nothing at that depth or farther could be drawn there.  Answered from a lower bound of the
    // depths in each square of kCoverSide pixels, worked out again for the squares written since
    // (`wrote`).  The depths only ever come nearer, so a bound that lags them is still a lower
    // bound: the answer may say "draw it" needlessly, never "hidden" wrongly.  Only what lies
    // strictly farther counts as hidden, whatever the draw keys.
    bool hides(int x0, int y0, int x1, int y1, float invDepth);
    // Says that the pixels [x0, x1] x [y0, y1] may have taken nearer depths.
    void wrote(int x0, int y0, int x1, int y1);
    // The squares' side: the bands of rows that threads draw are whole multiples of it.
    static constexpr int kCoverSide = 8;

private:
    int width_, height_;
    std::vector<uint8_t> rgb_;
    std::vector<float> depth_;
    std::vector<uint32_t> keys_;       // per pixel, the draw key of what it shows
    int coverColumns_ = 0;
    std::vector<float> cover_;         // per square, a lower bound of its depths
    std::vector<uint8_t> coverStale_;  // per square, written since its bound was worked out
};

// The rows [from, to) of any canvas that the calling thread draws into: the rasterizer, splats
// and spots leave the other rows alone, so several threads can draw one canvas in bands of rows,
// each pixel by one thread in the order one thread alone would draw it.  All rows unless set.
void setDrawnRows(int from, int to);
int drawnRowsFrom();
int drawnRowsTo();

// The calling thread's draw key (see `Canvas::takes`): 0 unless set, which draws in the order
// of the calls.
void setDrawKey(uint32_t key);
uint32_t drawKey();

// A vertex on the canvas: position in pixels and 1 / distance from the eye.
struct ScreenVertex {
    double x = 0, y = 0, invDepth = 0;
};

// Fills the pixels whose centres lie inside the triangle (either winding), keeping a pixel only
// where the triangle is nearer than what the depth buffer holds.  A pixel centre exactly on an
// edge belongs to one side of it only, so triangles that share an edge cover each pixel along
// it exactly once.  Returns the number of pixels written.  With `block` above 1 the canvas is
// taken in squares of block x block pixels: a square whose centre lies inside is filled whole,
// each of its pixels at the depth of that centre (a small object drawn at the picture's own
// resolution on a supersampled canvas, for a quarter of the work).
long rasterTriangle(Canvas &canvas, const ScreenVertex v[3], Rgb color, int block = 1);

// A perspective camera.  `lookAt` sets the eye, the point looked at and the up direction;
// `verticalFov` is the full vertical angle of view in degrees.  Camera space: x right, y up, z
// along the view, all in the package's left-handed space, so nothing comes out mirrored.
struct Camera {
    Vec3 eye{0, 0, -10};
    Vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
    double verticalFov = 40;
    double nearDistance = 1e-3;   // triangles are clipped in front of this distance

    void lookAt(const Vec3 &eyePoint, const Vec3 &target, const Vec3 &upHint);
    // The point in camera space.
    Vec3 toCamera(const Vec3 &p) const;
    // Focal length in pixels for a canvas of this height.
    double focal(int canvasHeight) const;
};

// Places the camera so that every point is in view: it looks along `direction` (from the eye
// towards the points) with the given vertical field of view, and moves back and sideways until
// the points fill the picture of that aspect ratio up to `fill` (0.9 leaves a margin of 5% on
// each side of the fuller axis).  With no points the camera looks at the origin.
Camera frameCamera(const std::vector<Vec3> &points, const Vec3 &direction, double verticalFov,
                   double aspect, double fill);

// The same framing, gathered one point at a time, so that a million objects need no list of
// their corners.  Each side of the picture is one plane through the eye; a point stays inside
// while the eye is far enough back, a bound linear in the eye's sideways shift, so one pass
// finds the four largest bounds and with them the nearest eye, centred on its tighter axis.
// The points are then given again, twice, to centre the picture on the other axis too:
//
//     Framing framing(direction, fov, aspect, fill);
//     do { for (const Vec3 &p : points) framing.add(p); } while (framing.nextPass());
//
// Many points can be gathered in parts, each part a `part()` of the framing given its share of
// every pass and merged back in order (`merge`): with the reference point set beforehand, the
// camera comes out exactly as one framing given every point in that order would place it.
class Framing {
public:
    Framing(const Vec3 &direction, double verticalFov, double aspect, double fill);
    void add(const Vec3 &p);
    // The point the others are taken relative to (by default the first one added).
    void setReference(const Vec3 &p);
    // An empty part for the current pass; `merge` adds what a part gathered.
    Framing part() const;
    void merge(const Framing &part);
    // The box of the points (after the first pass).
    const Vec3 &lowest() const { return lo_; }
    const Vec3 &highest() const { return hi_; }
    // After every point of a pass: true when the points must be given once more.
    bool nextPass();
    bool empty() const { return count_ == 0; }
    Camera camera() const;

private:
    void place();

    Vec3 right_, up_, forward_;
    double verticalFov_, tanH_, tanV_;
    int pass_ = 0;
    Vec3 reference_{0, 0, 0};       // the first point: the others are taken relative to it
    Vec3 lo_{0, 0, 0}, hi_{0, 0, 0};
    double bound_[5] = {0, 0, 0, 0, 0};  // right, left, top, bottom, behind
    long count_ = 0;
    // The eye in the basis around the reference: (sx, sy, -back).
    double sx_ = 0, sy_ = 0, back_ = 0;
    // While centring: the points farthest out on each side of the picture, as (offset across,
    // depth from the eye), for the horizontal and the vertical axis.
    double extreme_[2][2][3];
    bool seen_ = false;
    bool referenced_ = false;
};

// Fills, where it is nearer than the depth buffer holds, every pixel whose centre lies within
// `radius` of (x, y) across and down (a square), and at least the pixel holding (x, y): a copy
// too small for its triangles to show, drawn as one spot of its colour.  Returns the pixels
// written.
long splat(Canvas &canvas, double x, double y, double radius, float invDepth, Rgb color);

// A straight line `width` pixels wide from (x0, y0) to (x1, y1), ignoring the depth buffer.
void drawLine(Canvas &canvas, double x0, double y0, double x1, double y1, double width, Rgb color);

// The direction a camera looks along when it views the model from above at an angle: down at
// `elevation` degrees below the horizon, and turned `azimuth` degrees from looking along +Z
// towards looking along -X, so the eye sits in front of the model (-Z) and to its right (+X).
Vec3 viewDirection(double azimuth, double elevation);

// Flat shading: `base` lit by ambient light plus one directional light (`towardLight`, unit,
// pointing from the surface to the light), for a face with unit normal `normal`.  Faces are
// lit from whichever side faces the viewer (`towardViewer`), so winding does not matter.
Rgb shade(Rgb base, const Vec3 &normal, const Vec3 &towardLight, const Vec3 &towardViewer,
          double ambient);

// Draws a world-space triangle of one colour, clipped at the camera's near distance.
void drawTriangle(Canvas &canvas, const Camera &camera, const Vec3 &a, const Vec3 &b,
                  const Vec3 &c, Rgb color);
// The same with the camera's focal length for this canvas worked out already (`Camera::focal`),
// for callers that draw many triangles.
void drawTriangle(Canvas &canvas, const Camera &camera, double focal, const Vec3 &a, const Vec3 &b,
                  const Vec3 &c, Rgb color);
// The same for a triangle given in camera space (Camera::toCamera), clipped at `nearDistance`.
void drawCameraTriangle(Canvas &canvas, double nearDistance, double focal, const Vec3 &a, const Vec3 &b,
                        const Vec3 &c, Rgb color, int block = 1);

// Text in the built-in font, its top-left corner at (x, y), each font pixel `scale` canvas
// pixels wide.  Returns the width drawn, in canvas pixels.  `textWidth` and `textHeight` give
// the size without drawing.
int drawText(Canvas &canvas, int x, int y, const std::string &text, int scale, Rgb color);
int textWidth(const std::string &text, int scale);
int textHeight(int scale);

// Writes the canvas as an RGB PNG: through a temporary file beside `path`, renamed over it when
// complete, so a failed write leaves any earlier file in place.  On failure returns false with
// a one-line reason.
bool writePng(const std::string &path, const Canvas &canvas, std::string &error);

// Parses "WxH" (two whole numbers from 1 to 8192); false for anything else.
bool parseSize(const char *text, int &width, int &height);

// The default picture size.
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;

}  // namespace qp
