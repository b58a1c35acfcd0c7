// The CommandSequence record: command lookup, command execution with its log event and the
// scripted failure, and mesh-edit sessions for counting and scanning.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "commands.h"
#include "headless/common/host_core.h"
#include "services.h"

namespace qm {

namespace {

// Set by `bindModel` and not owned here. The entries below dereference it without a null check, so
// a model must be bound before the host calls them.
Model *gModel = nullptr;

// ---- commands -------------------------------------------------------------------------------

qh::Json argumentJson(const RequestValue &v) {
    switch (v.type) {
    case QDL_TYPE_TEXT: {
        const char *t = tvText(&v);
        if (!t) return qh::Json::array({"string", nullptr});
        int32_t length = tvTextLength(&v);
        // A positive length is only an upper bound: "MOVE" with length 10 still gives four
        // characters, because strnlen stops at the zero. A length of zero or less reads up to the
        // terminator. `Args::text` cuts the same way, so the log shows the text the command sees.
        std::string s = length > 0 ? std::string(t, strnlen(t, size_t(length))) : std::string(t);
        return qh::Json::array({"string", s});
    }
    case QDL_TYPE_INTEGER:
        return qh::Json::array({"int", v.integer});
    case QDL_TYPE_FLOAT:
        return qh::Json::array({"float", qh::numberJson(v.vec[0])});
    case QDL_TYPE_VECTOR:
        return qh::Json::array({"vector", qh::Json::array({qh::numberJson(v.vec[0]),
                                                           qh::numberJson(v.vec[1]),
                                                           qh::numberJson(v.vec[2])})});
    case QDL_TYPE_LAYERS:
        return qh::Json::array({"layers", v.integer});
    default:
        return qh::Json::array({"type " + std::to_string(v.type), v.integer});
    }
}

int lookupCommandEntry(void *, const char *name) { return lookupCommand(name); }

// A command that runs out of memory fails as one that cannot be carried out: SAVE as a write
// that failed, any other as a command that cannot take its operands.
int outOfMemoryResult(int code) { return code == kSave ? QDL_CMD_WRITE_FAILED : QDL_CMD_BAD_ARGUMENTS; }

// Runs the command and logs it.  `result` holds the command's result as soon as it has one, so
// a log event that cannot be made for want of memory leaves the command's own answer.
void runCommand(int code, int argCount, const RequestValue *args, int selectionMode, int &result) {
    std::string why;
    std::optional<int> scripted = qh::takeCommandFailure();
    if (scripted) {
        result = *scripted;
    } else if (!qh::guarded(false, [&] {
                   result = executeCommand(*gModel, code, argCount, args, selectionMode, &why);
                   return true;
               })) {
        result = outOfMemoryResult(code);
        why = "out of memory";
    }
    qh::HostCore &core = qh::core();
    const char *name = commandName(code);
    if (!scripted && result != QDL_CMD_OK) {
        qh::flushRepeatedMessage();
        std::fprintf(stderr, "%s: warning: command %s gave %d: %s\n", core.program.c_str(),
                     name ? name : std::to_string(code).c_str(), result, why.c_str());
    }
    if (core.log.enabled()) {
        qh::Json list = qh::Json::array();
        if (args)
            for (int i = 0; i < argCount; ++i) list.push_back(argumentJson(args[i]));
        core.log.write(qh::Json{{"ev", "command"},
                                {"name", name ? qh::Json(name) : qh::Json(nullptr)},
                                {"mode", selectionMode},
                                {"args", std::move(list)},
                                {"result", result}});
    }
}

int executeCommandEntry(void *, int code, int argCount, const RequestValue *args,
                        int selectionMode, RequestValue *) {
    int result = outOfMemoryResult(code);
    qh::guarded([&] { runCommand(code, argCount, args, selectionMode, result); });
    return result;
}

// ---- mesh-edit sessions ---------------------------------------------------------------------

std::set<MeshEditSession *> gSessions;

// Counts are size_t but the callers return int: 3000000000 is reported as 2147483647 instead of
// wrapping to a negative number.
int clampedCount(size_t n) { return n > size_t(INT_MAX) ? INT_MAX : static_cast<int>(n); }

int countPointsEntry(void *, int selection, int) { return clampedCount(gModel->countPoints(selection)); }

int countPolygonsEntry(void *, int selection, int) {
    return clampedCount(gModel->countPolygons(selection));
}

// Scans the elements that exist when the scan starts, layer by layer in creation order;
// a callback may add geometry without disturbing the scan.
// What a scan answers when the records it hands out cannot be made for want of memory: nonzero,
// as a scan that was stopped, before any callback.
constexpr int kScanOutOfMemory = -1;

// Builds the records of every layer a scan covers before the first callback, so a scan never
// stops for want of memory part of the way through.
bool recordsForScan(int selection, bool polygons) {
    return qh::guarded(false, [&] {
        uint32_t mask = gModel->layersOf(selection);
        for (int li = 0; li < gModel->layerCount(); ++li) {
            if (!(mask & (1u << li))) continue;
            Layer &l = gModel->layer(li);
            if (polygons && l.polygons.size()) gModel->polygonRecord(li, 0);
            if (!polygons && l.points.size()) gModel->findPoint(pointId(li, 0));
        }
        return true;
    });
}

int scanPointsEntry(void *, PointScanFunc callback, void *context, int selection) {
    if (!callback) return 0;
    if (!recordsForScan(selection, false)) return kScanOutOfMemory;
    uint32_t mask = gModel->layersOf(selection);
    for (int li = 0; li < gModel->layerCount(); ++li) {
        if (!(mask & (1u << li))) continue;
        Layer &l = gModel->layer(li);
        size_t n = l.points.size();
        if (int r = l.points.scanRecords(0, n, [&](const PointRecord *p) { return callback(context, p); }))
            return r;
    }
    return 0;
}

int scanPolygonsEntry(void *, PolygonScanFunc callback, void *context, int selection) {
    if (!callback) return 0;
    if (!recordsForScan(selection, true)) return kScanOutOfMemory;
    uint32_t mask = gModel->layersOf(selection);
    for (int li = 0; li < gModel->layerCount(); ++li) {
        if (!(mask & (1u << li))) continue;
        Layer &l = gModel->layer(li);
        size_t n = l.polygons.size();
        int result = 0;
        l.polygonRecords.forRange(0, n, [&](PolygonRecord *p, size_t count, size_t) {
            for (size_t k = 0; k < count && result == 0; ++k) result = callback(context, &p[k]);
        });
        if (result) return result;
    }
    return 0;
}

// Only the first record asked for in a layer needs memory (the layer's records are made then);
// every later one is read where it lies, without the guard, for the samplers' millions.
const PointRecord *pointInfoEntry(void *, PointId id) {
    bool made;
    if (const PointRecord *p = gModel->madePoint(id, made); made) return p;
    return qh::guarded<const PointRecord *>(nullptr, [&] { return gModel->findPoint(id); });
}

const PolygonRecord *polygonInfoEntry(void *, PolygonId id) {
    bool made;
    if (const PolygonRecord *p = gModel->madePolygon(id, made); made) return p;
    return qh::guarded<const PolygonRecord *>(nullptr, [&] { return gModel->findPolygon(id); });
}

// Fills the unit normal; 1 for a normal, 0 for (0, 0, 0) or an unknown polygon.
int polygonNormalEntry(void *, PolygonId id, double normal[3]) {
    if (!normal) return 0;
    // Stays zero when the lookup fails, so the caller's array is written in that case too.
    Vec3 n{0, 0, 0};
    int layer = 0;
    Polygon p;
    if (gModel->polygonOf(id, layer, p)) n = polygonNormal(gModel->layer(layer), p);
    for (int k = 0; k < 3; ++k) normal[k] = n[k];
    return (n[0] != 0 || n[1] != 0 || n[2] != 0) ? 1 : 0;
}

void endMeshEditEntry(MeshEditSession *session, int, int) {
    // Only a pointer still in the set is deleted, so null or a session already ended is ignored.
    if (gSessions.erase(session)) delete session;
}

MeshEditSession *beginMeshEditEntry(void *, int, int, int) {
    return qh::guarded<MeshEditSession *>(nullptr, [] {
        auto s = std::make_unique<MeshEditSession>(MeshEditSession{
            nullptr, countPointsEntry, countPolygonsEntry, scanPointsEntry, scanPolygonsEntry,
            pointInfoEntry, polygonInfoEntry, polygonNormalEntry, endMeshEditEntry});
        s->state = s.get();
        gSessions.insert(s.get());
        return s.release();
    });
}

CommandSequence gSequence = {nullptr, lookupCommandEntry, executeCommandEntry, beginMeshEditEntry};

}  // namespace

// Open sessions follow the new model from their next call, since the entries read `gModel` each
// time.
void bindModel(Model *model) { gModel = model; }
Model &boundModel() { return *gModel; }

CommandSequence *commandSequence() { return &gSequence; }

size_t openSessionCount() { return gSessions.size(); }

void endOpenSessions() {
    // Deletes directly, because `endMeshEditEntry` would erase from the set while this loop walks
    // it.
    for (MeshEditSession *s : gSessions) delete s;
    gSessions.clear();
}

}  // namespace qm
