// Object files as the hosts read and write them: LWO2 and the older LWOB (IFF, big-endian),
// and Wavefront OBJ read through a maintained OBJ library.  Points, polygons, surface names,
// the surfaces' colours and the weight maps of the points; every other chunk is skipped on
// reading.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qh {

struct ObjectPolygon {
    std::vector<uint32_t> points;  // indices into the layer's points, in the polygon's order
    std::string surface;           // surface name, "" when untagged
};

// A weight map: one value for some of a layer's points.  LWO2 keeps it as a VMAP chunk of type
// WGHT and dimension 1; an OBJ file whose every vertex has a colour (`v x y z r g b`) gives one
// map named "vertex-color", each weight (r + g + b) / 3.  A point the map has no entry for holds
// no value.
struct ObjectWeightMap {
    std::string name;
    // Ascending point indices of the layer, each at most once, with their finite weights.
    std::vector<std::pair<uint32_t, float>> entries;
};

// The name of the weight map an OBJ file's vertex colours give.
constexpr const char kVertexColorMap[] = "vertex-color";

struct ObjectLayer {
    // The layer number as stored in the file's LAYR chunk.  Files number their layers from 0
    // (the first layer is 0); LWOB and OBJ files, which have no layers, give one layer 0.
    int number = 0;
    std::string name;
    std::vector<std::array<double, 3>> points;
    std::vector<ObjectPolygon> polygons;
    std::vector<ObjectWeightMap> weightMaps;  // in file order, each name once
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
// LWO2 weight maps are the VMAP chunks of type WGHT and dimension 1, tied to the points of the
// layer's latest PNTS chunk; chunks of one name in one layer make one map, a later entry for a
// point replacing an earlier one.  Per-polygon maps (VMAD) are skipped, and so is a VMAP that
// cannot be made out (cut short, or naming a point its PNTS does not hold) and any entry whose
// weight is not finite: a weight map never makes a file unreadable.
// On failure returns false with a one-line reason.
bool readObjectFile(const std::string &path, ObjectData &out, std::string &error);

// Writes one LWO2 layer (stored as layer 0, the first layer): TAGS, LAYR, PNTS, BBOX, a VMAP
// (WGHT) per weight map, POLS (FACE), PTAG (SURF) and a SURF chunk per surface.  Untagged
// polygons get the surface "Default".  Positions are stored as 32-bit floats.  On failure (a
// file that cannot be written, a polygon of more than 1023 points, an index beyond 24 bits)
// returns false with a one-line reason.
bool writeLwo2File(const std::string &path, const ObjectLayer &layer, std::string &error);

// Writes several layers into one LWO2 file, each under its own `number`, in the given order;
// one TAGS chunk before them and the SURF chunks after them.  With no layer at all an empty
// layer 0 is written, so the file is still a valid object.
bool writeLwo2Layers(const std::string &path, const ObjectData &object, std::string &error);

}  // namespace qh
