// The commands: argument checking in `executeCommand`, then the geometry on the operands.
// Every transform visits only the operands (the visible lists), never the hidden geometry.
#include "commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "save_model.h"

namespace qm {

namespace {

constexpr double kPi = QDL_PI;

const char *const kNames[kCommandEnd] = {nullptr,  "PASTE",  "SEL_HIDE", "SEL_UNHIDE", "MOVE",
                                         "ROTATE", "SCALE",  "FIXEDFLEX", "TAPER",     "TWIST",
                                         "BEND",   "JITTER", "TRIPLE",   "SAVE",       "setlayer"};

double radians(double degrees) { return degrees * kPi / 180.0; }

// ---- operands -------------------------------------------------------------------------------

bool selectionApplies(const Model &model, int mode) {
    return mode == QDL_SELECT_USER && model.editedSelection();
}

// The operand points of one layer when the selection applies: the selected visible points and
// the visible points of the selected visible polygons, ascending, each once.
std::vector<uint32_t> selectedPoints(const Layer &l) {
    std::vector<uint32_t> out;
    l.visiblePoints.forEach([&](uint32_t i) {
        if (l.pointSelected(i)) out.push_back(i);
    });
    l.visiblePolygons.forEach([&](uint32_t i) {
        if (!l.polygonSelected(i)) return;
        const Polygon pg = l.polygons[i];
        for (size_t k = 0; k < pg.size(); ++k)
            if (!l.pointHidden(pg.point(k))) out.push_back(pg.point(k));
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Vec3 positionOf(const double *p) { return {p[0], p[1], p[2]}; }
void setPositionOf(double *p, const Vec3 &v) {
    p[0] = v[0];
    p[1] = v[1];
    p[2] = v[2];
}

// Calls fn(layerIndex, position, point) for every operand point, layer order then creation
// order.  Without a selection the operands are the visible runs, walked block by block.
template <class F>
void forEachOperandPoint(Model &model, int mode, F fn) {
    bool selection = selectionApplies(model, mode);
    for (int li = 0; li < model.layerCount(); ++li) {
        if (!(model.editedMask() & (1u << li))) continue;
        Layer &l = model.layer(li);
        if (!selection) {
            for (const IndexRuns::Run &r : l.visiblePoints.runs)
                l.points.forEach(r.begin, r.end, [&](double *p, uint32_t i) { fn(li, p, i); });
        } else {
            for (uint32_t i : selectedPoints(l)) fn(li, l.points.position(i), i);
        }
    }
}

// Rotates a point about the axis through `centre`, as `rotateAbout` turns it; the axis
// component stays as it is.
template <int Axis>
inline void rotatePoint(double *p, const Vec3 &centre, double cosine, double sine) {
    constexpr int u = (Axis + 1) % 3, v = (Axis + 2) % 3;
    double qu = p[u] - centre[u], qv = p[v] - centre[v];
    double ru = qu * cosine + qv * sine;
    double rv = -qu * sine + qv * cosine;
    p[u] = centre[u] + ru;
    p[v] = centre[v] + rv;
}

// Calls fn with the rotation of the given axis, so that each loop is built for its axis.
template <class F>
void withAxis(int axis, F fn) {
    switch (axis) {
    case kAxisX:
        fn([](double *p, const Vec3 &c, double cs, double sn) { rotatePoint<0>(p, c, cs, sn); });
        break;
    case kAxisY:
        fn([](double *p, const Vec3 &c, double cs, double sn) { rotatePoint<1>(p, c, cs, sn); });
        break;
    default:
        fn([](double *p, const Vec3 &c, double cs, double sn) { rotatePoint<2>(p, c, cs, sn); });
        break;
    }
}

// The right-handed rotation by -radians about the unit axis k, given its cosine and sine:
// q cos - (k x q) sin + k (k . q)(1 - cos).
inline Vec3 turn(const Vec3 &q, const Vec3 &k, double c, double s) {
    Vec3 kq{k[1] * q[2] - k[2] * q[1], k[2] * q[0] - k[0] * q[2], k[0] * q[1] - k[1] * q[0]};
    double dot = k[0] * q[0] + k[1] * q[1] + k[2] * q[2];
    Vec3 r;
    for (int i = 0; i < 3; ++i) r[i] = q[i] * c - kq[i] * s + k[i] * dot * (1.0 - c);
    return r;
}

Vec3 unitOrZero(const Vec3 &v) {
    double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The normal at a point: the mean of the unit normals of its polygons, made unit again.
Vec3 pointNormal(Model &model, int layer, uint32_t point) {
    Layer &l = model.layer(layer);
    Vec3 sum{0, 0, 0};
    for (uint32_t pg : model.polygonsOfPoint(layer, point)) {
        Vec3 n = polygonNormal(l, l.polygons[pg]);
        for (int k = 0; k < 3; ++k) sum[k] += n[k];
    }
    return unitOrZero(sum);
}

// ---- 2-D helpers for triangulation ----------------------------------------------------------

struct P2 {
    double u, v;
};

double cross2(const P2 &a, const P2 &b, const P2 &c) {
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

bool insideOrOn(const P2 &p, const P2 &a, const P2 &b, const P2 &c, double orient) {
    return cross2(a, b, p) * orient >= 0 && cross2(b, c, p) * orient >= 0 &&
           cross2(c, a, p) * orient >= 0;
}

bool samePlace(const P2 &a, const P2 &b) { return a.u == b.u && a.v == b.v; }

}  // namespace

// ---- names ----------------------------------------------------------------------------------

int lookupCommand(const char *name) {
    if (!name) return kNoCommand;
    for (int code = kPaste; code < kCommandEnd; ++code)
        if (std::strcmp(name, kNames[code]) == 0) return code;
    return kNoCommand;
}

const char *commandName(int code) {
    return code > kNoCommand && code < kCommandEnd ? kNames[code] : nullptr;
}

// ---- geometry helpers -----------------------------------------------------------------------

Vec3 rotateAbout(const Vec3 &q, int axis, double cosine, double sine) {
    static const int kU[3] = {1, 2, 0}, kV[3] = {2, 0, 1};
    int u = kU[axis], v = kV[axis];
    Vec3 r = q;
    r[u] = q[u] * cosine + q[v] * sine;
    r[v] = -q[u] * sine + q[v] * cosine;
    return r;
}

Vec3 rotateAboutVector(const Vec3 &q, const Vec3 &k, double radians) {
    double c, s;
    qdlSinCos(radians, &s, &c);
    return turnAboutVector(q, k, c, s);
}

Vec3 turnAboutVector(const Vec3 &q, const Vec3 &k, double c, double s) { return turn(q, k, c, s); }

std::vector<std::array<uint32_t, 3>> triangulate(const std::vector<Vec3> &points) {
    std::vector<std::array<uint32_t, 3>> out;
    uint32_t n = static_cast<uint32_t>(points.size());
    if (n < 3) return out;
    auto fan = [&] {
        for (uint32_t i = 1; i + 1 < n; ++i) out.push_back({0, i, i + 1});
        return out;
    };
    if (n == 3) return fan();

    // Project onto the plane of the two coordinates the normal leans on least, in cyclic order
    // so that the projected winding has the sign of the normal's dropped component.
    Vec3 nv = newellVector(points);
    int drop = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(nv[k]) > std::fabs(nv[drop])) drop = k;
    if (!(nv[drop] != 0.0)) return fan();  // no area: any split keeps it
    double orient = nv[drop] > 0 ? 1.0 : -1.0;
    int a = (drop + 1) % 3, b = (drop + 2) % 3;
    std::vector<P2> p(n);
    for (uint32_t i = 0; i < n; ++i) p[i] = {points[i][a], points[i][b]};

    bool convex = true;
    for (uint32_t i = 0; i < n && convex; ++i)
        convex = cross2(p[(i + n - 1) % n], p[i], p[(i + 1) % n]) * orient >= 0;
    if (convex) return fan();

    std::vector<uint32_t> ring(n);
    for (uint32_t i = 0; i < n; ++i) ring[i] = i;
    // An ear: a convex corner whose triangle holds no other corner of the ring (corners at the
    // same place as one of its own, as where a bridge meets a hole, do not count).
    auto isEar = [&](size_t at) {
        size_t m = ring.size();
        uint32_t ia = ring[(at + m - 1) % m], ib = ring[at], ic = ring[(at + 1) % m];
        if (!(cross2(p[ia], p[ib], p[ic]) * orient > 0)) return false;
        for (uint32_t j : ring) {
            if (j == ia || j == ib || j == ic) continue;
            if (samePlace(p[j], p[ia]) || samePlace(p[j], p[ib]) || samePlace(p[j], p[ic])) continue;
            if (insideOrOn(p[j], p[ia], p[ib], p[ic], orient)) return false;
        }
        return true;
    };
    auto clip = [&](size_t at) {
        size_t m = ring.size();
        out.push_back({ring[(at + m - 1) % m], ring[at], ring[(at + 1) % m]});
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(at));
    };
    size_t at = 0, misses = 0;
    while (ring.size() > 3) {
        size_t m = ring.size();
        at %= m;
        if (isEar(at)) {
            clip(at);
            misses = 0;
            continue;
        }
        at = (at + 1) % m;
        if (++misses < m) continue;
        // No ear (collinear runs, a self-crossing outline): drop a flat corner if there is
        // one, otherwise the current one, so the split still ends with n - 2 triangles.
        size_t pick = at;
        for (size_t i = 0; i < m; ++i) {
            uint32_t ia = ring[(i + m - 1) % m], ib = ring[i], ic = ring[(i + 1) % m];
            if (cross2(p[ia], p[ib], p[ic]) == 0) {
                pick = i;
                break;
            }
        }
        clip(pick);
        misses = 0;
    }
    out.push_back({ring[0], ring[1], ring[2]});
    return out;
}

// ---- the commands ---------------------------------------------------------------------------

bool paste(Model &model) {
    int layer = model.firstEditedLayer();
    return layer < 0 || model.pasteClipboard(layer);
}

void selHide(Model &model, bool selected) {
    bool any = model.editedSelection();
    for (int li = 0; li < model.layerCount(); ++li) {
        if (!(model.editedMask() & (1u << li))) continue;
        if (!any)
            model.hideVisible(li, Model::Which::All);  // nothing selected: all are "selected"
        else
            model.hideVisible(li, selected ? Model::Which::Selected : Model::Which::Unselected);
    }
}

void selUnhide(Model &model) {
    for (int li = 0; li < model.layerCount(); ++li)
        if (model.editedMask() & (1u << li)) model.unhideAll(li);
}

void move(Model &model, const Vec3 &offset, int mode) {
    forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) {
        for (int k = 0; k < 3; ++k) p[k] += offset[k];
    });
}

void rotate(Model &model, double degrees, int axis, const Vec3 &centre, int mode) {
    double theta = radians(degrees);
    double c, s;
    qdlSinCos(theta, &s, &c);
    withAxis(axis, [&](auto turnPoint) {
        forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) { turnPoint(p, centre, c, s); });
    });
}

void scale(Model &model, const Vec3 &factor, const Vec3 &centre, int mode) {
    forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) {
        for (int k = 0; k < 3; ++k)
            p[k] = centre[k] + (p[k] - centre[k]) * factor[k];
    });
}

void fixedFlex(Model &model, int axis, double start, double end) {
    model.falloff.set = true;
    model.falloff.axis = axis;
    model.falloff.start = start;
    model.falloff.end = end;
}

void taper(Model &model, const Vec3 &factor, const Vec3 &centre, int mode) {
    const Falloff &f = model.falloff;
    forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) {
        double w = f.weight(positionOf(p));
        for (int k = 0; k < 3; ++k)
            if (k != f.axis)
                p[k] =
                    centre[k] + (p[k] - centre[k]) * (1.0 + (factor[k] - 1.0) * w);
    });
}

// Turns the operand points by angles of their own, `degrees` times each point's falloff weight,
// in blocks: the weights of a block's points first, then the sines and cosines of all the
// block's angles in one call (which works out several at once), then the turns.  Most points of
// a copy share a weight (0 or 1 outside the ramp), so an angle is taken once for each run of
// equal weights; the values are the same either way.
template <class Turn>
void turnByWeight(Model &model, int mode, double degrees, Turn turn) {
    const Falloff &f = model.falloff;
    constexpr size_t kBlock = 256;
    double *points[kBlock];
    uint16_t angleOf[kBlock];
    double angles[kBlock], sines[kBlock], cosines[kBlock];
    size_t count = 0, distinct = 0;
    double lastWeight = 0;
    auto flush = [&] {
        qdlSinCosBlock(angles, distinct, sines, cosines);
        for (size_t i = 0; i < count; ++i) turn(points[i], cosines[angleOf[i]], sines[angleOf[i]]);
        count = distinct = 0;
    };
    forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) {
        double w = f.weight(positionOf(p));
        if (distinct == 0 || !(w == lastWeight)) {
            angles[distinct++] = radians(degrees * w);
            lastWeight = w;
        }
        points[count] = p;
        angleOf[count++] = uint16_t(distinct - 1);
        if (count == kBlock) flush();
    });
    if (count) flush();
}

void twist(Model &model, double degrees, int axis, const Vec3 &centre, int mode) {
    withAxis(axis, [&](auto turnPoint) {
        turnByWeight(model, mode, degrees,
                     [&](double *p, double c, double s) { turnPoint(p, centre, c, s); });
    });
}

void bend(Model &model, double degrees, double direction, const Vec3 &centre, int mode) {
    const Falloff &f = model.falloff;
    // The bend axis: the axis after the falloff axis (X -> Y -> Z -> X), turned by the direction
    // about the falloff axis.
    Vec3 next{0, 0, 0};
    next[(f.axis + 1) % 3] = 1.0;
    double d = radians(direction);
    double cd, sd;
    qdlSinCos(d, &sd, &cd);
    Vec3 k = rotateAbout(next, f.axis, cd, sd);
    turnByWeight(model, mode, degrees, [&](double *p, double c, double s) {
        Vec3 q{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        Vec3 r = turn(q, k, c, s);
        setPositionOf(p, {centre[0] + r[0], centre[1] + r[1], centre[2] + r[2]});
    });
}

void jitter(Model &model, const Vec3 &radius, JitterType type, const Vec3 &centre, int mode) {
    HostRandomSource &rng = model.random;
    Vec3 r{std::fabs(radius[0]), std::fabs(radius[1]), std::fabs(radius[2])};
    double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    switch (type) {
    case JitterType::Uniform:
        forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) {
            for (int k = 0; k < 3; ++k) p[k] += rng.symmetric(r[k]);
        });
        break;
    case JitterType::Gaussian:
        forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) {
            for (int k = 0; k < 3; ++k) {
                double g = rng.normal() * (r[k] / 2.0);
                p[k] += std::clamp(g, -r[k], r[k]);
            }
        });
        break;
    case JitterType::Normal: {
        // Normals come from the unmoved shape, so no point's move depends on another's.
        std::vector<std::pair<double *, Vec3>> moves;
        forEachOperandPoint(model, mode, [&](int layer, double *p, uint32_t index) {
            moves.push_back({p, pointNormal(model, layer, index)});
        });
        for (auto &[p, n] : moves) {
            double d = rng.symmetric(length);
            for (int k = 0; k < 3; ++k) p[k] += n[k] * d;
        }
        break;
    }
    case JitterType::Radial:
        forEachOperandPoint(model, mode, [&](int, double *p, uint32_t) {
            Vec3 pos = positionOf(p);
            Vec3 dir = unitOrZero({pos[0] - centre[0], pos[1] - centre[1], pos[2] - centre[2]});
            double d = rng.symmetric(length);
            for (int k = 0; k < 3; ++k) p[k] += dir[k] * d;
        });
        break;
    }
}

namespace {

// Whether `triangulate` splits the quad with these corners into the fan from its first point
// (convex, or without area), decided by the same arithmetic on the points where they lie.
bool quadFans(const double *const q[4]) {
    Vec3 nv{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const double *a = q[i], *b = q[(i + 1) % 4];
        nv[0] += (a[1] - b[1]) * (a[2] + b[2]);
        nv[1] += (a[2] - b[2]) * (a[0] + b[0]);
        nv[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int drop = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(nv[k]) > std::fabs(nv[drop])) drop = k;
    if (!(nv[drop] != 0.0)) return true;
    double orient = nv[drop] > 0 ? 1.0 : -1.0;
    int a = (drop + 1) % 3, b = (drop + 2) % 3;
    P2 p[4];
    for (int i = 0; i < 4; ++i) p[i] = {q[i][a], q[i][b]};
    for (int i = 0; i < 4; ++i)
        if (!(cross2(p[(i + 3) % 4], p[i], p[(i + 1) % 4]) * orient >= 0)) return false;
    return true;
}

// The scratch space of one TRIPLE, reused from polygon to polygon.
struct TripleScratch {
    std::vector<Vec3> positions;
    std::vector<uint32_t> points;
};

// Splits one polygon of more than three points: the first triangle takes its place, the others
// follow at the layer's end with its surface and selection.
void splitPolygon(Model &model, int li, uint32_t index, TripleScratch &s) {
    Layer &l = model.layer(li);
    const Polygon pg = l.polygons[index];
    uint32_t n = pg.count;
    if (n <= 3) return;
    uint32_t surface = pg.surface;
    bool selected = l.polygonSelected(index);
    if (n == 4) {
        const double *const q[4] = {l.points.position(pg.point(0)), l.points.position(pg.point(1)),
                                    l.points.position(pg.point(2)), l.points.position(pg.point(3))};
        if (quadFans(q)) {
            uint32_t added = model.fanQuad(li, index);
            if (selected) model.setPolygonSelected(li, added, true);
            return;
        }
    }
    s.points.clear();
    for (uint32_t k = 0; k < n; ++k) s.points.push_back(pg.point(k));
    s.positions.clear();
    for (uint32_t k = 0; k < n; ++k) s.positions.push_back(l.position(s.points[k]));
    auto triangles = triangulate(s.positions);
    // Room for every triangle before the polygon changes: it is never left half split.
    model.reserveOutlines(triangles.size(), 3 * triangles.size());
    model.reserveElements(li, 0, triangles.size() - 1, 3 * (triangles.size() - 1));
    uint32_t tri[3];
    for (size_t t = 0; t < triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) tri[k] = s.points[triangles[t][k]];
        if (t == 0) {
            model.setPolygonPoints(li, index, tri, 3);
        } else {
            uint32_t added = model.addPolygon(li, tri, 3, surface);
            if (selected) model.setPolygonSelected(li, added, true);
        }
    }
}

}  // namespace

void triple(Model &model, int mode) {
    bool selection = selectionApplies(model, mode);
    TripleScratch scratch;
    for (int li = 0; li < model.layerCount(); ++li) {
        if (!(model.editedMask() & (1u << li))) continue;
        Layer &l = model.layer(li);
        // The operands as they are now: the triangles added on the way are not among them.
        std::vector<IndexRuns::Run> runs = l.visiblePolygons.runs;
        for (const IndexRuns::Run &r : runs)
            for (uint32_t i = r.begin; i < r.end; ++i)
                if (!selection || l.polygonSelected(i)) splitPolygon(model, li, i, scratch);
    }
}

bool save(Model &model, const std::string &path, std::string &error) {
    // Named as the model numbers its layers and points, before the layers are merged.
    if (!checkPositions(model, model.editedMask(), error)) return false;
    return qh::writeLwo2File(path, model.exportMerged(model.editedMask()), error);
}

bool setLayer(Model &model, uint32_t mask) {
    if (mask == 0 || (mask & ~model.allLayers())) return false;
    model.setEditedMask(mask);
    return true;
}

// ---- argument checking ----------------------------------------------------------------------

namespace {

struct Args {
    int count;
    const RequestValue *values;
    std::string *error;

    bool fail(const std::string &why) const {
        if (error) *error = why;
        return false;
    }
    // Checks the count and the type code of every argument ('T' text, 'F' float, 'V' vector,
    // 'L' layers).
    bool shape(const char *kinds) const {
        int n = static_cast<int>(std::strlen(kinds));
        if (count != n) return fail("takes " + std::to_string(n) + " arguments, got " +
                                    std::to_string(count));
        if (n > 0 && !values) return fail("no argument records");
        for (int i = 0; i < n; ++i) {
            int want = kinds[i] == 'T'   ? QDL_TYPE_TEXT
                       : kinds[i] == 'F' ? QDL_TYPE_FLOAT
                       : kinds[i] == 'V' ? QDL_TYPE_VECTOR
                                         : QDL_TYPE_LAYERS;
            if (values[i].type != want)
                return fail("argument " + std::to_string(i + 1) + " has type " +
                            std::to_string(values[i].type) + ", not " + std::to_string(want));
            if (want == QDL_TYPE_TEXT && !tvText(&values[i]))
                return fail("argument " + std::to_string(i + 1) + " is a text without a reference");
        }
        return true;
    }
    double number(int i) const { return values[i].vec[0]; }
    Vec3 vector(int i) const { return {values[i].vec[0], values[i].vec[1], values[i].vec[2]}; }
    // A text argument: zero-terminated, or cut at its length field when that is positive.
    std::string text(int i) const {
        const char *t = tvText(&values[i]);
        int32_t length = tvTextLength(&values[i]);
        return length > 0 ? std::string(t, strnlen(t, static_cast<size_t>(length))) : std::string(t);
    }
    bool axis(int i, int &out) const {
        std::string t = text(i);
        if (t == "X") out = kAxisX;
        else if (t == "Y") out = kAxisY;
        else if (t == "Z") out = kAxisZ;
        else return fail("unknown axis \"" + t + "\"");
        return true;
    }
};

}  // namespace

int executeCommand(Model &model, int code, int argCount, const RequestValue *args,
                   int selectionMode, std::string *error) {
    Args a{argCount, args, error};
    const int bad = QDL_CMD_BAD_ARGUMENTS;
    int axis = 0;
    switch (code) {
    case kPaste:
        if (!a.shape("")) return bad;
        if (!paste(model)) {
            a.fail("the layer cannot hold more points or polygons");
            return bad;
        }
        return QDL_CMD_OK;
    case kSelHide: {
        if (!a.shape("T")) return bad;
        std::string which = a.text(0);
        if (which != "SELECTED" && which != "UNSELECTED") {
            a.fail("SEL_HIDE takes SELECTED or UNSELECTED, not \"" + which + "\"");
            return bad;
        }
        selHide(model, which == "SELECTED");
        return QDL_CMD_OK;
    }
    case kSelUnhide:
        if (!a.shape("")) return bad;
        selUnhide(model);
        return QDL_CMD_OK;
    case kMove:
        if (!a.shape("V")) return bad;
        move(model, a.vector(0), selectionMode);
        return QDL_CMD_OK;
    case kRotate:
        if (!a.shape("FTV") || !a.axis(1, axis)) return bad;
        rotate(model, a.number(0), axis, a.vector(2), selectionMode);
        return QDL_CMD_OK;
    case kScale:
        if (!a.shape("VV")) return bad;
        scale(model, a.vector(0), a.vector(1), selectionMode);
        return QDL_CMD_OK;
    case kFixedFlex:
        if (!a.shape("TFF") || !a.axis(0, axis)) return bad;
        fixedFlex(model, axis, a.number(1), a.number(2));
        return QDL_CMD_OK;
    case kTaper:
        if (!a.shape("VV")) return bad;
        taper(model, a.vector(0), a.vector(1), selectionMode);
        return QDL_CMD_OK;
    case kTwist:
        if (!a.shape("FTV") || !a.axis(1, axis)) return bad;
        twist(model, a.number(0), axis, a.vector(2), selectionMode);
        return QDL_CMD_OK;
    case kBend:
        if (!a.shape("FFV")) return bad;
        bend(model, a.number(0), a.number(1), a.vector(2), selectionMode);
        return QDL_CMD_OK;
    case kJitter: {
        if (!a.shape("VTV")) return bad;
        std::string t = a.text(1);
        JitterType type;
        if (t == "UNIFORM") type = JitterType::Uniform;
        else if (t == "GAUSSIAN") type = JitterType::Gaussian;
        else if (t == "NORMAL") type = JitterType::Normal;
        else if (t == "RADIAL") type = JitterType::Radial;
        else {
            a.fail("unknown jitter type \"" + t + "\"");
            return bad;
        }
        jitter(model, a.vector(0), type, a.vector(2), selectionMode);
        return QDL_CMD_OK;
    }
    case kTriple:
        if (!a.shape("")) return bad;
        triple(model, selectionMode);
        return QDL_CMD_OK;
    case kSave: {
        if (!a.shape("T")) return bad;
        std::string why;
        if (!save(model, a.text(0), why)) {
            a.fail(why);
            return QDL_CMD_WRITE_FAILED;
        }
        return QDL_CMD_OK;
    }
    case kSetLayer:
        if (!a.shape("L")) return bad;
        if (!setLayer(model, static_cast<uint32_t>(args[0].integer))) {
            a.fail("setlayer takes a mask of layers 1 to " + std::to_string(model.layerCount()));
            return bad;
        }
        return QDL_CMD_OK;
    default:
        if (error) *error = "unknown command code " + std::to_string(code);
        return QDL_CMD_UNKNOWN;
    }
}

}  // namespace qm
