// The model as the glTF writer's records (see model_gltf.h).
#include "headless/modeler/model_gltf.h"

namespace qm {

// Each mesh in `out` points at an element of `layers`, so the caller must keep `layers` alive and
// unresized for as long as `out` is used.
void modelGltfRecords(const Model &model, const std::vector<qh::ObjectSurface> &surfaces,
                      std::vector<qh::ObjectData> &layers, qg::Scene &out) {
    out = qg::Scene{};
    out.generator = "Quendal quendal-modeler";
    layers.clear();
    layers.reserve(size_t(model.layerCount()));
    std::vector<int> numbers;
    for (int l = 0; l < model.layerCount(); ++l) {
        const Layer &layer = model.layer(l);
        // A layer without points yields no mesh or node, but one with points and no polygons still
        // does.
        if (layer.pointCount() == 0) continue;
        qh::ObjectData &data = layers.emplace_back();
        data.surfaces = surfaces;
        qh::ObjectLayer &geometry = data.layers.emplace_back();
        geometry.points.reserve(layer.pointCount());
        for (size_t i = 0; i < layer.pointCount(); ++i) geometry.points.push_back(layer.position(uint32_t(i)));
        geometry.polygons.reserve(layer.polygonCount());
        for (size_t j = 0; j < layer.polygonCount(); ++j) {
            const Polygon polygon = layer.polygons[j];
            qh::ObjectPolygon &p = geometry.polygons.emplace_back();
            p.points.reserve(polygon.size());
            for (size_t k = 0; k < polygon.size(); ++k) p.points.push_back(polygon.point(k));
            p.surface = model.surfaceName(polygon.surface);
        }
        // Keeps the one-based model position, since skipped layers shift the indices: if the
        // middle of three layers is empty, the names are layer-1 and layer-3 while the mesh
        // indices are 0 and 1.
        numbers.push_back(l + 1);
    }
    // Runs as a second pass because growing `layers` could move its elements and leave the stored
    // addresses dangling.
    for (size_t i = 0; i < layers.size(); ++i) {
        std::string name = "layer-" + std::to_string(numbers[i]);
        out.meshes.push_back({name, &layers[i], {}, {}});
        qg::Node &node = out.nodes.emplace_back();
        node.name = name;
        node.mesh = int(i);
    }
}

bool writeModelGltf(const Model &model, const std::vector<qh::ObjectSurface> &surfaces,
                    const std::string &path, std::string &error) {
    // Declared here so that it outlives the `writeGlb` call, which reads `records` and the
    // pointers held there.
    std::vector<qh::ObjectData> layers;
    qg::Scene records;
    try {
        modelGltfRecords(model, surfaces, layers, records);
    } catch (const std::bad_alloc &) {
        error = "cannot write " + path + ": there is not enough memory for the glTF";
        return false;
    }
    return qg::writeGlb(path, records, error);
}

}  // namespace qm
