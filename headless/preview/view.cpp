// Placed meshes, their bounds, light and drawing.
#include "headless/preview/view.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

// A C++ library without threads (the 32-bit Windows build's) draws on one.
#if defined(__linux__)
#include <sched.h>
#endif

#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#define QDL_PICTURE_THREADS 1
#else
// With 0, pictureThreads answers 1 and inParallel compiles to its plain loop, so std::thread is
// not used.
#define QDL_PICTURE_THREADS 0
#endif

namespace qp {

namespace {

// Boxes of points within this many pixels of the canvas are asked whether they are hidden (their
// corners take the rasterizer's fixed-point path).
constexpr double kBoxReach = double(1 << 21);

// A zero or NaN length yields the zero vector instead of a division by zero; faceColour relies on
// that to recognise triangles without area.
Vec3 normalized(const Vec3 &v) {
    double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(n > 0)) return {0, 0, 0};
    return {v[0] / n, v[1] / n, v[2] / n};
}

}  // namespace

void Mesh::addPolygon(const uint32_t *indices, size_t count) {
    if (count < 3) return;
    // All indices are checked before anything is added, so one bad index drops the whole polygon
    // and leaves no partial fan.
    for (size_t k = 0; k < count; ++k)
        if (indices[k] >= points.size()) return;
    // Four points give the triangles (0, 1, 2) and (0, 2, 3), which keep the polygon's winding.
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
    // The inner offset passes through this matrix before this offset is added, since it is
    // expressed in the space this transform maps from.
    r.t = apply(inner.t);
    return r;
}

Lighting lightFor(const Camera &camera) {
    Lighting light;
    Vec3 d;
    // Left and back are taken from the camera, but the upward part is the world's y axis, so the
    // light stays above however the camera tilts.
    for (int k = 0; k < 3; ++k)
        d[k] = -0.55 * camera.right[k] - 0.35 * camera.forward[k] + (k == 1 ? 1.0 : 0.0);
    light.towardLight = normalized(d);
    return light;
}

MeshBounds boundsOf(const Mesh &mesh) {
    MeshBounds b;
    if (mesh.points.empty()) return b;
    b.empty = false;
    // Starting from a real point, not from zero, keeps the origin out of the box when the mesh
    // lies away from it.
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
    // The radius is half the box's diagonal: a box of 2 x 4 x 4 has halves 1, 2, 2 and radius 3.
    b.radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    return b;
}

double stretchOf(const Transform &t) {
    double most = 0;
    // Column j is where the unit vector of axis j lands, so scales of 1, 2 and 3 along the axes
    // answer 3. drawMesh multiplies the bounding radius by this.
    for (int j = 0; j < 3; ++j)
        most = std::max(most, std::sqrt(t.m[0][j] * t.m[0][j] + t.m[1][j] * t.m[1][j] + t.m[2][j] * t.m[2][j]));
    return most;
}

std::vector<ScreenVertex> &screenPoints(size_t count) {
    // Each thread has its own buffer, which grows but does not shrink. It may therefore be longer
    // than count, with old entries past it, and the next call on the same thread reuses the same
    // storage.
    static thread_local std::vector<ScreenVertex> points;
    if (points.size() < count) points.resize(count);
    return points;
}

Placed placedOf(const Camera &camera, double focal, const Vec3 &worldCentre, double radius) {
    Placed p;
    p.centre = camera.toCamera(worldCentre);
    p.radius = radius;
    p.inFront = p.centre[2] - radius > camera.nearDistance;
    // The radius is measured at the sphere's nearest depth, which overstates its size rather than
    // understating it: radius 1 at depth 11 with focal 100 gives 100 / 10 = 10 pixels.
    p.pixels = p.inFront ? radius * focal / (p.centre[2] - radius) : 0;
    return p;
}

bool reachesRows(const Canvas &canvas, double f, const Placed &p, int from, int to, int block) {
    // A sphere touching the near distance has no usable projection, so it is kept for every range
    // of rows.
    if (!p.inFront) return true;
    const Vec3 &c = p.centre;
    double y = canvas.height() / 2.0 - c[1] * f / c[2];
    double off = std::sqrt(c[0] * c[0] + c[1] * c[1]) / c[2];
    // A snapped splat's centre can move half a block and the square then reaches another half, so
    // at least a whole block is allowed for.
    double reach = std::max(p.pixels * (1 + off) + 2, double(block));
    // Testing for a miss and negating it means a NaN position counts as reaching the rows.
    return !(y + reach < from || y - reach > to);
}

bool outsideView(const Canvas &canvas, double f, const Placed &p) {
    if (!p.inFront) return false;
    // The ball's picture lies within its radius seen at its nearest depth, around its centre's
    // picture, widened by how far off the axis the ball stands.
    const Vec3 &c = p.centre;
    double x = canvas.width() / 2.0 + c[0] * f / c[2], y = canvas.height() / 2.0 - c[1] * f / c[2];
    double off = std::sqrt(c[0] * c[0] + c[1] * c[1]) / c[2];
    double reach = p.pixels * (1 + off) + 2;
    return x + reach < 0 || y + reach < 0 || x - reach > canvas.width() || y - reach > canvas.height();
}

void drawSplat(Canvas &canvas, const Camera &camera, double f, const Placed &p, Rgb color, bool lit,
               const Lighting &light, int block) {
    const Vec3 &c = p.centre;
    double x = canvas.width() / 2.0 + c[0] * f / c[2], y = canvas.height() / 2.0 - c[1] * f / c[2];
    // This must come before the conversions to int below, as clamping does not remove a NaN.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    double radius = p.radius * f / c[2];
    // With block 2 and radius 0.7 the width 1.4 is under 2, so the splat snaps: x = 5.3 becomes (2
    // + 0.5) * 2 = 5, and the square covers columns 4 and 5.
    bool snapped = block > 1 && 2 * radius < block;
    if (snapped) {
        x = (std::floor(x / block) + 0.5) * block;
        y = (std::floor(y / block) + 0.5) * block;
    }
    // block * c[2] / f is what one picture pixel spans at this depth. The maximum keeps the
    // shifted depth from coming nearer than the near distance.
    double nearest = std::max(c[2] - p.radius - block * c[2] / f, camera.nearDistance);
    float invDepth = float(1 / nearest);
    // Pixel i when its centre lies within the disc (the block when snapped); at least the pixel
    // holding the centre.
    double reach = snapped ? block / 2.0 : radius;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // The limits -1 and size still mark a position just off either edge.
    auto index = [](double v, int size) { return int(std::clamp(v, -1.0, double(size))); };
    // Pixel centres sit at i + 0.5, and the far end is exclusive: x = 5 with reach 1.5 gives
    // columns 3 to 5, whose centres run from 3.5 to 5.5.
    int i0 = index(std::ceil(x - reach - 0.5), canvas.width()), i1 = index(std::ceil(x + reach - 0.5), canvas.width()) - 1;
    int j0 = index(std::ceil(y - reach - 0.5), canvas.height()), j1 = index(std::ceil(y + reach - 0.5), canvas.height()) - 1;
    // A disc that falls between pixel centres gives an empty range, which is replaced by the pixel
    // holding the centre. If that pixel is off the canvas, the clipping below empties the range
    // again.
    if (i1 < i0) i0 = i1 = index(std::floor(x), canvas.width());
    if (j1 < j0) j0 = j1 = index(std::floor(y), canvas.height());
    i0 = std::max(i0, 0);
    // Rows are also held to the range from drawnRowsFrom() up to, but not including,
    // drawnRowsTo().
    j0 = std::max({j0, 0, drawnRowsFrom()});
    i1 = std::min(i1, canvas.width() - 1);
    j1 = std::min({j1, canvas.height() - 1, drawnRowsTo() - 1});
    const uint32_t key = drawKey();
    Vec3 towardViewer{-camera.forward[0], -camera.forward[1], -camera.forward[2]};
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            double dx = (i + 0.5 - x) / reach, dy = (j + 0.5 - y) / reach;
            double d2 = dx * dx + dy * dy;
            // The centre's own pixel is kept even when its middle lies outside a tiny disc, or the
            // d2 test would drop the whole splat.
            bool centrePixel = i <= x && x < i + 1 && j <= y && y < j + 1;
            if (!snapped && d2 > 1 && !centrePixel) continue;
            // The depth test precedes the shading, so a refused pixel costs no lighting work.
            if (!canvas.takes(size_t(j) * canvas.width() + i, invDepth, key)) continue;
            Rgb shown = color;
            if (lit) {
                // The ball's normal at this pixel, in the world.
                double nz = std::sqrt(std::max(0.0, 1 - std::min(d2, 1.0)));
                Vec3 n;
                // Canvas rows grow downwards, hence the minus before up. At the middle the normal
                // is -forward, straight at the viewer; d2 was limited to 1 above because a
                // square's corners and the centre pixel can lie outside the disc.
                for (int k = 0; k < 3; ++k) n[k] = camera.right[k] * dx - camera.up[k] * dy - camera.forward[k] * nz;
                shown = shade(color, normalized(n), light.towardLight, towardViewer, light.ambient);
            }
            canvas.setPixel(i, j, shown);
        }
    canvas.wrote(i0, j0, i1, j1);
}

int closedSide(const Mesh &mesh) {
    if (mesh.triangles.empty()) return 0;
    // Every directed edge, sorted: a closed mesh holds each one once and its reverse once.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    // Edges keep their direction from the triangle's winding, so two neighbours wound alike list
    // their shared edge in opposite directions.
    edges.reserve(mesh.triangles.size() * 3);
    for (const auto &t : mesh.triangles)
        for (int k = 0; k < 3; ++k) edges.push_back({t[k], t[(k + 1) % 3]});
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size(); ++i) {
        // Sorting puts equal edges side by side. A repeated directed edge means inconsistent
        // winding or more than two triangles meeting there.
        if (i + 1 < edges.size() && edges[i + 1] == edges[i]) return 0;
        // With repeats already refused for the edges passed so far, finding the reverse of every
        // edge proves that each is paired exactly once.
        if (!std::binary_search(edges.begin(), edges.end(), std::make_pair(edges[i].second, edges[i].first)))
            return 0;
    }
    double volume = 0;
    for (const auto &t : mesh.triangles) {
        const Vec3 &a = mesh.points[t[0]], &b = mesh.points[t[1]], &c = mesh.points[t[2]];
        Vec3 n = cross(b, c);
        // Each term a . (b x c) is six times the signed volume of the tetrahedron from the origin.
        // For a closed mesh the sum does not depend on where the origin lies, and only its sign is
        // used, so the factor is left in.
        volume += a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    }
    return volume > 0 ? 1 : volume < 0 ? -1 : 0;
}

double determinantOf(const Transform &t) {
    const double(*m)[3] = t.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void drawGroundSpot(Canvas &canvas, const Camera &camera, double f, const Placed &p, Rgb color, int block) {
    const Vec3 &c = p.centre;
    double x = canvas.width() / 2.0 + c[0] * f / c[2], y = canvas.height() / 2.0 - c[1] * f / c[2];
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // Both half-axes are at least half a block, so a distant shadow still spans about one picture
    // pixel.
    double across = std::max(p.radius * f / c[2], block / 2.0);
    // For a unit forward vector its y part is the sine of the downward slope: at 35 degrees a
    // half-width of 10 gives a half-height of about 5.7, and straight down it stays a circle.
    double down = std::max(across * std::fabs(camera.forward[1]), block / 2.0);
    float invDepth = float(1 / std::max(c[2] - block * c[2] / f, camera.nearDistance));
    auto index = [](double v, int size) { return int(std::clamp(v, -1.0, double(size))); };
    int i0 = std::max(0, index(std::ceil(x - across - 0.5), canvas.width()));
    int i1 = std::min(canvas.width() - 1, index(std::ceil(x + across - 0.5), canvas.width()) - 1);
    int j0 = std::max({0, drawnRowsFrom(), index(std::ceil(y - down - 0.5), canvas.height())});
    int j1 = std::min({canvas.height() - 1, drawnRowsTo() - 1, index(std::ceil(y + down - 0.5), canvas.height()) - 1});
    // The whole spot has one depth, so a single question about its rectangle can save the loop.
    if (canvas.hides(i0, j0, i1, j1, invDepth)) return;
    const uint32_t key = drawKey();
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            double dx = (i + 0.5 - x) / across, dy = (j + 0.5 - y) / down;
            if (dx * dx + dy * dy > 1) continue;
            if (!canvas.takes(size_t(j) * canvas.width() + i, invDepth, key)) continue;
            canvas.setPixel(i, j, color);
        }
    canvas.wrote(i0, j0, i1, j1);
}

bool faceColour(const Vec3 &a, const Vec3 &b, const Vec3 &d, const Vec3 &toEye, int outward, Rgb color, bool lit,
                const Vec3 &towardLight, double ambient, Rgb &shown) {
    Vec3 face = cross(sub(b, a), sub(d, a));
    // Only the sign matters here, so neither vector needs unit length. A face seen exactly edge-on
    // gives 0 and is left out too.
    if (outward && outward * dot(face, toEye) <= 0) return false;
    Vec3 normal = normalized(face);
    // Repeated or collinear corners have a zero cross product and no direction to shade by.
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) return false;
    shown = lit ? shade(color, normal, towardLight, toEye, ambient) : color;
    return true;
}

void drawMesh(Canvas &canvas, const Camera &camera, double f, const Mesh &mesh, const MeshBounds &bounds,
              const Transform &transform, Rgb color, bool lit, const Lighting &light,
              std::vector<Vec3> &world, int block, int side) {
    if (bounds.empty || mesh.triangles.empty()) return;
    // The radius grows by the largest axis stretch because an uneven scale turns the sphere into
    // an ellipsoid, while the tests below work with a sphere.
    Placed placed = placedOf(camera, f, transform.apply(bounds.centre), bounds.radius * stretchOf(transform));
    if (outsideView(canvas, f, placed)) return;
    // This choice is made before any point is transformed, so a tiny copy costs the same however
    // many triangles its mesh has.
    if (isSplat(placed, block)) {
        drawSplat(canvas, camera, f, placed, color, lit, light, block);
        return;
    }
    // The points straight into camera space, where the eye is the origin: the camera's turn
    // after the object's transform.
    Transform view;
    // The camera's axes are the rows of its turn, so each entry is an axis dotted with a column of
    // the object's matrix. Merging both steps means each point is multiplied once.
    const Vec3 *axes[3] = {&camera.right, &camera.up, &camera.forward};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            view.m[i][j] = (*axes[i])[0] * transform.m[0][j] + (*axes[i])[1] * transform.m[1][j] +
                           (*axes[i])[2] * transform.m[2][j];
        view.t[i] = dot(*axes[i], sub(transform.t, camera.eye));
    }
    // The faces' normals are worked out in camera space, so the light's direction has to be turned
    // into it as well.
    Vec3 towardLight{dot(camera.right, light.towardLight), dot(camera.up, light.towardLight),
                     dot(camera.forward, light.towardLight)};
    // A mirroring transform turns the mesh's inside out; an eye inside its sphere may see any face.
    double det = side && placed.inFront ? determinantOf(view) : 0;
    // The determinant is that of view, not of transform, because the winding is judged in camera
    // space and the camera's axes may mirror too. Side 1 with a negative determinant becomes -1; a
    // zero determinant turns the culling off.
    int outward = det > 0 ? side : det < 0 ? -side : 0;
    // With block 2 the limit is 32 canvas pixels: a radius of 10 pixels is 20 across and drawn
    // coarse, a radius of 20 is not.
    int coarse = placed.inFront && 2 * placed.pixels < kCoarsePixels * block ? block : 1;
    // Clearing keeps the capacity, so a caller passing the same vector for many meshes avoids
    // fresh allocations.
    world.clear();
    world.reserve(mesh.points.size());
    for (const Vec3 &p : mesh.points) world.push_back(view.apply(p));
    if (placed.inFront) {
        // Wholly in front of the eye: every point is projected once, and no triangle needs
        // clipping.
        std::vector<ScreenVertex> &screen = screenPoints(world.size());
        double cx = canvas.width() / 2.0, cy = canvas.height() / 2.0;
        // The nearest point has the largest inverse depth, so its search starts at 0 and takes
        // maxima. The box limits are tested against kBoxReach before they are cast to int.
        double lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY, nearest = 0;
        for (size_t i = 0; i < world.size(); ++i) {
            const Vec3 &q = world[i];
            screen[i] = {cx + q[0] * f / q[2], cy - q[1] * f / q[2], 1 / q[2]};
            lowX = std::min(lowX, screen[i].x);
            highX = std::max(highX, screen[i].x);
            lowY = std::min(lowY, screen[i].y);
            highY = std::max(highY, screen[i].y);
            nearest = std::max(nearest, screen[i].invDepth);
        }
        // A mesh behind what is already drawn over the whole box of its points is left out: its
        // triangles lie within that box (widened by a cell) and no depth inside them is nearer
        // than its nearest point (widened past any rounding).
        if (lowX > -kBoxReach && highX < kBoxReach && lowY > -kBoxReach && highY < kBoxReach &&
            canvas.hides(int(std::floor(lowX)) - block, int(std::floor(lowY)) - block, int(std::ceil(highX)) + block,
                         int(std::ceil(highY)) + block, float(nearest * (1 + 1e-12))))
            return;
        for (const auto &tri : mesh.triangles) {
            // The eye is the origin in camera space, so the way from this corner to the eye is
            // simply -a.
            const Vec3 &a = world[tri[0]];
            Rgb shown;
            if (!faceColour(a, world[tri[1]], world[tri[2]], {-a[0], -a[1], -a[2]}, outward, color, lit, towardLight,
                            light.ambient, shown))
                continue;
            // Corners are looked up by index, so a point shared by several triangles is neither
            // projected again nor placed differently in each.
            ScreenVertex corners[3] = {screen[tri[0]], screen[tri[1]], screen[tri[2]]};
            rasterTriangle(canvas, corners, shown, coarse);
        }
        return;
    }
    // This path serves a sphere that reaches the near distance. Points may lie at or behind the
    // eye, so they are handed over unprojected to be clipped first; here outward is 0 and coarse
    // is 1.
    for (const auto &tri : mesh.triangles) {
        const Vec3 &a = world[tri[0]], &b = world[tri[1]], &d = world[tri[2]];
        Rgb shown;
        if (!faceColour(a, b, d, {-a[0], -a[1], -a[2]}, outward, color, lit, towardLight, light.ambient, shown))
            continue;
        drawCameraTriangle(canvas, camera.nearDistance, f, a, b, d, shown, coarse);
    }
}

size_t pictureThreads() {
#if QDL_PICTURE_THREADS
#if defined(__linux__)
    // The cores this process may run on (a process pinned to one core, or a container given
    // two, draws in that many bands, not in one per core of the machine).
    cpu_set_t allowed;
    // If the call fails, for instance because the machine has more cores than the set can hold,
    // control falls through to the library's count.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
    // hardware_concurrency may answer 0 when the number is unknown, and the maximum turns that
    // into one thread.
    return std::max(1u, std::thread::hardware_concurrency());
#else
    return 1;
#endif
}

void inParallel(size_t count, const std::function<void(size_t)> &work) {
#if QDL_PICTURE_THREADS
    // There are never more workers than jobs. A count of 0 or 1 goes to the plain loop at the end.
    size_t workers = std::min(count, pictureThreads());
    if (workers > 1) {
        // The shared counter hands out each index once, so threads with quick jobs simply take
        // more of them. Jobs may run in any order and must not depend on one another.
        std::atomic<size_t> next{0};
        // Each worker writes only its own slot, so no lock is needed. The exception has to be
        // caught there, since one leaving a thread's function would end the program.
        std::vector<std::exception_ptr> failures(workers);
        auto worker = [&](size_t w) {
            try {
                // A worker whose job throws takes no more, while the others go on through the
                // remaining indices.
                for (size_t t; (t = next.fetch_add(1)) < count;) work(t);
            } catch (...) {
                failures[w] = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        try {
            // Numbering starts at 1 because the calling thread is worker 0; even if no thread can
            // be started, it does all the work itself.
            for (size_t w = 1; w < workers; ++w) threads.emplace_back(worker, w);
        } catch (const std::system_error &) {
            // The threads there are share the rest.
        }
        worker(0);
        // The threads use next, failures and work by reference, so all must have ended before this
        // function returns or throws.
        for (std::thread &t : threads) t.join();
        // When several workers failed, the one with the lowest number is reported and the others
        // are dropped.
        for (const std::exception_ptr &f : failures)
            if (f) std::rethrow_exception(f);
        return;
    }
#endif
    // Here a failure leaves at once and the later indices are not run, unlike in the threaded
    // path.
    for (size_t t = 0; t < count; ++t) work(t);
}

int supersampling(int width, int height) {
    // The limit is inclusive and concerns the area, not the sides: 2560 x 1600 still gets 2, while
    // 2561 x 1600 gets 1.
    return long(width) * height <= 2560L * 1600L ? 2 : 1;
}

}  // namespace qp
