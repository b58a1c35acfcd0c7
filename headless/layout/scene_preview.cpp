// The Layout host's contact sheet of a scene.
#include "headless/layout/scene_preview.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>

#include "headless/objects/object_io.h"
#include "base/numeric.h"
#include "headless/preview/spline.h"


namespace qp {

namespace {

constexpr double kPi = QDL_PI;
// A frame after every key: where an object lands.
constexpr double kLanding = 1e300;

// Every layer of an object together, as one mesh.
void meshOf(const qh::ObjectData &object, Mesh &mesh) {
    std::vector<uint32_t> indices;
    for (const qh::ObjectLayer &layer : object.layers) {
        uint32_t base = uint32_t(mesh.points.size());
        mesh.points.insert(mesh.points.end(), layer.points.begin(), layer.points.end());
        for (const qh::ObjectPolygon &polygon : layer.polygons) {
            indices.clear();
            for (uint32_t p : polygon.points)
                indices.push_back(p < layer.points.size() ? base + p : uint32_t(-1));
            mesh.addPolygon(indices.data(), indices.size());
        }
    }
}

// The object's mesh: every layer of its file together.
bool loadMesh(const std::string &path, Mesh &mesh, std::string &error) {
    qh::ObjectData object;
    if (!qh::readObjectFile(path, object, error)) {
        error = "cannot read the object " + path + ": " + error;
        return false;
    }
    meshOf(object, mesh);
    return true;
}

std::string frameLabel(int frame) { return "frame " + std::to_string(frame); }

// A square ground of two triangles at height `y`, a little wider than the box from `lo` to `hi`.
Mesh groundSquare(const Vec3 &lo, const Vec3 &hi, double y) {
    Mesh ground;
    double cx = (lo[0] + hi[0]) / 2, cz = (lo[2] + hi[2]) / 2;
    double half = std::max(hi[0] - lo[0], hi[2] - lo[2]) * 0.55;
    if (!(half > 0)) half = 1;
    ground.points = {{cx - half, y, cz - half}, {cx + half, y, cz - half}, {cx + half, y, cz + half}, {cx - half, y, cz + half}};
    ground.triangles = {{0, 1, 2}, {0, 2, 3}};
    return ground;
}

// The keys in order of their frames; keys at the same frame keep the file's order.
void keysInOrder(const ql::SceneKey *keys, size_t count, std::vector<const ql::SceneKey *> &order) {
    order.clear();
    bool sorted = true;
    for (size_t i = 0; i < count; ++i) {
        sorted = sorted && (i == 0 || keys[i - 1].frame <= keys[i].frame);
        order.push_back(keys + i);
    }
    if (!sorted)
        std::stable_sort(order.begin(), order.end(),
                         [](const ql::SceneKey *a, const ql::SceneKey *b) { return a->frame < b->frame; });
}

void channelKeys(const std::vector<const ql::SceneKey *> &order, int channel, std::vector<ChannelKey> &out) {
    out.clear();
    for (const ql::SceneKey *k : order)
        out.push_back({double(k->frame), k->values[channel], k->tension, k->continuity, k->bias, k->linear});
}

// The turn and scale of `placement`, from the sines and cosines of heading, pitch and bank.
Transform turned(const double position[3], const double sine[3], const double cosine[3], const double scale[3]) {
    Transform heading, pitch, bank, size;
    double sh = sine[0], ch = cosine[0], sp = sine[1], cp = cosine[1], sb = sine[2], cb = cosine[2];
    heading.m[0][0] = ch, heading.m[0][2] = sh, heading.m[2][0] = -sh, heading.m[2][2] = ch;
    pitch.m[1][1] = cp, pitch.m[1][2] = -sp, pitch.m[2][1] = sp, pitch.m[2][2] = cp;
    bank.m[0][0] = cb, bank.m[0][1] = -sb, bank.m[1][0] = sb, bank.m[1][1] = cb;
    for (int k = 0; k < 3; ++k) size.m[k][k] = scale[k];
    Transform r = heading.after(pitch.after(bank.after(size)));
    r.t = {position[0], position[1], position[2]};
    return r;
}

Pose poseOf(const Transform &t) {
    Pose p;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) p.m[i * 3 + j] = float(t.m[i][j]);
        p.t[i] = t.t[i];
    }
    return p;
}

}  // namespace

Transform Pose::transform() const {
    Transform t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) t.m[i][j] = m[i * 3 + j];
        t.t[i] = this->t[i];
    }
    return t;
}

std::vector<int> sheetFrames(int first, int last) {
    std::vector<int> frames;
    for (int k = 0; k < 6; ++k) frames.push_back(int(std::lround(first + k * (double(last) - first) / 5.0)));
    return frames;
}

bool parseFrameList(const char *text, std::vector<int> &frames) {
    std::vector<int> out;
    const char *p = text;
    if (!p) return false;
    for (;;) {
        if (!((*p >= '0' && *p <= '9') || (*p == '-' && p[1] >= '0' && p[1] <= '9'))) return false;
        char *end = nullptr;
        errno = 0;
        long long v = std::strtoll(p, &end, 10);
        if (errno || v < INT_MIN || v > INT_MAX) return false;
        out.push_back(int(v));
        if (out.size() > kMostSheetFrames) return false;
        if (*end == '\0') break;
        if (*end != ',') return false;
        p = end + 1;
    }
    frames = std::move(out);
    return true;
}

namespace {
// The gap between the sheet's tiles and around them.
int sheetGap(int width) { return std::max(2, width / 320); }
}  // namespace

void sheetGrid(size_t count, int width, int height, int &columns, int &rows) {
    columns = rows = 1;
    if (count <= 1) return;
    int gap = sheetGap(width);
    double aspect = double(width) / height, best = -1;
    for (size_t c = 1; c <= count; ++c) {
        size_t r = (count + c - 1) / c;
        double w = double(width - gap * int(c + 1)) / double(c), h = double(height - gap * int(r + 1)) / double(r);
        double size = std::min(w / aspect, h);
        if (size >= best) {
            best = size;
            columns = int(c);
            rows = int(r);
        }
    }
}

double channelValue(const std::vector<ql::SceneKey> &keys, int channel, double frame) {
    std::vector<const ql::SceneKey *> order;
    keysInOrder(keys.data(), keys.size(), order);
    std::vector<ChannelKey> ck;
    channelKeys(order, channel, ck);
    return evaluateChannel(ck.data(), ck.size(), frame);
}

// Parents come before their children (the reader requires it); a parent named otherwise is
// taken as none.
std::vector<Transform> sceneTransforms(const ql::SceneInfo &scene, double frame) {
    std::vector<Transform> world(scene.objects.size());
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const ql::SceneObject &object = scene.objects[i];
        Transform own = objectTransform(object, frame);
        int parent = object.parent;
        world[i] = parent >= 1 && size_t(parent) <= i ? world[parent - 1].after(own) : own;
    }
    return world;
}

Transform placement(const double position[3], const double hpb[3], const double scale[3]) {
    // The project's own sine and cosine, so the picture is the same on every system.
    double sine[3], cosine[3];
    for (int k = 0; k < 3; ++k) qdlSinCos(hpb[k] * kPi / 180, sine + k, cosine + k);
    return turned(position, sine, cosine, scale);
}

Transform objectTransform(const ql::SceneObject &object, double frame) {
    if (object.motion.empty()) return Transform{};
    std::vector<const ql::SceneKey *> order;
    keysInOrder(object.motion.data(), object.motion.size(), order);
    std::vector<ChannelKey> ck;
    double v[9];
    for (int c = 0; c < 9; ++c) {
        channelKeys(order, c, ck);
        v[c] = evaluateChannel(ck.data(), ck.size(), frame);
    }
    return placement(v, v + 3, v + 6);
}

// ---- the poses ------------------------------------------------------------------------------

void ScenePoses::begin(const ql::SceneInfo &scene) {
    frames_ = requested_.empty() ? sheetFrames(scene.firstFrame, scene.lastFrame) : requested_;
    poses_.assign(slots(), {});
}

void ScenePoses::object(const ql::SceneInfo &scene, const ql::SceneKey *keys, size_t count) {
    add(scene.objects.back(), scene.objects.size() - 1, keys, count);
}

void ScenePoses::fromScene(const ql::SceneInfo &scene) {
    begin(scene);
    for (std::vector<Pose> &slot : poses_) slot.reserve(scene.objects.size());
    for (size_t i = 0; i < scene.objects.size(); ++i)
        add(scene.objects[i], i, scene.objects[i].motion.data(), scene.objects[i].motion.size());
}

void ScenePoses::add(const ql::SceneObject &object, size_t index, const ql::SceneKey *keys, size_t count) {
    size_t n = slots();
    // Its own transform at every slot: the nine channels evaluated there, the angles' sines and
    // cosines taken in one block.
    std::vector<Transform> &own = own_;
    own.assign(n, Transform{});
    if (count > 0) {
        keysInOrder(keys, count, order_);
        for (int c = 0; c < 9; ++c) channelKeys(order_, c, channel_[c]);
        angles_.resize(3 * n);
        sines_.resize(3 * n);
        cosines_.resize(3 * n);
        std::vector<double> &values = values_;
        values.resize(9 * n);
        for (size_t s = 0; s < n; ++s) {
            double frame = s < frames_.size() ? double(frames_[s]) : kLanding;
            for (int c = 0; c < 9; ++c)
                values[s * 9 + c] = evaluateChannel(channel_[c].data(), channel_[c].size(), frame);
            for (int k = 0; k < 3; ++k) angles_[s * 3 + k] = values[s * 9 + 3 + k] * kPi / 180;
        }
        qdlSinCosBlock(angles_.data(), angles_.size(), sines_.data(), cosines_.data());
        for (size_t s = 0; s < n; ++s)
            own[s] = turned(&values[s * 9], &sines_[s * 3], &cosines_[s * 3], &values[s * 9 + 6]);
    }
    int parent = object.parent;
    bool inParent = parent >= 1 && size_t(parent) <= index;
    for (size_t s = 0; s < n; ++s)
        poses_[s].push_back(poseOf(inParent ? poses_[s][size_t(parent) - 1].transform().after(own[s]) : own[s]));
}

// ---- the sheet ------------------------------------------------------------------------------

namespace {

// How many objects ahead the drawing asks for the poses it will read.
constexpr size_t kAhead = 16;

// Whether two poses are the same to the bit.
bool samePose(const Pose &a, const Pose &b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0 && std::memcmp(a.t, b.t, sizeof a.t) == 0;
}

struct SheetMesh {
    Mesh mesh;
    MeshBounds bounds;
    int side = 0;  // closedSide
};

// The shown objects (those with a mesh) among the first `count`, in the scene's order.
std::vector<uint32_t> sceneOrder(const std::vector<const SheetMesh *> &meshOf, size_t count) {
    std::vector<uint32_t> order;
    for (size_t i = 0; i < count; ++i)
        if (meshOf[i]) order.push_back(uint32_t(i));
    return order;
}

// The same nearest first at the poses of slot `slot`: by the depth of each one's centre from
// the camera, in 4 096 buckets between the nearest and the farthest (the scene's order within
// one).  A depth that is not a number goes last.
std::vector<uint32_t> nearestFirst(const Camera &camera, const ScenePoses &poses, size_t slot,
                                   const std::vector<const SheetMesh *> &meshOf, size_t count) {
    constexpr size_t kBuckets = 4096;
    std::vector<uint32_t> shown = sceneOrder(meshOf, count);
    std::vector<double> depth(shown.size());
    double nearest = INFINITY, farthest = -INFINITY;
    for (size_t k = 0; k < shown.size(); ++k) {
        uint32_t i = shown[k];
        depth[k] = camera.toCamera(poses.at(i, slot).transform().apply(meshOf[i]->bounds.centre))[2];
        if (std::isfinite(depth[k])) {
            nearest = std::min(nearest, depth[k]);
            farthest = std::max(farthest, depth[k]);
        }
    }
    double span = farthest - nearest;
    auto bucket = [&](double d) -> size_t {
        if (!std::isfinite(d)) return kBuckets;
        if (!(span > 0) || !std::isfinite(span)) return 0;
        return std::min(kBuckets - 1, size_t((d - nearest) / span * double(kBuckets - 1)));
    };
    std::vector<size_t> starts(kBuckets + 2, 0);
    for (double d : depth) ++starts[bucket(d) + 1];
    for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    std::vector<uint32_t> order(shown.size());
    for (size_t k = 0; k < shown.size(); ++k) order[starts[bucket(depth[k])]++] = shown[k];
    return order;
}

}  // namespace

bool renderSceneSheet(const ql::SceneInfo &scene, const ScenePoses &poses, int width, int height, Canvas &out,
                      std::string &error, const qh::ObjectData *groundObject) {
    // The meshes of the shown objects, each file read once; each shown object's mesh.
    std::map<std::string, std::unique_ptr<SheetMesh>, std::less<>> meshes;
    std::vector<const SheetMesh *> meshOfObject(scene.objects.size(), nullptr);
    const char *lastName = nullptr;
    const SheetMesh *lastMesh = nullptr;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const ql::SceneObject &object = scene.objects[i];
        if (object.hidden || object.isNull) continue;
        // Names are kept once per scene, so the same name is the same text.
        if (object.name.data() != lastName) {
            auto found = meshes.find(object.name);
            if (found == meshes.end()) {
                auto mesh = std::make_unique<SheetMesh>();
                std::string name(object.name);
                if (!loadMesh(name, mesh->mesh, error)) return false;
                mesh->bounds = boundsOf(mesh->mesh);
                mesh->side = closedSide(mesh->mesh);
                found = meshes.emplace(name, std::move(mesh)).first;
            }
            lastName = object.name.data();
            lastMesh = found->second.get();
        }
        meshOfObject[i] = lastMesh;
    }

    const std::vector<int> &frames = poses.frames();
    size_t landing = frames.size();
    int columns = 1, rows = 1;
    sheetGrid(frames.size(), width, height, columns, rows);
    int gap = sheetGap(width);
    int tileW = std::max(1, (width - gap * (columns + 1)) / columns);
    int tileH = std::max(1, (height - gap * (rows + 1)) / rows);

    // One camera for every tile, framing the objects where they land.
    Framing framing(viewDirection(kViewAzimuth, kViewElevation), kViewFov, double(tileW) / tileH, 0.9);
    // The corners of each shown object's box where it lands, gathered in parts of a fixed size
    // (side by side where the system has the cores) around one reference point, the first
    // object's landing place, so the camera is the same however the parts are drawn up.
    size_t objects = std::min(scene.objects.size(), poses.objects());
    // Corner c of a box, as transformed.
    auto corner = [](const Transform &t, const MeshBounds &b, int c) {
        return t.apply({c & 1 ? b.hi[0] : b.lo[0], c & 2 ? b.hi[1] : b.lo[1], c & 4 ? b.hi[2] : b.lo[2]});
    };
    for (size_t i = 0; i < objects; ++i)
        if (meshOfObject[i] && !meshOfObject[i]->bounds.empty) {
            framing.setReference(corner(poses.at(i, landing).transform(), meshOfObject[i]->bounds, 0));
            break;
        }
    constexpr size_t kPart = 65536;
    size_t parts = (objects + kPart - 1) / kPart;
    do {
        std::vector<Framing> gathered(parts, framing.part());
        inParallel(parts, [&](size_t k) {
            for (size_t i = k * kPart; i < std::min(objects, (k + 1) * kPart); ++i) {
                const SheetMesh *m = meshOfObject[i];
                if (!m || m->bounds.empty) continue;
                Transform landed = poses.at(i, landing).transform();
                for (int c = 0; c < 8; ++c) gathered[k].add(corner(landed, m->bounds, c));
            }
        });
        for (const Framing &part : gathered) framing.merge(part);
    } while (framing.nextPass());
    bool any = !framing.empty();
    Vec3 lo = framing.lowest(), hi = framing.highest();

    // The terrain, when one is given; otherwise a square under where the objects land, with each
    // object's shadow on it, so that height and motion read.
    SheetMesh ground;
    bool shadows = false;
    double shadowY = 0;
    if (groundObject) {
        meshOf(*groundObject, ground.mesh);
        if (framing.empty()) do {
                for (const Vec3 &p : ground.mesh.points) framing.add(p);
            } while (framing.nextPass());
    } else if (any) {
        ground.mesh = groundSquare(lo, hi, lo[1]);
        shadows = true;
        shadowY = lo[1] + 1e-3 * (ground.mesh.points[1][0] - ground.mesh.points[0][0]);
    }
    ground.bounds = boundsOf(ground.mesh);
    Camera camera = framing.camera();
    Lighting light = lightFor(camera);
    int factor = supersampling(tileW, tileH);
    int scale = std::max(1, std::min(tileW, tileH) / 160);

    double focal = camera.focal(tileH * factor);
    // Each tile on its own canvas, in bands of rows, each band drawn by one thread where the
    // system has the cores: the objects that reach into its rows.  They are drawn nearest first,
    // so that most of what lies behind is found hidden (`Canvas::hides`) and left out, each under
    // its place in the scene as its draw key: the ground first, then every shadow, then every
    // object, in the scene's order.  So every pixel comes out as one thread drawing in that order
    // would draw it.  Then each tile is brought down to size.
    std::vector<Canvas> tiles(frames.size(), Canvas(0, 0)), drawn(frames.size(), Canvas(0, 0));
    for (Canvas &tile : tiles) {
        tile = Canvas(tileW * factor, tileH * factor);
        tile.fillGradient(kSkyTop, kSkyBottom);
    }
    bool keyed = objects < (size_t(UINT32_MAX) - 1) / 2;
    std::vector<std::vector<uint32_t>> order(frames.size());
    inParallel(frames.size(), [&](size_t t) {
        order[t] = keyed ? nearestFirst(camera, poses, t, meshOfObject, objects) : sceneOrder(meshOfObject, objects);
    });
    size_t bands = std::max<size_t>(1, pictureThreads() / std::max<size_t>(1, frames.size()));
    int bandRows = bandHeight(tileH * factor, bands);
    auto drawBand = [&](size_t item) {
        size_t t = item / bands, band = item % bands;
        Canvas &tile = tiles[t];
        int from = int(band) * bandRows, to = std::min(tile.height(), from + bandRows);
        if (from >= to) return;
        setDrawnRows(from, to);
        setDrawKey(0);
        std::vector<Vec3> world;
        if (!ground.mesh.points.empty())
            drawMesh(tile, camera, focal, ground.mesh, ground.bounds, Transform{}, groundObject ? kTemplateTint : kGroundColor,
                     groundObject != nullptr, light, world, factor);
        // The objects, then their shadows, which mostly lie under the objects and are found hidden.
        for (int pass = 1; pass >= (shadows ? 0 : 1); --pass) {
            // An object drawn again with the same mesh at the same pose (copies that start
            // together) would find every pixel already as near under a smaller key, and is passed
            // over.
            const SheetMesh *lastMesh = nullptr;
            const Pose *lastPose = nullptr;
            const std::vector<uint32_t> &objectsHere = order[t];
            for (size_t n = 0; n < objectsHere.size(); ++n) {
                // Nearest first is no order in memory: the poses a few objects ahead are asked
                // for while this one is drawn.
                if (n + kAhead < objectsHere.size()) {
                    __builtin_prefetch(&poses.at(objectsHere[n + kAhead], t));
                    __builtin_prefetch(&meshOfObject[objectsHere[n + kAhead]]);
                }
                uint32_t i = objectsHere[n];
                const SheetMesh *m = meshOfObject[i];
                const Pose &pose = poses.at(i, t);
                if (m == lastMesh && samePose(pose, *lastPose)) continue;
                lastMesh = m;
                lastPose = &pose;
                if (keyed) setDrawKey(uint32_t(1 + i + (pass == 1 ? objects : 0)));
                Transform placed = pose.transform();
                if (pass == 0) {
                    // A round shadow of the object's size straight under it.
                    Vec3 over = placed.apply(m->bounds.centre);
                    Placed shadow = placedOf(camera, focal, {over[0], shadowY, over[2]},
                                             m->bounds.radius * stretchOf(placed));
                    if (shadow.inFront && !outsideView(tile, focal, shadow) &&
                        reachesRows(tile, focal, shadow, from, to, factor))
                        drawGroundSpot(tile, camera, focal, shadow, kShadowColor, factor);
                } else {
                    if (bands > 1) {
                        Placed here = placedOf(camera, focal, placed.apply(m->bounds.centre),
                                               m->bounds.radius * stretchOf(placed));
                        if (!reachesRows(tile, focal, here, from, to, factor)) continue;
                    }
                    drawMesh(tile, camera, focal, m->mesh, m->bounds, placed, kObjectColor, true, light, world, factor,
                             m->side);
                }
            }
        }
        setDrawnRows(0, INT_MAX);
        setDrawKey(0);
    };
    inParallel(frames.size() * bands, drawBand);
    inParallel(frames.size(), [&](size_t t) { drawn[t] = factor == 1 ? std::move(tiles[t]) : tiles[t].downsample(factor); });

    out = Canvas(width, height, kLabelBack);
    for (size_t t = 0; t < frames.size(); ++t) {
        int x = gap + int(t % size_t(columns)) * (tileW + gap);
        int y = gap + int(t / size_t(columns)) * (tileH + gap);
        out.blit(drawn[t], x, y);
        std::string label = frameLabel(frames[t]);
        int pad = 2 * scale;
        out.fillRect(x, y, x + textWidth(label, scale) + 2 * pad, y + textHeight(scale) + pad, kLabelBack);
        drawText(out, x + pad, y + pad, label, scale, kLabelColor);
    }
    return true;
}

bool renderSceneSheet(const ql::SceneInfo &scene, int width, int height, Canvas &out, std::string &error,
                      const qh::ObjectData *ground, const std::vector<int> &frames) {
    ScenePoses poses(frames);
    poses.fromScene(scene);
    return renderSceneSheet(scene, poses, width, height, out, error, ground);
}

void ScenePreview::keep(ql::SceneInfo &&scene, ScenePoses &&read) {
    last = std::move(scene);
    poses = std::move(read);
    loaded = true;
}

void ScenePreview::keep(ql::SceneInfo &&scene) {
    ScenePoses read(frames);
    if (options.requested()) read.fromScene(scene);
    keep(std::move(scene), std::move(read));
}

bool ScenePreview::finish(const char *program) const {
    if (!options.requested()) return true;
    std::string error = "no scene was loaded";
    if (loaded) {
        Canvas sheet(0, 0);
        if (renderSceneSheet(last, poses, options.width, options.height, sheet, error, ground) &&
            writePng(options.file, sheet, error))
            return true;
    }
    reportPreviewFailure(program, error);
    return false;
}

}  // namespace qp
