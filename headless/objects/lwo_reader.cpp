// Readers of the two IFF object formats: LWO2 (layers, points, FACE/PTCH/SUBD polygons, surface
// tags, the surfaces' COLR, the points' weight maps) and the older LWOB (one layer, SRFS surface names, polygons with
// surface numbers and detail polygons, the surfaces' COLR).  Chunks that carry nothing the hosts
// use are skipped.
#include "lwo_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "iff.h"

namespace qh {

namespace {

bool tagIs(const unsigned char *p, const char *tag) { return std::memcmp(p, tag, 4) == 0; }

std::string tagText(const unsigned char *p) { return std::string(reinterpret_cast<const char *>(p), 4); }

// Reads the chunk's points, 3 floats each, into the layer; every coordinate must be finite.
bool readPoints(iff::Cursor c, ObjectLayer &layer, std::string &error) {
    if (c.left() % 12 != 0) {
        error = "PNTS chunk size " + std::to_string(c.left()) + " is not a multiple of 12";
        return false;
    }
    size_t count = c.left() / 12;
    layer.points.reserve(layer.points.size() + count);
    for (size_t i = 0; i < count; ++i) {
        float x = c.f32(), y = c.f32(), z = c.f32();
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            error = "point " + std::to_string(i) + " of " + std::to_string(count) +
                    " has a coordinate that is not a finite number";
            return false;
        }
        layer.points.push_back({double(x), double(y), double(z)});
    }
    return true;
}

// A SURF chunk's colour: the name, (LWO2 only) the source name, then sub-chunks of a tag, a
// 16-bit size and their data, padded to an even length.  LWO2's COLR holds three floats (and an
// envelope index, not used), LWOB's four bytes, red, green, blue and a zero.  A description that
// cannot be made out, or a colour that is not finite, gives no colour: the surface's colour is
// an extra, never a reason to refuse the file.
void readSurfaceColor(iff::Cursor c, bool lwob, std::vector<ObjectSurface> &surfaces) {
    std::string name = c.paddedString();
    if (!lwob) c.paddedString();  // the source surface
    if (c.failed) return;
    for (const ObjectSurface &s : surfaces)
        if (s.name == name) return;
    while (c.left() >= 6) {
        const unsigned char *tag = c.data;
        c.skip(4);
        size_t size = c.u16();
        if (size > c.left()) return;
        iff::Cursor sub{c.data, c.data + size};
        c.skip(size + (size & 1 && size < c.left() ? 1 : 0));
        if (!tagIs(tag, "COLR")) continue;
        ObjectSurface s;
        s.name = name;
        if (lwob) {
            for (double &v : s.color) v = sub.u8() / 255.0;
        } else {
            for (double &v : s.color) {
                float f = sub.f32();
                v = std::isfinite(f) ? double(f) : -1;
            }
        }
        if (sub.failed || s.color[0] < 0 || s.color[1] < 0 || s.color[2] < 0) return;
        surfaces.push_back(std::move(s));
        return;
    }
}

// ---- LWO2 -----------------------------------------------------------------------------------

// Per-layer reading state: where the most recent PNTS and POLS chunks started, since polygons
// index the points of the latest PNTS and tags index the polygons of the latest POLS.
struct Lwo2Layer {
    size_t pointBase = 0;
    size_t polygonBase = 0;
    size_t polygonCount = 0;   // polygons of the latest POLS chunk
    bool tagsApply = false;    // false after a skipped POLS kind: its tags are skipped too
};

ObjectLayer &currentLayer(ObjectData &out, Lwo2Layer &state) {
    if (out.layers.empty()) {
        out.layers.emplace_back();  // points before any LAYR belong to an implicit layer 0
        state = Lwo2Layer();
    }
    return out.layers.back();
}

bool readLayr(iff::Cursor c, ObjectData &out, Lwo2Layer &state, std::string &error) {
    ObjectLayer layer;
    layer.number = c.u16();
    c.u16();                     // flags
    c.skip(12);                  // pivot
    layer.name = c.paddedString();
    if (c.failed) {
        error = "LAYR chunk is truncated";
        return false;
    }
    out.layers.push_back(std::move(layer));
    state = Lwo2Layer();
    return true;
}

bool readLwo2Pols(iff::Cursor c, ObjectLayer &layer, Lwo2Layer &state, std::string &error) {
    if (!c.need(4)) {
        error = "POLS chunk is truncated";
        return false;
    }
    const unsigned char *kind = c.data;
    c.skip(4);
    state.polygonBase = layer.polygons.size();
    state.polygonCount = 0;
    state.tagsApply = tagIs(kind, "FACE") || tagIs(kind, "PTCH") || tagIs(kind, "SUBD");
    if (!state.tagsApply) return true;  // curves, bones, metaballs: not polygons
    size_t pointsInChunk = layer.points.size() - state.pointBase;
    while (!c.atEnd()) {
        uint32_t count = c.u16() & 0x03FFu;
        ObjectPolygon polygon;
        polygon.points.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index = c.vx();
            if (c.failed) break;
            if (index >= pointsInChunk) {
                error = "a polygon refers to point " + std::to_string(index) + " of " +
                        std::to_string(pointsInChunk);
                return false;
            }
            polygon.points.push_back(static_cast<uint32_t>(state.pointBase + index));
        }
        if (c.failed) {
            error = "POLS chunk is truncated";
            return false;
        }
        layer.polygons.push_back(std::move(polygon));
        ++state.polygonCount;
    }
    return true;
}

bool readPtag(iff::Cursor c, ObjectLayer &layer, const Lwo2Layer &state,
              const std::vector<std::string> &tags, std::string &error) {
    if (!c.need(4)) {
        error = "PTAG chunk is truncated";
        return false;
    }
    bool surface = tagIs(c.data, "SURF");
    c.skip(4);
    if (!surface || !state.tagsApply) return true;  // parts, smoothing groups, colours
    while (!c.atEnd()) {
        uint32_t polygon = c.vx();
        uint16_t tag = c.u16();
        if (c.failed) {
            error = "PTAG chunk is truncated";
            return false;
        }
        if (polygon >= state.polygonCount) {
            error = "a surface tag refers to polygon " + std::to_string(polygon) + " of " +
                    std::to_string(state.polygonCount);
            return false;
        }
        if (tag >= tags.size()) {
            error = "a surface tag refers to tag " + std::to_string(tag) + " of " +
                    std::to_string(tags.size());
            return false;
        }
        layer.polygons[state.polygonBase + polygon].surface = tags[tag];
    }
    return true;
}

// A VMAP chunk: its type, dimension and name, then per entry a point of the latest PNTS chunk
// (a VX index) and `dimension` floats.  Only weight maps (WGHT, dimension 1) are kept.  A chunk
// cut short or naming a point its PNTS does not hold is skipped whole, and an entry whose weight
// is not finite is skipped alone: a weight map is an extra, never a reason to refuse the file.
void readVmap(iff::Cursor c, ObjectLayer &layer, const Lwo2Layer &state) {
    if (!c.need(6)) return;
    bool weights = tagIs(c.data, "WGHT");
    c.skip(4);
    uint16_t dimension = c.u16();
    std::string name = c.paddedString();
    if (c.failed || !weights || dimension != 1) return;
    size_t pointsInChunk = layer.points.size() - state.pointBase;
    std::vector<std::pair<uint32_t, float>> entries;
    while (!c.atEnd()) {
        uint32_t index = c.vx();
        float weight = c.f32();
        if (c.failed || index >= pointsInChunk) return;
        if (std::isfinite(weight)) entries.push_back({uint32_t(state.pointBase + index), weight});
    }
    auto map = std::find_if(layer.weightMaps.begin(), layer.weightMaps.end(),
                            [&](const ObjectWeightMap &m) { return m.name == name; });
    if (map == layer.weightMaps.end()) {
        layer.weightMaps.push_back({name, {}});
        map = layer.weightMaps.end() - 1;
    }
    map->entries.insert(map->entries.end(), entries.begin(), entries.end());
}

// Puts every map's entries in ascending point order, the last entry for a point kept.
void settleWeightMaps(ObjectData &out) {
    for (ObjectLayer &layer : out.layers)
        for (ObjectWeightMap &map : layer.weightMaps) {
            auto &e = map.entries;
            std::stable_sort(e.begin(), e.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            size_t kept = 0;
            for (size_t i = 0; i < e.size(); ++i) {
                if (i + 1 < e.size() && e[i + 1].first == e[i].first) continue;
                e[kept++] = e[i];
            }
            e.resize(kept);
        }
}

bool readTags(iff::Cursor c, std::vector<std::string> &tags, std::string &error) {
    while (!c.atEnd()) {
        tags.push_back(c.paddedString());
        if (c.failed) {
            error = "TAGS chunk is truncated";
            return false;
        }
    }
    return true;
}

bool readLwo2Chunk(const unsigned char *tag, iff::Cursor c, ObjectData &out, Lwo2Layer &state,
                   std::vector<std::string> &tags, std::string &error) {
    if (tagIs(tag, "TAGS")) return readTags(c, tags, error);
    if (tagIs(tag, "LAYR")) return readLayr(c, out, state, error);
    if (tagIs(tag, "PNTS")) {
        ObjectLayer &layer = currentLayer(out, state);
        state.pointBase = layer.points.size();
        return readPoints(c, layer, error);
    }
    if (tagIs(tag, "POLS")) return readLwo2Pols(c, currentLayer(out, state), state, error);
    if (tagIs(tag, "PTAG")) return readPtag(c, currentLayer(out, state), state, tags, error);
    // A VMAP before any layer or points belongs to no point.
    if (tagIs(tag, "VMAP") && !out.layers.empty()) readVmap(c, out.layers.back(), state);
    if (tagIs(tag, "SURF")) readSurfaceColor(c, false, out.surfaces);
    return true;  // BBOX, VMAD, CLIP, ENVL and anything unknown
}

// ---- LWOB -----------------------------------------------------------------------------------

// One LWOB polygon: u16 count, u16 indices, i16 surface number (1-based); a negative number
// means detail polygons follow, preceded by their u16 count.  Detail polygons are read as
// polygons of their own, after the polygon that carries them.
bool readLwobPolygon(iff::Cursor &c, ObjectLayer &layer, const std::vector<std::string> &surfaces,
                     int depth, std::string &error) {
    if (depth > 8) {
        error = "detail polygons nested too deeply";
        return false;
    }
    uint16_t count = c.u16();
    ObjectPolygon polygon;
    polygon.points.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t index = c.u16();
        if (c.failed) break;
        if (index >= layer.points.size()) {
            error = "a polygon refers to point " + std::to_string(index) + " of " +
                    std::to_string(layer.points.size());
            return false;
        }
        polygon.points.push_back(index);
    }
    int16_t number = static_cast<int16_t>(c.u16());
    if (c.failed) {
        error = "POLS chunk is truncated";
        return false;
    }
    int surface = number < 0 ? -number : number;
    if (surface < 1 || static_cast<size_t>(surface) > surfaces.size()) {
        error = "a polygon refers to surface " + std::to_string(surface) + " of " +
                std::to_string(surfaces.size());
        return false;
    }
    polygon.surface = surfaces[surface - 1];
    layer.polygons.push_back(std::move(polygon));
    if (number < 0) {
        uint16_t details = c.u16();
        for (uint16_t i = 0; i < details; ++i)
            if (!readLwobPolygon(c, layer, surfaces, depth + 1, error)) return false;
        if (c.failed) {
            error = "POLS chunk is truncated";
            return false;
        }
    }
    return true;
}

bool readLwobChunk(const unsigned char *tag, iff::Cursor c, ObjectData &out,
                   std::vector<std::string> &surfaces, std::string &error) {
    ObjectLayer &layer = out.layers.front();
    if (tagIs(tag, "SRFS")) return readTags(c, surfaces, error);
    if (tagIs(tag, "PNTS")) return readPoints(c, layer, error);
    if (tagIs(tag, "POLS")) {
        while (!c.atEnd())
            if (!readLwobPolygon(c, layer, surfaces, 0, error)) return false;
        return true;
    }
    if (tagIs(tag, "SURF")) readSurfaceColor(c, true, out.surfaces);
    return true;  // anything unknown
}

}  // namespace

bool isIffObject(const std::string &bytes) {
    return bytes.size() >= 12 && bytes.compare(0, 4, "FORM") == 0 &&
           (bytes.compare(8, 4, "LWO2") == 0 || bytes.compare(8, 4, "LWOB") == 0);
}

bool readIffObject(const std::string &bytes, ObjectData &out, std::string &error) {
    out = ObjectData();
    if (!isIffObject(bytes)) {
        error = "not an LWO2 or LWOB object";
        return false;
    }
    const unsigned char *base = reinterpret_cast<const unsigned char *>(bytes.data());
    uint32_t formSize = (uint32_t(base[4]) << 24) | (uint32_t(base[5]) << 16) |
                        (uint32_t(base[6]) << 8) | uint32_t(base[7]);
    // The FORM size bounds the chunks.  A file cut short (its FORM larger than the file) is
    // refused rather than read as a partial object; bytes after the FORM are ignored.
    if (uint64_t(formSize) + 8 > bytes.size()) {
        error = "FORM chunk size " + std::to_string(formSize) + " runs past the end of the file (" +
                std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    size_t end = size_t(formSize) + 8;
    bool lwob = bytes.compare(8, 4, "LWOB") == 0;
    out.format = lwob ? "LWOB" : "LWO2";
    if (lwob) out.layers.emplace_back();

    std::vector<std::string> names;  // TAGS (LWO2) or SRFS (LWOB)
    Lwo2Layer state;
    size_t at = 12;
    while (at < end) {
        if (end - at < 8) {
            error = "a chunk header is cut short at byte " + std::to_string(at) + " of the FORM";
            return false;
        }
        const unsigned char *tag = base + at;
        uint32_t size = (uint32_t(base[at + 4]) << 24) | (uint32_t(base[at + 5]) << 16) |
                        (uint32_t(base[at + 6]) << 8) | uint32_t(base[at + 7]);
        if (size > end - at - 8) {
            error = "chunk " + tagText(tag) + " of size " + std::to_string(size) +
                    " runs past the end of the FORM";
            return false;
        }
        iff::Cursor c{base + at + 8, base + at + 8 + size};
        bool ok = lwob ? readLwobChunk(tag, c, out, names, error)
                       : readLwo2Chunk(tag, c, out, state, names, error);
        if (!ok) {
            error = tagText(tag) + ": " + error;
            return false;
        }
        at += 8 + size + (size & 1);
    }
    if (out.layers.empty()) out.layers.emplace_back();  // an LWO2 without geometry
    settleWeightMaps(out);
    return true;
}

}  // namespace qh
