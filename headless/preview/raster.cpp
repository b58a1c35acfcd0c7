// The preview rasterizer: canvas, triangles with a depth buffer, camera, shading and text.
#include "headless/preview/raster.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>

#include "base/numeric.h"

// The text font: ASCII glyphs built from rectangles.  Its functions are all static, and this
// file does not use every one of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace qp {

namespace {

constexpr double kPi = QDL_PI;

// tan x from the project's own sine and cosine (the C libraries' tan differ in the last bit,
// which can move a pixel of the picture).
double tangent(double x) {
    double s, c;
    qdlSinCos(x, &s, &c);
    return s / c;
}

Vec3 normalized(const Vec3 &v) {
    double n = std::sqrt(dot(v, v));
    if (n == 0) return {0, 0, 0};
    return {v[0] / n, v[1] / n, v[2] / n};
}

uint8_t channel(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v + 0.5);
}

// The edge function of the directed edge a -> b at p: positive on one side, negative on the
// other.  It is computed for the endpoints in a fixed order and negated for the other direction,
// so two triangles sharing the edge get exactly opposite values.
double edge(const ScreenVertex &a, const ScreenVertex &b, double px, double py) {
    bool swap = (b.x < a.x) || (b.x == a.x && b.y < a.y);
    const ScreenVertex &p = swap ? b : a;
    const ScreenVertex &q = swap ? a : b;
    // For (0,0) -> (4,0) and the point (1,2) this is 4 * 2 - 0 = 8, so positive means below a
    // rightward edge, y running downwards. The reversed edge gives exactly -8.
    double e = (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
    return swap ? -e : e;
}

// Whether a pixel centre exactly on the directed edge a -> b belongs to the triangle.  The answer
// flips with the edge's direction, so of two triangles sharing an edge exactly one takes it.
bool ownsEdge(const ScreenVertex &a, const ScreenVertex &b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    // In the positive winding that rasterTriangle sets up, a descending edge lies on the right and
    // a leftward horizontal one at the bottom. Centres on right and bottom edges are therefore
    // kept, those on left and top edges dropped.
    return dy > 0 || (dy == 0 && dx < 0);
}

}  // namespace

// ---- the rows a thread draws ----------------------------------------------------------------

namespace {
thread_local int tRowsFrom = 0, tRowsTo = INT_MAX;
}

void setDrawnRows(int from, int to) {
    tRowsFrom = from;
    tRowsTo = to;
}
int drawnRowsFrom() { return tRowsFrom; }
int drawnRowsTo() { return tRowsTo; }

thread_local uint32_t tDrawKey = 0;
void setDrawKey(uint32_t key) { tDrawKey = key; }
uint32_t drawKey() { return tDrawKey; }

// ---- canvas ---------------------------------------------------------------------------------

Canvas::Canvas(int width, int height, Rgb background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      rgb_(size_t(width_) * height_ * 3), depth_(size_t(width_) * height_, 0.0f), keys_(depth_.size(), 0),
      coverColumns_((width_ + kCoverSide - 1) / kCoverSide),
      cover_(size_t(coverColumns_) * ((height_ + kCoverSide - 1) / kCoverSide), 0.0f),
      coverStale_(cover_.size(), 0) {
    for (size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = background.r;
        rgb_[i + 1] = background.g;
        rgb_[i + 2] = background.b;
    }
}

// Does no range check, unlike setPixel: the caller must keep x and y inside the canvas.
Rgb Canvas::pixel(int x, int y) const {
    const uint8_t *p = &rgb_[(size_t(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
}

// Positions off the canvas are dropped here, which is what clips blit. The depth buffer is not
// touched.
void Canvas::setPixel(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t *p = &rgb_[(size_t(y) * width_ + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Canvas::fillRect(double x0, double y0, double x1, double y1, Rgb c) {
    // Pixel i is filled when x0 <= i + 0.5 < x1.
    int i0 = std::max(0, int(std::ceil(x0 - 0.5)));
    // The end is exclusive: x from 0.5 to 2.5 fills pixels 0 and 1, and a rectangle starting at
    // 2.5 goes on with pixel 2, so neighbours neither overlap nor leave a gap.
    int i1 = std::min(width_, int(std::ceil(x1 - 0.5)));
    int j0 = std::max(0, int(std::ceil(y0 - 0.5)));
    int j1 = std::min(height_, int(std::ceil(y1 - 0.5)));
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) setPixel(i, j, c);
}

void Canvas::fillGradient(Rgb top, Rgb bottom) {
    for (int j = 0; j < height_; ++j) {
        double t = height_ > 1 ? double(j) / (height_ - 1) : 0;
        Rgb c{channel(top.r + (bottom.r - top.r) * t), channel(top.g + (bottom.g - top.g) * t),
              channel(top.b + (bottom.b - top.b) * t)};
        for (int i = 0; i < width_; ++i) setPixel(i, j, c);
    }
    std::fill(depth_.begin(), depth_.end(), 0.0f);
    std::fill(keys_.begin(), keys_.end(), 0);
    std::fill(cover_.begin(), cover_.end(), 0.0f);
    std::fill(coverStale_.begin(), coverStale_.end(), 0);
}

bool Canvas::hides(int x0, int y0, int x1, int y1, float invDepth) {
    // A square is read and bounded by the one thread whose rows hold it; rows drawn from a place
    // that is not a square's edge would share squares between threads.
    int from = std::max(tRowsFrom, 0), to = std::min(tRowsTo, height_);
    if (from % kCoverSide != 0 || (to % kCoverSide != 0 && to != height_)) return false;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_ - 1);
    y0 = std::max(y0, from);
    y1 = std::min(y1, to - 1);
    if (x0 > x1 || y0 > y1) return true;  // nothing of it lies here
    for (int by = y0 / kCoverSide; by <= y1 / kCoverSide; ++by)
        for (int bx = x0 / kCoverSide; bx <= x1 / kCoverSide; ++bx) {
            size_t b = size_t(by) * coverColumns_ + bx;
            if (coverStale_[b]) {
                float least = std::numeric_limits<float>::infinity();
                int yEnd = std::min(height_, (by + 1) * kCoverSide), xEnd = std::min(width_, (bx + 1) * kCoverSide);
                for (int y = by * kCoverSide; y < yEnd; ++y) {
                    const float *row = &depth_[size_t(y) * width_];
                    for (int x = bx * kCoverSide; x < xEnd; ++x) least = std::min(least, row[x]);
                }
                cover_[b] = least;
                coverStale_[b] = 0;
            }
            if (!(invDepth < cover_[b])) return false;
        }
    return true;
}

void Canvas::wrote(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_ - 1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height_ - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int by = y0 / kCoverSide; by <= y1 / kCoverSide; ++by)
        for (int bx = x0 / kCoverSide; bx <= x1 / kCoverSide; ++bx) coverStale_[size_t(by) * coverColumns_ + bx] = 1;
}

void Canvas::blit(const Canvas &tile, int x, int y) {
    for (int j = 0; j < tile.height(); ++j)
        for (int i = 0; i < tile.width(); ++i) setPixel(x + i, y + j, tile.pixel(i, j));
}

Canvas Canvas::downsample(int factor) const {
    // The plain copy keeps its depth buffer, while a reduced canvas starts with an empty one.
    // Columns and rows beyond the last whole block are left out.
    if (factor <= 1) return *this;
    Canvas out(width_ / factor, height_ / factor);
    int n = factor * factor;
    for (int j = 0; j < out.height(); ++j)
        for (int i = 0; i < out.width(); ++i) {
            int sum[3] = {0, 0, 0};
            for (int b = 0; b < factor; ++b)
                for (int a = 0; a < factor; ++a) {
                    Rgb c = pixel(i * factor + a, j * factor + b);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            // Adding n / 2 before the integer division rounds to nearest: with factor 2, a sum of
            // 6 over 4 pixels gives (6 + 2) / 4 = 2 for a mean of 1.5.
            out.setPixel(i, j, {uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n),
                                uint8_t((sum[2] + n / 2) / n)});
        }
    return out;
}

// ---- triangles ------------------------------------------------------------------------------

namespace {

// One edge of a triangle as `edge` evaluates it, its endpoints put in the fixed order once: the
// value at a pixel centre comes out with exactly the operations of `edge`, the part that depends
// on the row alone worked out once per row.
struct EdgeTerms {
    double px, py, dx, dy;
    bool negate;
    bool owns;

    EdgeTerms(const ScreenVertex &a, const ScreenVertex &b) {
        bool swap = (b.x < a.x) || (b.x == a.x && b.y < a.y);
        const ScreenVertex &p = swap ? b : a;
        const ScreenVertex &q = swap ? a : b;
        px = p.x;
        py = p.y;
        dx = q.x - p.x;
        dy = q.y - p.y;
        negate = swap;
        owns = ownsEdge(a, b);
    }
    double row(double y) const { return dx * (y - py); }
    double at(double rowTerm, double x) const {
        double e = rowTerm - dy * (x - px);
        return negate ? -e : e;
    }
};

}  // namespace

namespace {

// Vertices within this many pixels of the canvas' corner take the fixed-point path.
constexpr double kFixedReach = double(1 << 21);
constexpr int kSubpixels = 256;  // a pixel's steps in fixed point

// The triangle in fixed point: its corners snapped to 1/256 pixel, every edge function an exact
// integer, stepped from pixel to pixel by adding.  A pixel centre exactly on an edge belongs to
// the triangle on the side the edge owns, so triangles sharing an edge cover each pixel along it
// once, as in the floating-point path.  Corners within 2^21 pixels keep every product inside 62
// bits.
long rasterFixed(Canvas &canvas, const ScreenVertex in[3], Rgb color, int block) {
    int64_t X[3], Y[3];
    double Z[3];
    for (int k = 0; k < 3; ++k) {
        // Nearest, halves away from zero (the corners lie well within 2^29 steps).
        double x = in[k].x * kSubpixels, y = in[k].y * kSubpixels;
        X[k] = int64_t(x < 0 ? x - 0.5 : x + 0.5);
        Y[k] = int64_t(y < 0 ? y - 0.5 : y + 0.5);
        Z[k] = in[k].invDepth;
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return 0;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        std::swap(Z[1], Z[2]);
        area = -area;
    }
    // The cells (pixels, or blocks of block x block pixels) whose centres lie within the corners'
    // box; a cell's centre is (i + 1/2) * cell.
    const int64_t cell = int64_t(kSubpixels) * block, half = cell / 2;
    int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    // Cells of a power of two are divided by a shift (a division of 64 bits costs as much as
    // the rest of a small triangle's set-up).
    int shift = -1;
    if ((cell & (cell - 1)) == 0)
        for (shift = 0; (int64_t(1) << shift) != cell;) ++shift;
    auto cells = [&](int64_t v) { return shift >= 0 ? v >> shift : v / cell; };
    auto first = [&](int64_t lo) { return lo <= half ? int64_t(0) : cells(lo - half + cell - 1); };
    auto last = [&](int64_t hi) { return hi < half ? int64_t(-1) : cells(hi - half); };
    const int64_t columns = (canvas.width() + block - 1) / block, rows = (canvas.height() + block - 1) / block;
    int64_t i0 = std::max<int64_t>(0, first(minX)), i1 = std::min<int64_t>(columns - 1, last(maxX));
    int64_t j0 = std::max<int64_t>(0, first(minY)), j1 = std::min<int64_t>(rows - 1, last(maxY));
    // Only the rows this thread draws (bands are whole cells).
    j0 = std::max<int64_t>(j0, tRowsFrom / block);
    j1 = std::min<int64_t>(j1, (int64_t(std::min(tRowsTo, canvas.height())) - 1) / block);
    if (i0 > i1 || j0 > j1) return 0;
    // Edge k runs from corner a to corner b, opposite corner k: its value at (px, py) is
    // (bx - ax) (py - ay) - (by - ay) (px - ax), less 1 where the edge does not own its points.
    int64_t start[3], stepX[3], stepY[3];
    const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
    int64_t px = i0 * cell + half, py = j0 * cell + half;
    for (int k = 0; k < 3; ++k) {
        int64_t ax = X[from[k]], ay = Y[from[k]], dx = X[to[k]] - ax, dy = Y[to[k]] - ay;
        bool owns = dy > 0 || (dy == 0 && dx < 0);
        start[k] = dx * (py - ay) - dy * (px - ax) - (owns ? 0 : 1);
        stepX[k] = -dy * cell;
        stepY[k] = dx * cell;
    }
    double scale = 1.0 / double(area);
    int width = canvas.width();
    long written = 0;
    int height = canvas.height();
    const uint32_t key = tDrawKey;
    // No depth inside the triangle is nearer than its nearest corner (widened past rounding): a
    // pixel that holds something nearer than that is passed over without working out the depth.
    const float *depth = canvas.depthBuffer().data();
    const float nearest = float(std::max({Z[0], Z[1], Z[2]}) * (1 + 1e-12));
    for (int64_t j = j0; j <= j1; ++j) {
        int64_t e0 = start[0], e1 = start[1], e2 = start[2];
        size_t row = size_t(j) * width;
        for (int64_t i = i0; i <= i1; ++i) {
            if ((e0 | e1 | e2) >= 0 && (block > 1 || !(nearest < depth[row + size_t(i)]))) {
                // The edge values weigh the corners' depths (the ownership's 1 is of no account).
                double w0 = double(e0), w1 = double(e1), w2 = double(e2);
                float z = float((w0 * Z[0] + w1 * Z[1] + w2 * Z[2]) * scale);
                if (block == 1) {
                    if (canvas.takes(row + size_t(i), z, key)) {
                        canvas.setPixel(int(i), int(j), color);
                        ++written;
                    }
                } else {
                    // The cell's every pixel takes the value at its centre.
                    for (int y = int(j) * block; y < std::min(int(j + 1) * block, height); ++y)
                        for (int x = int(i) * block; x < std::min(int(i + 1) * block, width); ++x) {
                            if (canvas.takes(size_t(y) * width + x, z, key)) {
                                canvas.setPixel(x, y, color);
                                ++written;
                            }
                        }
                }
            }
            e0 += stepX[0];
            e1 += stepX[1];
            e2 += stepX[2];
        }
        start[0] += stepY[0];
        start[1] += stepY[1];
        start[2] += stepY[2];
    }
    if (written) canvas.wrote(int(i0) * block, int(j0) * block, int(i1 + 1) * block - 1, int(j1 + 1) * block - 1);
    return written;
}

}  // namespace

long rasterTriangle(Canvas &canvas, const ScreenVertex in[3], Rgb color, int block) {
    ScreenVertex v[3] = {in[0], in[1], in[2]};
    for (const ScreenVertex &p : v)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.invDepth)) return 0;
    bool near = true;
    for (const ScreenVertex &p : v) near = near && std::fabs(p.x) < kFixedReach && std::fabs(p.y) < kFixedReach;
    if (near) return rasterFixed(canvas, v, color, std::max(block, 1));
    double area = edge(v[0], v[1], v[2].x, v[2].y);
    if (!(area != 0) || !std::isfinite(area)) return 0;
    if (area < 0) {
        std::swap(v[1], v[2]);
        area = -area;
    }
    double minX = std::min({v[0].x, v[1].x, v[2].x}), maxX = std::max({v[0].x, v[1].x, v[2].x});
    double minY = std::min({v[0].y, v[1].y, v[2].y}), maxY = std::max({v[0].y, v[1].y, v[2].y});
    // The pixel range, clamped to the canvas before it becomes an integer (a vertex may lie
    // very far off the canvas).
    auto index = [](double v, int size) { return int(std::clamp(v, -1.0, double(size))); };
    int i0 = std::max(0, index(std::floor(minX - 0.5), canvas.width()));
    int i1 = std::min(canvas.width() - 1, index(std::ceil(maxX - 0.5), canvas.width()));
    int j0 = std::max({0, tRowsFrom, index(std::floor(minY - 0.5), canvas.height())});
    int j1 = std::min({canvas.height() - 1, tRowsTo - 1, index(std::ceil(maxY - 0.5), canvas.height())});
    if (i0 > i1 || j0 > j1) return 0;
    const EdgeTerms e[3] = {EdgeTerms(v[1], v[2]), EdgeTerms(v[2], v[0]), EdgeTerms(v[0], v[1])};
    int width = canvas.width();
    long written = 0;
    const uint32_t key = tDrawKey;
    for (int j = j0; j <= j1; ++j) {
        double py = j + 0.5;
        double rows[3] = {e[0].row(py), e[1].row(py), e[2].row(py)};
        size_t row = size_t(j) * width;
        for (int i = i0; i <= i1; ++i) {
            double px = i + 0.5;
            double w0 = e[0].at(rows[0], px);
            if (!(w0 > 0 || (w0 == 0 && e[0].owns))) continue;
            double w1 = e[1].at(rows[1], px);
            if (!(w1 > 0 || (w1 == 0 && e[1].owns))) continue;
            double w2 = e[2].at(rows[2], px);
            if (!(w2 > 0 || (w2 == 0 && e[2].owns))) continue;
            float z = float((w0 * v[0].invDepth + w1 * v[1].invDepth + w2 * v[2].invDepth) / area);
            if (!canvas.takes(row + size_t(i), z, key)) continue;
            canvas.setPixel(i, j, color);
            ++written;
        }
    }
    if (written) canvas.wrote(i0, j0, i1, j1);
    return written;
}

// ---- camera ---------------------------------------------------------------------------------

void Camera::lookAt(const Vec3 &eyePoint, const Vec3 &target, const Vec3 &upHint) {
    eye = eyePoint;
    forward = normalized(sub(target, eyePoint));
    // Up cross forward, in this order, gives a left-handed basis: (0,1,0) with (0,0,1) yields
    // (1,0,0). The opposite order would mirror the picture.
    right = normalized(cross(upHint, forward));
    // Looking along the up hint leaves no sideways direction, so +Z stands in for it; looking
    // straight down then still gives +X as right.
    if (dot(right, right) == 0) right = normalized(cross(Vec3{0, 0, 1}, forward));
    // Already of unit length, because `forward` and `right` are perpendicular unit vectors.
    up = cross(forward, right);
}

// z is the distance along the view, not the straight-line distance from the eye; clipping and the
// depth buffer both use this value.
Vec3 Camera::toCamera(const Vec3 &p) const {
    Vec3 d = sub(p, eye);
    return {dot(d, right), dot(d, up), dot(d, forward)};
}

double Camera::focal(int canvasHeight) const {
    // Dividing by 360 halves the full angle and converts degrees in one step. At 90 degrees and a
    // height of 800 the tangent is 1 and the result 400 pixels.
    return 0.5 * canvasHeight / tangent(verticalFov * kPi / 360.0);
}

Vec3 viewDirection(double azimuth, double elevation) {
    double a = azimuth * kPi / 180.0, e = elevation * kPi / 180.0;
    double sa, ca, se, ce;
    qdlSinCos(a, &sa, &ca);
    qdlSinCos(e, &se, &ce);
    // Has unit length for any pair of angles: (0, 0) gives (0,0,1), and an elevation of 90 degrees
    // gives (0,-1,0) up to rounding.
    return {-sa * ce, -se, ca * ce};
}

Camera frameCamera(const std::vector<Vec3> &points, const Vec3 &direction, double verticalFov,
                   double aspect, double fill) {
    Framing framing(direction, verticalFov, aspect, fill);
    do {
        for (const Vec3 &p : points) framing.add(p);
    } while (framing.nextPass());
    return framing.camera();
}

Framing::Framing(const Vec3 &direction, double verticalFov, double aspect, double fill)
    : verticalFov_(verticalFov) {
    Camera basis;
    basis.lookAt({0, 0, 0}, normalized(direction), {0, 1, 0});
    right_ = basis.right;
    up_ = basis.up;
    forward_ = basis.forward;
    tanV_ = tangent(verticalFov * kPi / 360.0) * fill;
    tanH_ = tanV_ * aspect;
}

void Framing::setReference(const Vec3 &p) {
    reference_ = p;
    referenced_ = true;
}

Framing Framing::part() const {
    Framing part = *this;
    part.count_ = 0;
    part.seen_ = false;
    return part;
}

void Framing::merge(const Framing &part) {
    if (pass_ == 0) {
        if (part.count_ == 0) return;
        for (int k = 0; k < 5; ++k) bound_[k] = count_ == 0 ? part.bound_[k] : std::max(bound_[k], part.bound_[k]);
        for (int k = 0; k < 3; ++k) {
            lo_[k] = count_ == 0 ? part.lo_[k] : std::min(lo_[k], part.lo_[k]);
            hi_[k] = count_ == 0 ? part.hi_[k] : std::max(hi_[k], part.hi_[k]);
        }
        if (count_ == 0 && !referenced_) reference_ = part.reference_;
        count_ += part.count_;
        return;
    }
    if (!part.seen_) return;
    for (int axis = 0; axis < 2; ++axis)
        for (int side = 0; side < 2; ++side) {
            const double *e = part.extreme_[axis][side];
            double *mine = extreme_[axis][side];
            bool farther = side == 0 ? e[2] > mine[2] : e[2] < mine[2];
            if (!seen_ || farther)
                for (int k = 0; k < 3; ++k) mine[k] = e[k];
        }
    seen_ = true;
}

void Framing::add(const Vec3 &p) {
    if (pass_ == 0) {
        if (count_ == 0 && !referenced_) reference_ = p;
        Vec3 d = sub(p, reference_);
        double u = dot(d, right_), v = dot(d, up_), w = dot(d, forward_);
        double b[5] = {u / tanH_ - w, -u / tanH_ - w, v / tanV_ - w, -v / tanV_ - w, -w};
        for (int k = 0; k < 5; ++k) bound_[k] = count_ == 0 ? b[k] : std::max(bound_[k], b[k]);
        for (int k = 0; k < 3; ++k) {
            lo_[k] = count_ == 0 ? p[k] : std::min(lo_[k], p[k]);
            hi_[k] = count_ == 0 ? p[k] : std::max(hi_[k], p[k]);
        }
        ++count_;
        return;
    }
    // Centring: where the point falls in the picture of the eye placed so far.
    Vec3 d = sub(p, reference_);
    double across[2] = {dot(d, right_) - sx_, dot(d, up_) - sy_}, depth = dot(d, forward_) + back_;
    if (!(depth > 0)) return;
    for (int axis = 0; axis < 2; ++axis) {
        double at = across[axis] / depth;
        for (int side = 0; side < 2; ++side) {
            double *e = extreme_[axis][side];
            bool farther = side == 0 ? at > e[2] : at < e[2];
            if (!seen_ || farther) {
                e[0] = across[axis];
                e[1] = depth;
                e[2] = at;
            }
        }
    }
    seen_ = true;
}

void Framing::place() {
    double radius = std::sqrt(dot(sub(hi_, lo_), sub(hi_, lo_))) / 2;
    if (!(radius > 0)) radius = 1;
    // A point (u, v, w) is inside the right side while back >= u / tanH - w - sx / tanH, and so
    // on for each side: the nearest eye meets two opposite bounds of one axis.
    sx_ = (bound_[0] - bound_[1]) * tanH_ / 2;
    sy_ = (bound_[2] - bound_[3]) * tanV_ / 2;
    back_ = std::max({(bound_[0] + bound_[1]) / 2, (bound_[2] + bound_[3]) / 2, bound_[4] + 1e-3 * radius});
}

bool Framing::nextPass() {
    if (count_ == 0) return false;
    if (pass_ == 0) {
        place();
    } else if (seen_) {
        // Moving the eye by `shift` across puts the two outermost points at equal distances from
        // the middle: (a - shift) / da = (shift - b) / db.
        for (int axis = 0; axis < 2; ++axis) {
            const double *hi = extreme_[axis][0], *lo = extreme_[axis][1];
            double shift = (hi[0] / hi[1] + lo[0] / lo[1]) / (1 / hi[1] + 1 / lo[1]);
            (axis == 0 ? sx_ : sy_) += shift;
        }
    }
    seen_ = false;
    return ++pass_ < 3;
}

Camera Framing::camera() const {
    if (pass_ == 0 && count_ > 0) {
        Framing placed = *this;
        placed.place();
        placed.pass_ = 1;
        return placed.camera();
    }
    Camera camera;
    camera.verticalFov = verticalFov_;
    if (count_ == 0) {
        camera.lookAt({-forward_[0] * 10, -forward_[1] * 10, -forward_[2] * 10}, {0, 0, 0}, {0, 1, 0});
        return camera;
    }
    Vec3 eye;
    for (int k = 0; k < 3; ++k) eye[k] = reference_[k] - forward_[k] * back_ + right_[k] * sx_ + up_[k] * sy_;
    Vec3 target{eye[0] + forward_[0], eye[1] + forward_[1], eye[2] + forward_[2]};
    camera.lookAt(eye, target, {0, 1, 0});
    double radius = std::sqrt(dot(sub(hi_, lo_), sub(hi_, lo_))) / 2;
    camera.nearDistance = std::max(1e-6, 1e-4 * (radius > 0 ? radius : 1));
    return camera;
}

long splat(Canvas &canvas, double x, double y, double radius, float invDepth, Rgb color) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !(invDepth > 0)) return 0;
    auto index = [](double v, int size) { return int(std::clamp(v, -1.0, double(size))); };
    // Pixel i when x - radius <= i + 0.5 < x + radius; at least the pixel holding x.
    int i0 = index(std::ceil(x - radius - 0.5), canvas.width());
    int i1 = index(std::ceil(x + radius - 0.5), canvas.width()) - 1;
    int j0 = index(std::ceil(y - radius - 0.5), canvas.height());
    int j1 = index(std::ceil(y + radius - 0.5), canvas.height()) - 1;
    if (i1 < i0) i0 = i1 = index(std::floor(x), canvas.width());
    if (j1 < j0) j0 = j1 = index(std::floor(y), canvas.height());
    i0 = std::max(i0, 0);
    j0 = std::max({j0, 0, tRowsFrom});
    i1 = std::min(i1, canvas.width() - 1);
    j1 = std::min({j1, canvas.height() - 1, tRowsTo - 1});
    long written = 0;
    const uint32_t key = tDrawKey;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            if (!canvas.takes(size_t(j) * canvas.width() + i, invDepth, key)) continue;
            canvas.setPixel(i, j, color);
            ++written;
        }
    if (written) canvas.wrote(i0, j0, i1, j1);
    return written;
}

void drawLine(Canvas &canvas, double x0, double y0, double x1, double y1, double width, Rgb color) {
    double length = std::hypot(x1 - x0, y1 - y0);
    int steps = std::max(1, int(std::ceil(length * 2)));
    double half = width / 2;
    for (int k = 0; k <= steps; ++k) {
        double t = double(k) / steps;
        double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        canvas.fillRect(x - half, y - half, x + half, y + half, color);
    }
}

Rgb shade(Rgb base, const Vec3 &normal, const Vec3 &towardLight, const Vec3 &towardViewer,
          double ambient) {
    Vec3 n = normal;
    if (dot(n, towardViewer) < 0) n = {-n[0], -n[1], -n[2]};
    double diffuse = std::max(0.0, dot(n, towardLight));
    // Runs from `ambient` for a face turned from the light to 1 for one facing it: ambient 0.3 and
    // diffuse 0.5 give 0.65.
    double k = ambient + (1 - ambient) * diffuse;
    return {channel(base.r * k), channel(base.g * k), channel(base.b * k)};
}

void drawTriangle(Canvas &canvas, const Camera &camera, const Vec3 &a, const Vec3 &b,
                  const Vec3 &c, Rgb color) {
    drawTriangle(canvas, camera, camera.focal(canvas.height()), a, b, c, color);
}

void drawTriangle(Canvas &canvas, const Camera &camera, double f, const Vec3 &a, const Vec3 &b,
                  const Vec3 &c, Rgb color) {
    drawCameraTriangle(canvas, camera.nearDistance, f, camera.toCamera(a), camera.toCamera(b), camera.toCamera(c),
                       color);
}

void drawCameraTriangle(Canvas &canvas, double near, double f, const Vec3 &a, const Vec3 &b, const Vec3 &c,
                        Rgb color, int block) {
    // Clip the triangle, in camera space, to the half-space in front of the near distance.
    const Vec3 *in[3] = {&a, &b, &c};
    Vec3 poly[4];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        const Vec3 &p = *in[k], &q = *in[(k + 1) % 3];
        bool pIn = p[2] >= near, qIn = q[2] >= near;
        if (pIn) poly[n++] = p;
        if (pIn != qIn) {
            double t = (near - p[2]) / (q[2] - p[2]);
            poly[n++] = {p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, near};
        }
    }
    if (n < 3) return;
    double cx = canvas.width() / 2.0, cy = canvas.height() / 2.0;
    ScreenVertex s[4];
    for (int k = 0; k < n; ++k)
        s[k] = {cx + poly[k][0] * f / poly[k][2], cy - poly[k][1] * f / poly[k][2], 1 / poly[k][2]};
    for (int k = 1; k + 1 < n; ++k) {
        ScreenVertex tri[3] = {s[0], s[k], s[k + 1]};
        rasterTriangle(canvas, tri, color, block);
    }
}

// ---- text -----------------------------------------------------------------------------------

int drawText(Canvas &canvas, int x, int y, const std::string &text, int scale, Rgb color) {
    // The font functions take a writable, zero-terminated char pointer, hence the copy.
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    // About 270 bytes per character, as the font advises; a quad is 4 vertices of 16 bytes.
    std::vector<char> buffer(300 * chars.size() + 64);
    int quads = stb_easy_font_print(0, 0, chars.data(), nullptr, buffer.data(), int(buffer.size()));
    struct Vertex {
        float x, y, z;
        unsigned char rgba[4];
    };
    const Vertex *v = reinterpret_cast<const Vertex *>(buffer.data());
    for (int q = 0; q < quads; ++q) {
        float x0 = v[4 * q].x, x1 = x0, y0 = v[4 * q].y, y1 = y0;
        // Takes the extent of all four corners, so the order in which the font lists them does not
        // matter.
        for (int k = 1; k < 4; ++k) {
            x0 = std::min(x0, v[4 * q + k].x);
            x1 = std::max(x1, v[4 * q + k].x);
            y0 = std::min(y0, v[4 * q + k].y);
            y1 = std::max(y1, v[4 * q + k].y);
        }
        canvas.fillRect(x + x0 * scale, y + y0 * scale, x + x1 * scale, y + y1 * scale, color);
    }
    return textWidth(text, scale);
}

// With line breaks in the text, the result is the width of the longest line.
int textWidth(const std::string &text, int scale) {
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    return stb_easy_font_width(chars.data()) * scale;
}

// Measures a one-character sample, so this is the height of a single line whatever text is drawn.
int textHeight(int scale) {
    char sample[] = "0";
    return stb_easy_font_height(sample) * scale;
}

// ---- sizes ----------------------------------------------------------------------------------

bool parseSize(const char *text, int &width, int &height) {
    // strtol would accept leading blanks and a sign, so both numbers must begin with a digit.
    if (!text || *text < '0' || *text > '9') return false;
    char *end = nullptr;
    // strtol reports overflow through errno but never resets it, so an older error would otherwise
    // refuse a good size.
    errno = 0;
    // Base 10 is fixed, so "0x10" reads as 0 by 10 and fails the range test instead of being taken
    // as hexadecimal.
    long w = std::strtol(text, &end, 10);
    if (errno || *end != 'x') return false;
    const char *rest = end + 1;
    if (*rest < '0' || *rest > '9') return false;
    long h = std::strtol(rest, &end, 10);
    if (errno || *end != '\0') return false;
    // The range is checked while the values are still long, before narrowing, and the outputs are
    // set only after every test has passed.
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    width = int(w);
    height = int(h);
    return true;
}

}  // namespace qp
