// Wavefront OBJ through tinyobjloader.  OBJ is right-handed; the hosts' space is left-handed, so
// every z is negated and each face's point order is reversed after its first point: the faces
// keep facing the same way and each face's first point stays first.  Each material of the
// material libraries gives its surface the diffuse colour (Kd).  Vertex colours, when every
// vertex has one, give the weight map "vertex-color".
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include <tiny_obj_loader.h>

#include "headless/common/input_file.h"
#include "headless/common/platform.h"
#include "lwo_reader.h"

namespace qh {

namespace {

// The first line of a possibly multi-line message from the library.
std::string firstLine(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "unreadable OBJ file" : line;
}

// Material libraries beside the OBJ file (`folder`, with its separator; empty: the working
// folder), read through the hosts' input reader.
class MaterialReader : public tinyobj::MaterialReader {
public:
    explicit MaterialReader(const std::string &folder) : folder_(folder) {}
    bool operator()(const std::string &name, std::vector<tinyobj::material_t> *materials,
                    std::map<std::string, int> *names, std::string *warning, std::string *error) override {
        std::string path = folder_ + name, bytes, why;
        if (readInputFile(path, bytes, why)) {
            std::istringstream in(bytes);
            tinyobj::LoadMtl(names, materials, &in, warning, error);
            return true;
        }
        // One that cannot be opened is not there, as the library has it; one that fails while
        // it is read would give other surfaces than the file holds.
        if (why == kCannotRead) {
            if (unreadable.empty()) unreadable = path;
            return false;
        }
        if (warning)
            *warning += "Material file [ " + name + " ] not found in a path : " + folder_ + "\n";
        return false;
    }

    std::string unreadable;  // a material library that failed while it was read

private:
    std::string folder_;
};

// Reverses the order after the first entry: (p0, p1, ..., pn-1) -> (p0, pn-1, ..., p1).
void reverseAfterFirst(std::vector<uint32_t> &points) {
    if (points.size() > 2) std::reverse(points.begin() + 1, points.end());
}

}  // namespace

bool readObjText(const std::string &text, const std::string &path, ObjectData &out,
                 std::string &error) {
    out = ObjectData();
    // As the library reads a file by name: material libraries beside the OBJ file, faces kept
    // as they are (not triangulated), no vertex colours made up.
    size_t slash = path.find_last_of(kPathSeparators);
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    MaterialReader materialReader(folder);
    std::istringstream in(text);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, why;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &why, &in, &materialReader,
                          false, false)) {
        error = firstLine(why);
        return false;
    }
    if (!materialReader.unreadable.empty()) {
        error = "the material library " + materialReader.unreadable + " cannot be read";
        return false;
    }
    if (attrib.vertices.empty()) {
        error = "the OBJ file holds no vertices";
        return false;
    }

    out.format = "OBJ";
    for (const tinyobj::material_t &m : materials) {
        ObjectSurface surface{m.name, {double(m.diffuse[0]), double(m.diffuse[1]), double(m.diffuse[2])}};
        bool known = false;
        for (const ObjectSurface &s : out.surfaces) known = known || s.name == m.name;
        bool finite = std::isfinite(surface.color[0]) && std::isfinite(surface.color[1]) &&
                      std::isfinite(surface.color[2]);
        if (!known && finite) out.surfaces.push_back(std::move(surface));
    }
    ObjectLayer &layer = out.layers.emplace_back();
    size_t count = attrib.vertices.size() / 3;
    layer.points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::array<double, 3> p = {double(attrib.vertices[3 * i]), double(attrib.vertices[3 * i + 1]),
                                   -double(attrib.vertices[3 * i + 2])};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            error = "vertex " + std::to_string(i + 1) + " has a coordinate that is not a finite number";
            return false;
        }
        layer.points.push_back(p);
    }
    // The library keeps the colours only when every vertex has them.
    if (!attrib.colors.empty() && attrib.colors.size() == attrib.vertices.size()) {
        ObjectWeightMap &map = layer.weightMaps.emplace_back();
        map.name = kVertexColorMap;
        map.entries.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const auto *rgb = &attrib.colors[3 * i];
            float weight = static_cast<float>((double(rgb[0]) + double(rgb[1]) + double(rgb[2])) / 3);
            if (std::isfinite(weight)) map.entries.push_back({static_cast<uint32_t>(i), weight});
        }
    }

    for (const tinyobj::shape_t &shape : shapes) {
        const tinyobj::mesh_t &mesh = shape.mesh;
        size_t at = 0;
        for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f) {
            ObjectPolygon polygon;
            size_t n = mesh.num_face_vertices[f];
            for (size_t k = 0; k < n; ++k) {
                if (at + k >= mesh.indices.size()) {
                    error = "a face of " + shape.name + " is cut short";
                    return false;
                }
                int index = mesh.indices[at + k].vertex_index;
                if (index < 0 || static_cast<size_t>(index) >= count) {
                    error = "a face refers to vertex " + std::to_string(index + 1) + " of " +
                            std::to_string(count);
                    return false;
                }
                polygon.points.push_back(static_cast<uint32_t>(index));
            }
            at += n;
            reverseAfterFirst(polygon.points);
            int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
            if (material >= 0 && static_cast<size_t>(material) < materials.size())
                polygon.surface = materials[material].name;
            layer.polygons.push_back(std::move(polygon));
        }
    }
    return true;
}

}  // namespace qh
