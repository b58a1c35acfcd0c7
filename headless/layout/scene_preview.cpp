// The Layout host's contact sheet of a scene.
#include "headless/layout/scene_preview.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "headless/objects/object_io.h"
#include "base/numeric.h"
#include "headless/preview/spline.h"

namespace qp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kColumns = 3, kRows = 2;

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

// A ground under everything the sheet shows, a little wider than the objects' spread, at the
// height of their lowest point: a square of two triangles.
Mesh groundUnder(const std::vector<Vec3> &bounds, double &groundY) {
    Mesh ground;
    if (bounds.empty()) return ground;
    Vec3 lo = bounds[0], hi = bounds[0];
    for (const Vec3 &p : bounds)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    double cx = (lo[0] + hi[0]) / 2, cz = (lo[2] + hi[2]) / 2;
    double half = std::max(hi[0] - lo[0], hi[2] - lo[2]) * 0.55;
    if (!(half > 0)) half = 1;
    groundY = lo[1];
    ground.points = {{cx - half, groundY, cz - half}, {cx + half, groundY, cz - half},
                     {cx + half, groundY, cz + half}, {cx - half, groundY, cz + half}};
    ground.triangles = {{0, 1, 2}, {0, 2, 3}};
    return ground;
}

// The item pressed flat onto the ground, just above it: its shadow under a light overhead.
DrawItem shadowOf(const DrawItem &item, double y) {
    DrawItem shadow = item;
    for (int k = 0; k < 3; ++k) shadow.transform.m[1][k] = 0;
    shadow.transform.t[1] = y;
    shadow.color = kShadowColor;
    shadow.lit = false;
    return shadow;
}

}  // namespace

std::vector<int> sheetFrames(int first, int last) {
    std::vector<int> frames;
    for (int k = 0; k < kColumns * kRows; ++k)
        frames.push_back(int(std::lround(first + k * (double(last) - first) / 5.0)));
    return frames;
}

namespace {

// The keys in order of their frames; keys at the same frame keep the file's order.
std::vector<const ql::SceneKey *> keysInOrder(const std::vector<ql::SceneKey> &keys) {
    std::vector<const ql::SceneKey *> order;
    order.reserve(keys.size());
    for (const ql::SceneKey &k : keys) order.push_back(&k);
    std::stable_sort(order.begin(), order.end(),
                     [](const ql::SceneKey *a, const ql::SceneKey *b) { return a->frame < b->frame; });
    return order;
}

double orderedChannelValue(const std::vector<const ql::SceneKey *> &order, int channel,
                           double frame, std::vector<ChannelKey> &channelKeys) {
    channelKeys.clear();
    for (const ql::SceneKey *k : order)
        channelKeys.push_back({double(k->frame), k->values[channel], k->tension, k->continuity,
                               k->bias, k->linear});
    return evaluateChannel(channelKeys.data(), channelKeys.size(), frame);
}

}  // namespace

double channelValue(const std::vector<ql::SceneKey> &keys, int channel, double frame) {
    std::vector<ChannelKey> channelKeys;
    return orderedChannelValue(keysInOrder(keys), channel, frame, channelKeys);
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
    double h = hpb[0] * kPi / 180, p = hpb[1] * kPi / 180, b = hpb[2] * kPi / 180;
    // The project's own sine and cosine, so the picture is the same on every system.
    double ch, sh, cp, sp, cb, sb;
    qdlSinCos(h, &sh, &ch);
    qdlSinCos(p, &sp, &cp);
    qdlSinCos(b, &sb, &cb);
    Transform heading, pitch, bank, size;
    heading.m[0][0] = ch, heading.m[0][2] = sh, heading.m[2][0] = -sh, heading.m[2][2] = ch;
    pitch.m[1][1] = cp, pitch.m[1][2] = -sp, pitch.m[2][1] = sp, pitch.m[2][2] = cp;
    bank.m[0][0] = cb, bank.m[0][1] = -sb, bank.m[1][0] = sb, bank.m[1][1] = cb;
    for (int k = 0; k < 3; ++k) size.m[k][k] = scale[k];
    Transform r = heading.after(pitch.after(bank.after(size)));
    r.t = {position[0], position[1], position[2]};
    return r;
}

Transform objectTransform(const ql::SceneObject &object, double frame) {
    if (object.motion.empty()) return Transform{};
    // The keys are put in order once for all nine channels.
    std::vector<const ql::SceneKey *> order = keysInOrder(object.motion);
    std::vector<ChannelKey> channelKeys;
    channelKeys.reserve(order.size());
    double v[9];
    for (int c = 0; c < 9; ++c) v[c] = orderedChannelValue(order, c, frame, channelKeys);
    return placement(v, v + 3, v + 6);
}

bool renderSceneSheet(const ql::SceneInfo &scene, int width, int height, Canvas &out,
                      std::string &error, const qh::ObjectData *groundObject) {
    // The meshes of the shown objects, each file read once.
    std::map<std::string, std::unique_ptr<Mesh>, std::less<>> meshes;
    for (const ql::SceneObject &object : scene.objects) {
        if (object.hidden || object.isNull || meshes.find(object.name) != meshes.end()) continue;
        auto mesh = std::make_unique<Mesh>();
        std::string name(object.name);
        if (!loadMesh(name, *mesh, error)) return false;
        meshes[name] = std::move(mesh);
    }

    // Each tile's objects, placed at its frame.
    std::vector<int> frames = sheetFrames(scene.firstFrame, scene.lastFrame);
    std::vector<std::vector<DrawItem>> tiles;
    std::vector<Vec3> bounds;
    for (int frame : frames) {
        std::vector<Transform> world = sceneTransforms(scene, frame);
        std::vector<DrawItem> items;
        for (size_t i = 0; i < scene.objects.size(); ++i) {
            const ql::SceneObject &object = scene.objects[i];
            if (object.hidden || object.isNull) continue;
            items.push_back({meshes.find(object.name)->second.get(), world[i], kObjectColor});
        }
        std::vector<Vec3> corners = boundingCorners(items);
        bounds.insert(bounds.end(), corners.begin(), corners.end());
        tiles.push_back(std::move(items));
    }

    // A ground under the objects and their shadows on it, so that height and motion read; or
    // the terrain itself, when one is given.
    Mesh ground;
    if (groundObject) {
        meshOf(*groundObject, ground);
        for (std::vector<DrawItem> &items : tiles) items.insert(items.begin(), {&ground, Transform{}, kTemplateTint});
        bounds.insert(bounds.end(), ground.points.begin(), ground.points.end());
    } else {
        double groundY = 0;
        ground = groundUnder(bounds, groundY);
        std::vector<Vec3> groundCorners(ground.points);
        double lift = 0;
        if (!ground.points.empty()) lift = 1e-3 * (ground.points[1][0] - ground.points[0][0]);
        for (std::vector<DrawItem> &items : tiles) {
            std::vector<DrawItem> all;
            all.reserve(items.size() * 2 + 1);
            all.push_back({&ground, Transform{}, kGroundColor, false});
            for (const DrawItem &item : items) all.push_back(shadowOf(item, groundY + lift));
            all.insert(all.end(), items.begin(), items.end());
            items = std::move(all);
        }
        bounds.insert(bounds.end(), groundCorners.begin(), groundCorners.end());
    }

    // One camera for all tiles, framing every object at every frame shown, so the motion reads
    // from tile to tile.
    int gap = std::max(2, width / 320);
    int tileW = std::max(1, (width - gap * (kColumns + 1)) / kColumns);
    int tileH = std::max(1, (height - gap * (kRows + 1)) / kRows);
    Camera camera = frameCamera(bounds, viewDirection(kViewAzimuth, kViewElevation), kViewFov,
                                double(tileW) / tileH, 0.9);
    Lighting light = lightFor(camera);
    int factor = supersampling(tileW, tileH);
    int scale = std::max(1, std::min(tileW, tileH) / 160);

    out = Canvas(width, height, kLabelBack);
    for (size_t t = 0; t < tiles.size(); ++t) {
        Canvas tile(tileW * factor, tileH * factor);
        tile.fillGradient(kSkyTop, kSkyBottom);
        drawItems(tile, camera, tiles[t], light);
        int x = gap + int(t % kColumns) * (tileW + gap);
        int y = gap + int(t / kColumns) * (tileH + gap);
        if (factor == 1)
            out.blit(tile, x, y);
        else
            out.blit(tile.downsample(factor), x, y);
        std::string label = frameLabel(frames[t]);
        int pad = 2 * scale;
        out.fillRect(x, y, x + textWidth(label, scale) + 2 * pad, y + textHeight(scale) + pad,
                     kLabelBack);
        drawText(out, x + pad, y + pad, label, scale, kLabelColor);
    }
    return true;
}

bool writeScenePreview(const ql::SceneInfo &scene, const std::string &path, int width,
                       int height, std::string &error, const qh::ObjectData *ground) {
    Canvas sheet(0, 0);
    if (!renderSceneSheet(scene, width, height, sheet, error, ground)) return false;
    return writePng(path, sheet, error);
}

void ScenePreview::keep(ql::SceneInfo &&scene) {
    last = std::move(scene);
    loaded = true;
}

bool ScenePreview::finish(const char *program) const {
    if (!options.requested()) return true;
    std::string error = "no scene was loaded";
    if (loaded && writeScenePreview(last, options.file, options.width, options.height, error, ground))
        return true;
    reportPreviewFailure(program, error);
    return false;
}

}  // namespace qp
