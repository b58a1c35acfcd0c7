// Fuzzes the IFF object reader: any bytes read as an object or are refused with a reason, and
// an accepted object has finite points, polygons that index points of their own layer, and
// weight maps of finite weights over those points.
#include "tests/fuzz/fuzz_support.h"

#include <cassert>
#include <cstddef>
#include <cmath>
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
    assert(object.format == "LWO2" || object.format == "LWOB");
    for (const auto &layer : object.layers) {
        for (const auto &p : layer.points)
            assert(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        for (const auto &polygon : layer.polygons)
            for (uint32_t p : polygon.points) assert(p < layer.points.size());
        // Weight maps: each name once, entries ascending over the layer's points, finite.
        for (size_t m = 0; m < layer.weightMaps.size(); ++m) {
            const auto &entries = layer.weightMaps[m].entries;
            for (size_t k = 0; k < m; ++k) assert(layer.weightMaps[k].name != layer.weightMaps[m].name);
            for (size_t k = 0; k < entries.size(); ++k) {
                assert(entries[k].first < layer.points.size() && std::isfinite(entries[k].second));
                assert(k == 0 || entries[k - 1].first < entries[k].first);
            }
        }
    }
    return 0;
}
