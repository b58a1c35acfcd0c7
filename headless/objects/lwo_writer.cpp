// The LWO2 writer: FORM/LWO2 holding TAGS, then per layer LAYR, PNTS, BBOX, POLS (FACE) and
// PTAG (SURF), then one SURF chunk per surface.  Positions are stored as 32-bit floats, so a file
// read back gives each position rounded to single precision, and writing that again gives the
// same bytes.
#include <cstdio>
#include <map>

#include "headless/common/platform.h"
#include "iff.h"
#include "object_io.h"

namespace qh {

namespace {

constexpr uint32_t kMaxPolygonPoints = 0x03FF;   // the low 10 bits of the count word
constexpr uint32_t kMaxIndex = 0x00FFFFFF;       // a VX index holds 24 bits
const char *const kDefaultSurface = "Default";

std::string surfaceOf(const ObjectPolygon &polygon) {
    return polygon.surface.empty() ? kDefaultSurface : polygon.surface;
}

// The surfaces in order of first use over all layers; their position is the TAGS index.
std::vector<std::string> collectSurfaces(const ObjectData &object,
                                         std::map<std::string, uint16_t> &index) {
    std::vector<std::string> names;
    for (const ObjectLayer &layer : object.layers)
        for (const ObjectPolygon &polygon : layer.polygons) {
            std::string name = surfaceOf(polygon);
            if (index.emplace(name, static_cast<uint16_t>(names.size())).second)
                names.push_back(name);
        }
    return names;
}

bool checkLayer(const ObjectLayer &layer, std::string &error) {
    if (layer.number < 0 || layer.number > 0xFFFF) {
        error = "layer number " + std::to_string(layer.number) + " cannot be stored";
        return false;
    }
    if (layer.points.size() > kMaxIndex + size_t(1) || layer.polygons.size() > kMaxIndex + size_t(1)) {
        error = "a layer of more than 16777216 points or polygons cannot be stored";
        return false;
    }
    for (const ObjectPolygon &polygon : layer.polygons) {
        if (polygon.points.size() > kMaxPolygonPoints) {
            error = "a polygon of " + std::to_string(polygon.points.size()) +
                    " points cannot be stored (at most 1023)";
            return false;
        }
        for (uint32_t p : polygon.points)
            if (p >= layer.points.size()) {
                error = "a polygon refers to point " + std::to_string(p) + " of " +
                        std::to_string(layer.points.size());
                return false;
            }
    }
    return true;
}

void writeLayer(iff::Buffer &b, const ObjectLayer &layer,
                const std::map<std::string, uint16_t> &surfaceIndex) {
    size_t at = b.beginChunk("LAYR");
    b.u16(static_cast<uint16_t>(layer.number));
    b.u16(0);                              // flags
    for (int i = 0; i < 3; ++i) b.f32(0);  // pivot
    b.paddedString(layer.name);
    b.endChunk(at);

    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    at = b.beginChunk("PNTS");
    for (size_t i = 0; i < layer.points.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            float f = static_cast<float>(layer.points[i][k]);
            b.f32(f);
            if (i == 0 || f < lo[k]) lo[k] = f;
            if (i == 0 || f > hi[k]) hi[k] = f;
        }
    b.endChunk(at);

    at = b.beginChunk("BBOX");
    for (float f : lo) b.f32(f);
    for (float f : hi) b.f32(f);
    b.endChunk(at);

    // POLS and PTAG are written even for a layer of points only, so every layer has the same
    // chunks.
    at = b.beginChunk("POLS");
    b.tag("FACE");
    for (const ObjectPolygon &polygon : layer.polygons) {
        b.u16(static_cast<uint16_t>(polygon.points.size()));
        for (uint32_t p : polygon.points) b.vx(p);
    }
    b.endChunk(at);

    at = b.beginChunk("PTAG");
    b.tag("SURF");
    for (size_t i = 0; i < layer.polygons.size(); ++i) {
        b.vx(static_cast<uint32_t>(i));
        b.u16(surfaceIndex.at(surfaceOf(layer.polygons[i])));
    }
    b.endChunk(at);
}

// A surface description any reader accepts: a light grey, fully diffuse.
void writeSurface(iff::Buffer &b, const std::string &name) {
    size_t at = b.beginChunk("SURF");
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
    b.endChunk(at);
}

bool writeBytes(const std::string &path, const std::string &bytes, std::string &error) {
    std::FILE *f = openFile(path, "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace

bool writeLwo2Layers(const std::string &path, const ObjectData &object, std::string &error) {
    ObjectData empty;
    const ObjectData &data = object.layers.empty() ? empty : object;
    if (object.layers.empty()) empty.layers.emplace_back();
    for (const ObjectLayer &layer : data.layers)
        if (!checkLayer(layer, error)) return false;

    std::map<std::string, uint16_t> surfaceIndex;
    std::vector<std::string> surfaces = collectSurfaces(data, surfaceIndex);
    if (surfaces.size() > 0xFFFF) {
        error = "more than 65535 surfaces cannot be stored";
        return false;
    }

    iff::Buffer b;
    size_t form = b.beginChunk("FORM");
    b.tag("LWO2");
    size_t at = b.beginChunk("TAGS");
    for (const std::string &name : surfaces) b.paddedString(name);
    b.endChunk(at);
    for (const ObjectLayer &layer : data.layers) writeLayer(b, layer, surfaceIndex);
    for (const std::string &name : surfaces) writeSurface(b, name);
    b.endChunk(form);
    return writeBytes(path, b.bytes, error);
}

bool writeLwo2File(const std::string &path, const ObjectLayer &layer, std::string &error) {
    ObjectData object;
    object.layers.push_back(layer);
    object.layers.front().number = 0;
    return writeLwo2Layers(path, object, error);
}

}  // namespace qh
