// The LWO2 writer over layers read where they lie: a model of millions of polygons is written
// without building a copy of it first.  The file is checked against the format's limits and
// sized before anything is written, then streamed through a buffer into a temporary file that
// is renamed over the target when complete.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qh {

// One layer of the file, as the writer reads it.
class Lwo2LayerSource {
public:
    virtual ~Lwo2LayerSource() = default;
    virtual int number() const = 0;  // the LAYR number (files count layers from 0)
    virtual const std::string &name() const = 0;
    virtual size_t pointCount() const = 0;
    virtual void point(size_t i, double xyz[3]) const = 0;
    virtual size_t polygonCount() const = 0;
    // Polygon i's corners (indices into this layer's points), valid until the next call.
    virtual const uint32_t *polygon(size_t i, size_t &count) const = 0;
    // Polygon i's surface as an index below surfaceCount(); its name, "" for an untagged polygon.
    virtual uint32_t surface(size_t i) const = 0;
    virtual size_t surfaceCount() const = 0;
    virtual const std::string &surfaceName(uint32_t surface) const = 0;
    // True when the caller has checked every position with `storablePosition` already (and
    // named a bad one as its own data counts them); the writer then does not read them twice.
    virtual bool positionsChecked() const { return false; }
    // The layer's weight maps, each written as a VMAP chunk (WGHT, dimension 1) after BBOX; a
    // map without entries is written too, so its name is kept.
    virtual size_t weightMapCount() const { return 0; }
    virtual const std::string &weightMapName(size_t map) const;
    // Calls `entry(point, weight)` for every point that map `map` holds a weight for, in
    // ascending point order, each point once.
    virtual void weightMapEntries(size_t map,
                                  const std::function<void(uint32_t, float)> &entry) const;
};

// What one LWO2 file can hold.  Tests inject smaller limits.
struct Lwo2Limits {
    size_t layerPoints = size_t(1) << 24;    // a VX index holds 24 bits
    size_t layerPolygons = size_t(1) << 24;  // PTAG names polygons by VX index
    size_t polygonPoints = 1023;             // the low 10 bits of a polygon's count word
    uint64_t formBytes = 0xFFFFFFFFull;      // the FORM chunk's 32-bit size: a 4 GiB file
};

// Whether a position can be stored as the format's three 32-bit floats: each coordinate below
// the halfway point between the largest float and 2^128, from which the float rounds to
// infinity, and none a NaN.  Checked for every point before a file is written, so kept cheap.
inline bool storablePosition(const double xyz[3]) {
    constexpr double kFloatOverflow = 0x1.ffffffp127;
    return std::fabs(xyz[0]) < kFloatOverflow && std::fabs(xyz[1]) < kFloatOverflow &&
           std::fabs(xyz[2]) < kFloatOverflow;
}

// Why a position cannot be stored: "has a coordinate that does not fit a 32-bit float" (its
// float would be infinite) or "has a coordinate that is not a number"; null when it can.
const char *unstorablePosition(const double xyz[3]);

// The size in bytes of the file these layers make, after checking every limit; 0 with a
// one-line reason when a limit is passed (a layer too large, a polygon of too many points, an
// index out of its layer, too many surfaces or a file beyond 4 GiB).  The positions are not
// read.
uint64_t lwo2FileSize(const std::vector<const Lwo2LayerSource *> &layers, const Lwo2Limits &limits,
                      std::string &error);

// Writes the layers in order, one TAGS chunk before them and a SURF chunk per surface after
// them.  Nothing is written when a limit is passed or a position cannot be stored ("point N of
// layer L ...", both counted from 1, L the layer's number plus one); a failed write leaves the
// old file.
bool writeLwo2Sources(const std::string &path, const std::vector<const Lwo2LayerSource *> &layers,
                      std::string &error, const Lwo2Limits &limits = Lwo2Limits());

}  // namespace qh
