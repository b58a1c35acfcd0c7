// The Modeler host's picture of the model.
#include "headless/modeler/model_preview.h"

#include <vector>

#include "headless/modeler/save_model.h"
#include "headless/preview/view.h"

namespace qp {

Canvas renderModel(const qm::Model &model, int width, int height) {
    // One mesh per non-empty layer, hidden elements included.
    std::vector<Mesh> meshes(model.layerCount());
    std::vector<DrawItem> items;
    std::vector<uint32_t> indices;
    for (int l = 0; l < model.layerCount(); ++l) {
        const qm::Layer &layer = model.layer(l);
        if (layer.polygons.empty()) continue;
        Mesh &mesh = meshes[l];
        mesh.points.reserve(layer.pointCount());
        for (size_t i = 0; i < layer.pointCount(); ++i) mesh.points.push_back(layer.position(uint32_t(i)));
        for (size_t j = 0; j < layer.polygonCount(); ++j) {
            const qm::Polygon &polygon = layer.polygons[j];
            indices.clear();
            for (size_t k = 0; k < polygon.size(); ++k) indices.push_back(polygon.point(k));
            mesh.addPolygon(indices.data(), indices.size());
        }
        bool isTemplate = model.templateMask() & (1u << l);
        items.push_back({&mesh, Transform{}, isTemplate ? kTemplateTint : kObjectColor});
    }

    int factor = supersampling(width, height);
    Canvas canvas(width * factor, height * factor);
    canvas.fillGradient(kSkyTop, kSkyBottom);
    Camera camera = frameCamera(boundingCorners(items), viewDirection(kViewAzimuth, kViewElevation),
                                kViewFov, double(width) / height, 0.92);
    drawItems(canvas, camera, items, lightFor(camera));
    if (factor == 1) return canvas;
    return canvas.downsample(factor);
}

bool writeModelPreview(const qm::Model &model, const std::string &path, int width, int height,
                       std::string &error) {
    // The model as its object file would hold it: a model that file cannot hold (whose picture
    // would be framed by infinite bounds, and blank) is refused as saving refuses it.  The
    // layers drawn are those with polygons; a model without any gives its empty picture.
    uint32_t drawn = 0;
    for (int l = 0; l < model.layerCount(); ++l)
        if (!model.layer(l).polygons.empty()) drawn |= 1u << l;
    if (!qm::checkPositions(model, drawn, error)) return false;
    return writePng(path, renderModel(model, width, height), error);
}

}  // namespace qp
