// The LWO2 writer: FORM/LWO2 holding TAGS, then per layer LAYR, PNTS, BBOX, a VMAP (WGHT) per
// weight map, POLS (FACE) and PTAG (SURF), then one SURF chunk per surface.  Every chunk's size is worked out first, so the
// limits are checked before anything is written and the bytes stream out in order.  Positions are stored as 32-bit floats, so a file
// read back gives each position rounded to single precision, and writing that again gives the
// same bytes.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "iff.h"
#include "lwo_writer.h"
#include "object_io.h"
#include "base/files.h"

namespace qh {

namespace {

const char *const kDefaultSurface = "Default";
constexpr size_t kFlushBytes = size_t(1) << 20;

std::string surfaceOf(const std::string &name) { return name.empty() ? kDefaultSurface : name; }

uint64_t paddedLength(const std::string &s) { return (s.size() + 2) & ~uint64_t(1); }
uint64_t vxLength(uint32_t index) { return index < 0xFF00u ? 2 : 4; }

// The TAGS index of every surface of every layer, surfaces in order of first use over all
// layers; untagged polygons use "Default".
struct SurfaceTable {
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> tagOf;  // per layer, per source surface

    bool build(const std::vector<const Lwo2LayerSource *> &layers, std::string &error) {
        std::map<std::string, uint32_t> index;
        for (const Lwo2LayerSource *layer : layers) {
            std::vector<int32_t> &tags = tagOf.emplace_back(layer->surfaceCount(), -1);
            for (size_t i = 0, n = layer->polygonCount(); i < n; ++i) {
                uint32_t s = layer->surface(i);
                if (tags[s] >= 0) continue;
                std::string name = surfaceOf(layer->surfaceName(s));
                auto [at, added] = index.emplace(name, uint32_t(names.size()));
                if (added) names.push_back(name);
                tags[s] = int32_t(at->second);
            }
        }
        if (names.size() > 0xFFFF) {
            error = "more than 65535 surfaces cannot be stored";
            return false;
        }
        return true;
    }
};

// The sizes of one layer's chunks' data.
struct LayerSizes {
    uint64_t layr = 0, pnts = 0, pols = 0, ptag = 0;
    std::vector<uint64_t> vmaps;  // one per weight map
    uint64_t total() const {
        uint64_t t = 8 + layr + 8 + pnts + 8 + 24 + 8 + pols + 8 + ptag;
        for (uint64_t v : vmaps) t += 8 + v;
        return t;
    }
};

// A weight map's VMAP data: type, dimension and name, then per entry its point and weight, an
// even number of bytes whatever the entries.  False with a reason when an entry names a point the layer does not have, or the chunk would
// pass its 32-bit size.
bool sizeWeightMap(const Lwo2LayerSource &layer, size_t map, uint64_t &size, std::string &error) {
    size = 4 + 2 + paddedLength(layer.weightMapName(map));
    size_t points = layer.pointCount();
    uint32_t bad = 0;
    bool ok = true;
    layer.weightMapEntries(map, [&](uint32_t point, float) {
        if (point >= points && ok) {
            ok = false;
            bad = point;
        }
        size += vxLength(point) + 4;
    });
    if (!ok) {
        error = "the weight map \"" + layer.weightMapName(map) + "\" refers to point " +
                std::to_string(bad) + " of " + std::to_string(points);
        return false;
    }
    if (size > 0xFFFFFFFFull) {
        error = "the weight map \"" + layer.weightMapName(map) + "\" is too large for a chunk";
        return false;
    }
    return true;
}

bool checkAndSize(const Lwo2LayerSource &layer, const Lwo2Limits &limits, bool checkPoints,
                  LayerSizes &sizes, std::string &error) {
    if (layer.number() < 0 || layer.number() > 0xFFFF) {
        error = "layer number " + std::to_string(layer.number()) + " cannot be stored";
        return false;
    }
    size_t points = layer.pointCount(), polygons = layer.polygonCount();
    if (points > limits.layerPoints || polygons > limits.layerPolygons) {
        if (limits.layerPoints == limits.layerPolygons)
            error = "a layer of more than " + std::to_string(limits.layerPoints) +
                    " points or polygons cannot be stored";
        else
            error = "a layer of more than " + std::to_string(limits.layerPoints) + " points or " +
                    std::to_string(limits.layerPolygons) + " polygons cannot be stored";
        return false;
    }
    // A file that holds a point its reader refuses is worse than none: checked before anything
    // is written, so the old file stays.
    for (size_t i = 0; checkPoints && !layer.positionsChecked() && i < points; ++i) {
        double p[3];
        layer.point(i, p);
        if (storablePosition(p)) continue;
        if (const char *why = unstorablePosition(p)) {
            error = "point " + std::to_string(i + 1) + " of layer " + std::to_string(layer.number() + 1) +
                    " " + why;
            return false;
        }
    }
    sizes.layr = 2 + 2 + 12 + paddedLength(layer.name());
    sizes.pnts = 12 * uint64_t(points);
    sizes.pols = 4;
    sizes.ptag = 4;
    for (size_t i = 0; i < polygons; ++i) {
        size_t count = 0;
        const uint32_t *corners = layer.polygon(i, count);
        if (count > limits.polygonPoints) {
            error = "a polygon of " + std::to_string(count) + " points cannot be stored (at most " +
                    std::to_string(limits.polygonPoints) + ")";
            return false;
        }
        sizes.pols += 2;
        for (size_t k = 0; k < count; ++k) {
            if (corners[k] >= points) {
                error = "a polygon refers to point " + std::to_string(corners[k]) + " of " +
                        std::to_string(points);
                return false;
            }
            sizes.pols += vxLength(corners[k]);
        }
        sizes.ptag += vxLength(uint32_t(i)) + 2;
    }
    for (size_t m = 0; m < layer.weightMapCount(); ++m)
        if (!sizeWeightMap(layer, m, sizes.vmaps.emplace_back(), error)) return false;
    return true;
}

uint64_t surfaceChunkSize(const std::string &name) {
    // name, empty source name, COLR (3 floats and a VX) and DIFF (a float and a VX)
    return paddedLength(name) + 2 + (6 + 14) + (6 + 6);
}

// A byte buffer that goes to a file whenever it holds a megabyte.
struct Sink : iff::Buffer {
    std::FILE *file = nullptr;
    bool ok = true;
    int code = 0;  // errno of the write that failed

    void flush() {
        if (ok && !bytes.empty() && !fileWrite(file, bytes.data(), bytes.size())) {
            ok = false;
            code = errno;
        }
        bytes.clear();
    }
    void maybeFlush() {
        if (bytes.size() >= kFlushBytes) flush();
    }
    void chunk(const char *t, uint64_t size) {
        tag(t);
        u32(static_cast<uint32_t>(size));
    }
};

void writeLayer(Sink &b, const Lwo2LayerSource &layer, const LayerSizes &sizes,
                const std::vector<int32_t> &tags) {
    b.chunk("LAYR", sizes.layr);
    b.u16(static_cast<uint16_t>(layer.number()));
    b.u16(0);                              // flags
    for (int i = 0; i < 3; ++i) b.f32(0);  // pivot
    b.paddedString(layer.name());

    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    b.chunk("PNTS", sizes.pnts);
    for (size_t i = 0, n = layer.pointCount(); i < n; ++i) {
        double p[3];
        layer.point(i, p);
        for (int k = 0; k < 3; ++k) {
            float f = static_cast<float>(p[k]);
            b.f32(f);
            if (i == 0 || f < lo[k]) lo[k] = f;
            if (i == 0 || f > hi[k]) hi[k] = f;
        }
        b.maybeFlush();
    }

    b.chunk("BBOX", 24);
    for (float f : lo) b.f32(f);
    for (float f : hi) b.f32(f);

    // Each weight map right after the points it belongs to.
    for (size_t m = 0; m < layer.weightMapCount(); ++m) {
        b.chunk("VMAP", sizes.vmaps[m]);
        b.tag("WGHT");
        b.u16(1);
        b.paddedString(layer.weightMapName(m));
        layer.weightMapEntries(m, [&](uint32_t point, float weight) {
            b.vx(point);
            b.f32(weight);
            b.maybeFlush();
        });
    }

    // POLS and PTAG are written even for a layer of points only, so every layer has the same
    // chunks.
    b.chunk("POLS", sizes.pols);
    b.tag("FACE");
    for (size_t i = 0, n = layer.polygonCount(); i < n; ++i) {
        size_t count = 0;
        const uint32_t *corners = layer.polygon(i, count);
        b.u16(static_cast<uint16_t>(count));
        for (size_t k = 0; k < count; ++k) b.vx(corners[k]);
        b.maybeFlush();
    }

    b.chunk("PTAG", sizes.ptag);
    b.tag("SURF");
    for (size_t i = 0, n = layer.polygonCount(); i < n; ++i) {
        b.vx(static_cast<uint32_t>(i));
        b.u16(static_cast<uint16_t>(tags[layer.surface(i)]));
        b.maybeFlush();
    }
}

// A surface description any reader accepts: a light grey, fully diffuse.
void writeSurface(Sink &b, const std::string &name) {
    b.chunk("SURF", surfaceChunkSize(name));
    b.paddedString(name);
    b.paddedString("");  // no source surface
    size_t sub = b.beginSubChunk("COLR");
    for (int i = 0; i < 3; ++i) b.f32(0.784314f);
    b.vx(0);             // no envelope
    b.endSubChunk(sub);
    sub = b.beginSubChunk("DIFF");
    b.f32(1.0f);
    b.vx(0);
    b.endSubChunk(sub);
}

// Everything the writing needs, worked out before a byte is written.
struct Plan {
    SurfaceTable surfaces;
    std::vector<LayerSizes> sizes;
    uint64_t tags = 0;
    uint64_t form = 0;  // the FORM chunk's data
};

bool plan(const std::vector<const Lwo2LayerSource *> &layers, const Lwo2Limits &limits, bool checkPoints,
          Plan &p, std::string &error) {
    for (const Lwo2LayerSource *layer : layers)
        if (!checkAndSize(*layer, limits, checkPoints, p.sizes.emplace_back(), error)) return false;
    if (!p.surfaces.build(layers, error)) return false;
    for (const std::string &name : p.surfaces.names) p.tags += paddedLength(name);
    p.form = 4 + 8 + p.tags;
    for (const LayerSizes &s : p.sizes) p.form += s.total();
    for (const std::string &name : p.surfaces.names) p.form += 8 + surfaceChunkSize(name);
    if (p.form > limits.formBytes) {
        error = "the file would take " + std::to_string(p.form + 8) +
                " bytes, more than an LWO2 file can hold (4 GiB: a FORM of at most " +
                std::to_string(limits.formBytes) + " bytes)";
        return false;
    }
    return true;
}

// An empty layer 0, written for a model without any layer so the file is still an object.
class EmptyLayer : public Lwo2LayerSource {
public:
    int number() const override { return 0; }
    const std::string &name() const override { return name_; }
    size_t pointCount() const override { return 0; }
    void point(size_t, double *) const override {}
    size_t polygonCount() const override { return 0; }
    const uint32_t *polygon(size_t, size_t &count) const override {
        count = 0;
        return nullptr;
    }
    uint32_t surface(size_t) const override { return 0; }
    size_t surfaceCount() const override { return 0; }
    const std::string &surfaceName(uint32_t) const override { return name_; }

private:
    std::string name_;
};

// An object layer as a source; its surface names are numbered in order of first use.
class ObjectLayerSource : public Lwo2LayerSource {
public:
    explicit ObjectLayerSource(const ObjectLayer &layer) : layer_(layer) {
        std::map<std::string, uint32_t> index;
        surfaceOf_.reserve(layer.polygons.size());
        for (const ObjectPolygon &p : layer.polygons) {
            auto [at, added] = index.emplace(p.surface, uint32_t(names_.size()));
            if (added) names_.push_back(p.surface);
            surfaceOf_.push_back(at->second);
        }
    }
    int number() const override { return layer_.number; }
    const std::string &name() const override { return layer_.name; }
    size_t pointCount() const override { return layer_.points.size(); }
    void point(size_t i, double *xyz) const override {
        for (int k = 0; k < 3; ++k) xyz[k] = layer_.points[i][k];
    }
    size_t polygonCount() const override { return layer_.polygons.size(); }
    const uint32_t *polygon(size_t i, size_t &count) const override {
        count = layer_.polygons[i].points.size();
        return layer_.polygons[i].points.data();
    }
    uint32_t surface(size_t i) const override { return surfaceOf_[i]; }
    size_t surfaceCount() const override { return names_.size(); }
    const std::string &surfaceName(uint32_t s) const override { return names_[s]; }
    size_t weightMapCount() const override { return layer_.weightMaps.size(); }
    const std::string &weightMapName(size_t m) const override { return layer_.weightMaps[m].name; }
    void weightMapEntries(size_t m,
                          const std::function<void(uint32_t, float)> &entry) const override {
        for (const auto &[point, weight] : layer_.weightMaps[m].entries) entry(point, weight);
    }

private:
    const ObjectLayer &layer_;
    std::vector<std::string> names_;
    std::vector<uint32_t> surfaceOf_;
};

}  // namespace

const std::string &Lwo2LayerSource::weightMapName(size_t) const {
    static const std::string none;
    return none;
}

void Lwo2LayerSource::weightMapEntries(size_t, const std::function<void(uint32_t, float)> &) const {}

const char *unstorablePosition(const double xyz[3]) {
    for (int k = 0; k < 3; ++k) {
        if (std::isnan(xyz[k])) return "has a coordinate that is not a number";
        if (std::isinf(static_cast<float>(xyz[k]))) return "has a coordinate that does not fit a 32-bit float";
    }
    return nullptr;
}

uint64_t lwo2FileSize(const std::vector<const Lwo2LayerSource *> &layers, const Lwo2Limits &limits,
                      std::string &error) {
    Plan p;
    return plan(layers, limits, false, p, error) ? p.form + 8 : 0;
}

bool writeLwo2Sources(const std::string &path, const std::vector<const Lwo2LayerSource *> &given,
                      std::string &error, const Lwo2Limits &limits) {
    EmptyLayer empty;
    std::vector<const Lwo2LayerSource *> layers = given;
    if (layers.empty()) layers.push_back(&empty);
    Plan p;
    if (!plan(layers, limits, true, p, error)) return false;

    // Written through the file table's replacement, which decides by what the target is: a
    // temporary renamed over the file (through links), or a device or pipe in place.  The scope
    // gives the temporary up should anything below throw.
    ReplacementScope scope;
    ReplacementFile &out = scope.file;
    bool opened = replacementOpen(&out, path.c_str()) == 0;
    if (!opened || out.way == TARGET_FOLDER) {
        int code = opened ? EISDIR : errno;  // a folder: refused before a byte is written
        replacementAbort(&out);
        error = "cannot create " + path + " (" + std::strerror(code) + ")";
        return false;
    }
    Sink b;
    b.file = out.file;
    b.chunk("FORM", p.form);
    b.tag("LWO2");
    b.chunk("TAGS", p.tags);
    for (const std::string &name : p.surfaces.names) b.paddedString(name);
    for (size_t i = 0; i < layers.size(); ++i)
        writeLayer(b, *layers[i], p.sizes[i], p.surfaces.tagOf[i]);
    for (const std::string &name : p.surfaces.names) writeSurface(b, name);
    b.flush();
    int code = b.code;
    bool ok = b.ok;
    if (ok) {
        ok = replacementCommit(&out) == 0;
        code = errno;
    } else {
        replacementAbort(&out);
    }
    if (!ok) error = "cannot write " + path + " (" + std::strerror(code) + ")";
    return ok;
}

bool writeLwo2Layers(const std::string &path, const ObjectData &object, std::string &error) {
    std::vector<ObjectLayerSource> sources;
    sources.reserve(object.layers.size());
    for (const ObjectLayer &layer : object.layers) sources.emplace_back(layer);
    std::vector<const Lwo2LayerSource *> layers;
    for (const ObjectLayerSource &s : sources) layers.push_back(&s);
    return writeLwo2Sources(path, layers, error);
}

bool writeLwo2File(const std::string &path, const ObjectLayer &layer, std::string &error) {
    ObjectLayer numbered = layer;
    numbered.number = 0;
    ObjectLayerSource source(numbered);
    return writeLwo2Sources(path, {&source}, error);
}

}  // namespace qh
