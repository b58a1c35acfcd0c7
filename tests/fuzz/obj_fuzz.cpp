// Fuzzes the OBJ reader: any text reads as an object or is refused with a reason; an accepted
// object has finite points, polygons that index them and weight maps of finite weights over
// them.  The OBJ library is compiled into this target (tinyobj_impl.cpp), so its parser is
// instrumented and checked too.
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <string>

#include "headless/objects/lwo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Material libraries are looked for beside the file: the scratch folder, which holds none.
    static const std::string path = qf::scratchPath("object.obj");
    std::string text(reinterpret_cast<const char *>(data), size);
    qh::ObjectData object;
    std::string error;
    if (!qh::readObjText(text, path, object, error)) {
        assert(!error.empty());
        return 0;
    }
    assert(object.format == "OBJ" && object.layers.size() == 1);
    for (const auto &layer : object.layers) {
        assert(!layer.points.empty());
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
