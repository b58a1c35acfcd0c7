// "LWM: State Query", "File Request" and the registration of every Modeler service.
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

}  // namespace

StateQueryFuncs *stateQueryService() { return &gStateQuery; }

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
}

}  // namespace qm
