// Object files as the hosts read and write them: LWO2 and the older LWOB (IFF, big-endian),
// and Wavefront OBJ read through a maintained OBJ library.  Points, polygons and surface names;
// every other chunk is skipped on reading.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qh {

struct ObjectPolygon {
    std::vector<uint32_t> points;  // indices into the layer's points, in the polygon's order
    std::string surface;           // surface name, "" when untagged
};

struct ObjectLayer {
    int number = 1;                // the layer number as stored (LWOB: 1)
    std::string name;
    std::vector<std::array<double, 3>> points;
    std::vector<ObjectPolygon> polygons;
};

struct ObjectData {
    std::vector<ObjectLayer> layers;  // in file order
};

// Reads an object file; the format is told by its content (FORM LWO2 / FORM LWOB), otherwise by
// the ".obj" extension.  OBJ is converted to the left-handed space: z negated and each face's
// point order reversed after its first point.  On failure returns false with a one-line reason.
bool readObjectFile(const std::string &path, ObjectData &out, std::string &error);

// Writes one LWO2 layer (layer number 1): TAGS, LAYR, PNTS, BBOX, POLS (FACE), PTAG (SURF) and a
// SURF chunk per surface.  On failure returns false with a one-line reason.
bool writeLwo2File(const std::string &path, const ObjectLayer &layer, std::string &error);

}  // namespace qh
