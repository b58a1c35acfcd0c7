// "LWM: State Query", "File Request", "Weight Maps" and the registration of every Modeler
// service.
#include <algorithm>
#include <cstring>

#include "headless/common/host_core.h"
#include "services.h"

namespace qm {

namespace {

int layerCount() { return boundModel().layerCount(); }

// 1: the edited layers; 5: the layers with no points and no polygons; bit b is layer b + 1.
uint32_t layerMask(int which) {
    switch (which) {
    case QDL_MASK_EDITED:
        return boundModel().editedMask();
    case QDL_MASK_EMPTY:
        return boundModel().emptyMask();
    default:
        return 0;
    }
}

StateQueryFuncs gStateQuery = {layerCount, layerMask};

// The identifier is the model's view of the map over the template layers, which stays where it
// is for the life of the model.  Making the view (the first time: each layer's weights by
// point) is the only step that allocates.
int findWeightMap(const char *name, WeightMapId *map) {
    if (map) *map = nullptr;
    if (!name || !map) return QDL_WEIGHT_MAP_NONE;
    return qh::guarded(int(QDL_WEIGHT_MAP_NO_MEMORY), [&] {
        Model &model = boundModel();
        int id = model.findWeightMap(name);
        if (id < 0) return int(QDL_WEIGHT_MAP_NONE);
        const WeightView &view = model.weightView(uint32_t(id), model.templateMask());
        if (!view.any) return int(QDL_WEIGHT_MAP_NONE);
        *map = reinterpret_cast<WeightMapId>(const_cast<WeightView *>(&view));
        return int(QDL_WEIGHT_MAP_FOUND);
    });
}

// Read for every corner of every template triangle: no allocation, no guard.
int pointWeight(WeightMapId map, PointId point, double *weight) {
    float w = 0;
    bool held = map && reinterpret_cast<const WeightView *>(map)->weight(
                           idLayer(reinterpret_cast<uintptr_t>(point)), pointIndex(point), w);
    if (weight) *weight = held ? double(w) : 0.0;
    return held ? 1 : 0;
}

WeightMapFuncs gWeightMaps = {findWeightMap, pointWeight};

}  // namespace

StateQueryFuncs *stateQueryService() { return &gStateQuery; }
WeightMapFuncs *weightMapService() { return &gWeightMaps; }

// Out of memory, the request is answered as a cancel.
int fileRequest(const char *title, const char *name, const char *folder, char *buffer, int length) {
    std::optional<std::string> answer;
    if (!qh::guarded(false, [&] {
            answer = qh::answerFileRequest(title ? title : "", name ? name : "", folder ? folder : "");
            return true;
        }))
        return 0;
    if (!answer) return 0;
    if (buffer && length > 0) {
        size_t n = std::min(answer->size(), size_t(length) - 1);
        std::memcpy(buffer, answer->data(), n);
        buffer[n] = '\0';
    }
    return 1;
}

void offerModelerServices(Model &model) {
    bindModel(&model);
    qh::HostCore &core = qh::core();
    core.offer(QDL_SERVICE_MESSAGES, qh::messageService());
    core.offer(QDL_SERVICE_MONITOR, qh::monitorService());
    core.offer(QDL_SERVICE_REQUEST, requestService());
    core.offer(QDL_SERVICE_STATE_QUERY, stateQueryService());
    core.offer(QDL_SERVICE_FILE_REQUEST, reinterpret_cast<void *>(&fileRequest));
    core.offer(QDL_SERVICE_WEIGHT_MAPS, weightMapService());
}

}  // namespace qm
