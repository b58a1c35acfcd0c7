// Fuzzes the IFF object reader: any bytes read as an object or are refused with a reason, and
// every polygon of an accepted object indexes points of its own layer.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "headless/objects/lwo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    qh::ObjectData object;
    std::string error;
    if (!qh::readIffObject(bytes, object, error)) {
        assert(!error.empty());
        return 0;
    }
    for (const auto &layer : object.layers)
        for (const auto &polygon : layer.polygons)
            for (uint32_t p : polygon.points) assert(p < layer.points.size());
    return 0;
}
