// Object files as the hosts read and write them: LWO2 and the older LWOB (IFF, big-endian),
// and Wavefront OBJ read through a maintained OBJ library.  Points, polygons, surface names and
// the surfaces' colours; every other chunk is skipped on reading.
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
    // The layer number as stored in the file's LAYR chunk.  Files number their layers from 0
    // (the first layer is 0); LWOB and OBJ files, which have no layers, give one layer 0.
    int number = 0;
    std::string name;
    std::vector<std::array<double, 3>> points;
    std::vector<ObjectPolygon> polygons;
};

// A surface's colour: an LWO surface's COLR, or the diffuse colour (Kd) of an OBJ material.
struct ObjectSurface {
    std::string name;
    std::array<double, 3> color = {0, 0, 0};  // red, green, blue, 1 the full intensity
};

struct ObjectData {
    std::string format;               // "LWO2", "LWOB" or "OBJ" after reading
    std::vector<ObjectLayer> layers;  // in file order
    // The surfaces whose colour the file gives, each name once (the first description counts),
    // in file order.  A surface description the reader cannot make out gives no colour; it never
    // makes the file unreadable.
    std::vector<ObjectSurface> surfaces;
};

// The colour `object` gives the surface `name`; false when it gives none.
bool surfaceColor(const ObjectData &object, const std::string &name, std::array<double, 3> &color);

// Reads an object file; the format is told by its content (FORM LWO2 / FORM LWOB), otherwise by
// the ".obj" extension.  OBJ is converted to the left-handed space: z negated and each face's
// point order reversed after its first point.  LWO2 polygons of the kinds FACE, PTCH and SUBD
// are read as polygons; other kinds (curves, bones, ...) are skipped together with their tags.
// On failure returns false with a one-line reason.
bool readObjectFile(const std::string &path, ObjectData &out, std::string &error);

// Writes one LWO2 layer (stored as layer 0, the first layer): TAGS, LAYR, PNTS, BBOX, POLS
// (FACE), PTAG (SURF) and a SURF chunk per surface.  Untagged polygons get the surface
// "Default".  Positions are stored as 32-bit floats.  On failure (a file that cannot be written,
// a polygon of more than 1023 points, an index beyond 24 bits) returns false with a one-line
// reason.
bool writeLwo2File(const std::string &path, const ObjectLayer &layer, std::string &error);

// Writes several layers into one LWO2 file, each under its own `number`, in the given order;
// one TAGS chunk before them and the SURF chunks after them.  With no layer at all an empty
// layer 0 is written, so the file is still a valid object.
bool writeLwo2Layers(const std::string &path, const ObjectData &object, std::string &error);

}  // namespace qh
