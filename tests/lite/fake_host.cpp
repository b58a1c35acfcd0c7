// The in-process fake Modeler host.  The plug-in calls plain C functions without user data, so
// each function reaches the test's host through `host()`.
#include "tests/lite/fake_host.h"

#include <math.h>
#include <string.h>

#include <memory>

#include <gtest/gtest.h>

// The requester record the fake host hands out.
struct Requester {
    std::string title;
    std::vector<fake::Control> controls;
    int failAt = 0;  // 1-based control addition that fails, 0 none
    // Counts attempted additions, including the one that fails, so it can run ahead of
    // `controls.size()`.
    int added = 0;
};

namespace fake {

namespace {

// Set by the `FakeHost` constructor and cleared by its destructor. `host()` dereferences it
// unchecked, so a `FakeHost` must be alive before the plug-in calls in. The functions here share
// this one pointer, so keep one host alive at a time.
FakeHost *g_current = nullptr;
// Keeps destroyed requesters allocated until `~FakeHost`, so a pointer kept into their texts still
// reads memory that exists, and finds the poison there.
std::vector<std::unique_ptr<Requester>> g_graveyard;  // destroyed requesters, their texts poisoned

// A command's code is its position here plus `kCodeBase`: SEL_HIDE is 100, PASTE 102, setlayer
// 113. `commandCode` and `commandName` both rely on this order.
const char *const kKnownCommands[] = {"SEL_HIDE", "SEL_UNHIDE", "PASTE", "SCALE", "ROTATE",
                                      "JITTER",   "TRIPLE",     "MOVE",  "BEND",  "TWIST",
                                      "TAPER",    "FIXEDFLEX",  "SAVE",  "setlayer"};
// Must stay above zero, because `lookupCommand` uses 0 to mean "no such command".
const int kCodeBase = 100;

// Identifiers are indexes in disguise and are never dereferenced. The offset of one keeps index 0
// from becoming a null pointer; the reverse mapping turns null into -1, which `pointInfo` and
// `polygonInfo` reject.
PointId pointId(int index) { return reinterpret_cast<PointId>((intptr_t)index + 1); }
int pointIndex(PointId id) { return (int)(reinterpret_cast<intptr_t>(id) - 1); }
PolygonId polygonId(int index) { return reinterpret_cast<PolygonId>((intptr_t)index + 1); }
int polygonIndex(PolygonId id) { return (int)(reinterpret_cast<intptr_t>(id) - 1); }

// ---- messages ----
void info(const char *text, const char *second) {
    FakeHost &h = host();
    // A null `second` is stored as nullopt, so a test can tell it from an empty string.
    h.messageLog.push_back({false, text, second ? std::optional<std::string>(second) : std::nullopt});
    h.trace.push_back(std::string("info:") + text);
}
void error(const char *text, const char *second) {
    FakeHost &h = host();
    h.messageLog.push_back({true, text, second ? std::optional<std::string>(second) : std::nullopt});
    h.trace.push_back(std::string("error:") + text);
}

// The lowest layer of a mask (-1 for none).
int firstLayer(uint32_t mask) {
    // Scans upward from bit 0: mask 12 (bits 2 and 3) gives 2.
    for (int b = 0; b < 32; ++b)
        if (mask & (1u << b)) return b;
    return -1;
}

// ---- commands ----
int lookupCommand(void *, const char *name) {
    FakeHost &h = host();
    h.trace.push_back(std::string("lookupCommand:") + name);
    // Overrides the table, so a test can withhold a command the fake otherwise knows. The trace
    // entry is already written, so a refused lookup still shows.
    if (h.unknownCommands.count(name)) return 0;
    return h.commandCode(name);
}

int executeCommand(void *, int code, int argCount, const RequestValue *args, int mode,
                   RequestValue *) {
    FakeHost &h = host();
    Command c;
    c.name = commandName(code);
    c.mode = mode;
    for (int i = 0; i < argCount; ++i) {
        c.args.push_back(args[i]);
        // One entry is pushed per argument, text or not, so `texts[i]` belongs to `args[i]`.
        c.texts.push_back(args[i].type == QDL_TYPE_TEXT && tvText(&args[i]) ? tvText(&args[i]) : "");
    }
    // Taken before this command is logged, so it is the command's own 0-based number, as
    // `failCall` expects.
    int index = (int)h.commandLog.size();
    int result = c.name.empty() ? QDL_CMD_UNKNOWN : 0;
    // The later test wins: a fault for this call number replaces one for the command name, and
    // both replace the unknown-command result. With PASTE mapped to 7 and call 2 to 9, a PASTE
    // that is call 2 returns 9 and other PASTEs return 7.
    if (h.failCommand.count(c.name)) result = h.failCommand[c.name];
    if (h.failCall.count(index)) result = h.failCall[index];
    // The argument is a bit mask, not a layer number: 4 selects bit 2, the third layer.
    if (c.name == "setlayer" && argCount == 1) h.editedMask = (uint32_t)args[0].integer;
    // A failed PASTE or an empty clipboard leaves the layers as they were. Otherwise all edited
    // layers stop being empty, but the points are credited to the lowest one, the layer
    // `countPoints` reports. With mask 4 and three clipboard points, `layerPoints[2]` grows by 3.
    if (c.name == "PASTE" && result == 0 && h.clipboardPoints > 0) {
        h.emptyMask &= ~h.editedMask;
        h.layerPoints[firstLayer(h.editedMask)] += h.clipboardPoints;
    }
    c.result = result;
    h.commandLog.push_back(c);
    h.trace.push_back("command:" + c.name);
    return result;
}

// ---- mesh-edit session ----
int countPoints(void *, int selection, int) {
    FakeHost &h = host();
    if (selection == QDL_LAYERS_TEMPLATE) return (int)h.points.size();
    if (selection == QDL_LAYERS_FIRST_EDITED) {
        // Uses `find` rather than `[]`, so asking about a layer without pastes adds no entry to
        // `layerPoints`.
        auto at = h.layerPoints.find(firstLayer(h.editedMask));
        return at == h.layerPoints.end() ? 0 : at->second;
    }
    return 0;
}
int countPolygons(void *, int selection, int) {
    return selection == QDL_LAYERS_TEMPLATE ? (int)host().polygons.size() : 0;
}
int scanPoints(void *, PointScanFunc callback, void *context, int selection) {
    FakeHost &h = host();
    if (selection != QDL_LAYERS_TEMPLATE) return 0;
    for (size_t i = 0; i < h.points.size(); ++i) {
        // The record is a local that lasts for one callback; a callback must copy what it wants to
        // keep.
        PointRecord rec{pointId((int)i), {h.points[i][0], h.points[i][1], h.points[i][2]}};
        int r = callback(context, &rec);
        // A nonzero callback result ends the scan at once and becomes the scan's own result.
        if (r) return r;
    }
    return 0;
}

// Polygon records live here while the session uses them.
std::vector<std::vector<PointId>> g_polygonPoints;
// One shared record per kind: the next `polygonInfo` or `pointInfo` call overwrites what the
// previous one returned.
PolygonRecord g_polygonRecord;
PointRecord g_pointRecord;

// Needs `g_polygonPoints` to have a slot for `index` already; both callers size it first.
const PolygonRecord *recordOf(int index) {
    FakeHost &h = host();
    std::vector<PointId> ids;
    for (int p : h.polygons[index]) ids.push_back(pointId(p));
    g_polygonPoints[index] = ids;
    // Points into the stored vector, not the local `ids`, which is gone once this returns.
    g_polygonRecord = PolygonRecord{polygonId(index), (int32_t)ids.size(),
                                    g_polygonPoints[index].data()};
    return &g_polygonRecord;
}

int scanPolygons(void *, PolygonScanFunc callback, void *context, int selection) {
    FakeHost &h = host();
    if (selection != QDL_LAYERS_TEMPLATE) return 0;
    g_polygonPoints.assign(h.polygons.size(), {});
    for (size_t i = 0; i < h.polygons.size(); ++i) {
        // Copied out of the shared record, so a callback that calls `polygonInfo` doesn't change
        // the record it was handed.
        PolygonRecord rec = *recordOf((int)i);
        int r = callback(context, &rec);
        if (r) return r;
    }
    return 0;
}
const PointRecord *pointInfo(void *, PointId id) {
    FakeHost &h = host();
    int i = pointIndex(id);
    if (i < 0 || i >= (int)h.points.size()) return nullptr;
    g_pointRecord = PointRecord{id, {h.points[i][0], h.points[i][1], h.points[i][2]}};
    return &g_pointRecord;
}
const PolygonRecord *polygonInfo(void *, PolygonId id) {
    int i = polygonIndex(id);
    if (i < 0 || i >= (int)host().polygons.size()) return nullptr;
    // The mesh may have grown since the last scan, or no scan may have run, so the slots are
    // matched to it here.
    g_polygonPoints.resize(host().polygons.size());
    return recordOf(i);
}
// The Newell normal scaled to unit length; zero for fewer than three points or no area.
int polygonNormal(void *, PolygonId id, double normal[3]) {
    FakeHost &h = host();
    // The index is used unchecked, so the identifier must name an existing polygon.
    const std::vector<int> &poly = h.polygons[polygonIndex(id)];
    double n[3] = {0, 0, 0};
    if (poly.size() >= 3) {
        for (size_t i = 0; i < poly.size(); ++i) {
            // Each edge adds to the sum, the modulo closing the loop. For (0,0,0), (2,0,0),
            // (0,2,0) only the middle edge counts: n[2] = (2-0)*(0+2) = 4, twice the area, which
            // scales to (0,0,1).
            const Vec3 &a = h.points[poly[i]], &b = h.points[poly[(i + 1) % poly.size()]];
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
    }
    double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) normal[k] = len > 0 ? n[k] / len : 0.0;
    return 0;
}
void endMeshEdit(MeshEditSession *, int code, int) {
    // Paired with the increment in `beginMeshEdit`: a nonzero `openSessions` at the end of a test
    // means a session was not closed.
    host().openSessions--;
    host().sessionEndCodes.push_back(code);
}
MeshEditSession *beginMeshEdit(void *, int, int, int) {
    FakeHost &h = host();
    // Returns before counting, since a refused session has no matching end call.
    if (h.noSession) return nullptr;
    h.openSessions++;
    return &h.session;
}

// ---- requesters ----
Requester *createRequester(const char *title) {
    FakeHost &h = host();
    h.trace.push_back(std::string("create:") + title);
    if (h.failCreate.count(title)) return nullptr;
    auto *r = new Requester;
    r->title = title;
    auto f = h.failAddControl.find(title);
    if (f != h.failAddControl.end()) r->failAt = f->second;
    return r;
}
int addRequesterControl(Requester *r, const char *label, const ControlDescription *d) {
    r->added++;
    // With `failAt` 2, the second addition gives -1 and stores nothing; a third would succeed and
    // get handle 1.
    if (r->failAt == r->added) return -1;
    Control c;
    c.label = label;
    c.type = d->type;
    c.width = 0;
    // `data` is read by control type: these two types carry a null-terminated item list, the
    // others a width.
    if (d->type == QDL_TYPE_CHOICE || d->type == QDL_TYPE_TEXTLINES) {
        for (const char *const *item = d->data.items; item && *item; ++item) c.items.push_back(*item);
    } else {
        c.width = d->data.width;
    }
    memset(&c.value, 0, sizeof c.value);
    r->controls.push_back(c);
    // The handle is the index into `controls`; the value functions look it up with `at`, which
    // throws on a bad handle such as -1.
    return (int)r->controls.size() - 1;
}
int setRequesterValue(Requester *r, int handle, const RequestValue *value) {
    Control &c = r->controls.at(handle);
    c.value = *value;
    if (c.type == QDL_TYPE_TEXT) {
        const char *t = tvText(value);
        // Copied by length into the control's own string, so later reads don't depend on the
        // caller's buffer.
        c.text = t ? std::string(t, (size_t)tvTextLength(value)) : "";
    }
    return 0;
}
int getRequesterValue(Requester *r, int handle, RequestValue *value) {
    Control &c = r->controls.at(handle);
    value->type = c.type;
    switch (c.type) {
        case QDL_TYPE_CHOICE:
        case QDL_TYPE_INTEGER: value->integer = c.value.integer; break;
        case QDL_TYPE_FLOAT: value->vec[0] = c.value.vec[0]; break;
        case QDL_TYPE_VECTOR: memcpy(value->vec, c.value.vec, sizeof value->vec); break;
        case QDL_TYPE_TEXT: tvSetText(value, c.text.data(), (int32_t)c.text.size()); break;
        default: break;
    }
    return 0;
}

// Puts a test's value into a control, as a user would type or pick it.
void applyValue(Control &c, const Value &v, const std::string &title) {
    switch (c.type) {
        case QDL_TYPE_CHOICE:
            // A string picks an item by its text, the last one if texts repeat; an int is taken as
            // the index without a range check. An unmatched text fails the test and stores -1.
            if (auto *s = std::get_if<std::string>(&v)) {
                int found = -1;
                for (size_t i = 0; i < c.items.size(); ++i)
                    if (c.items[i] == *s) found = (int)i;
                if (found < 0) ADD_FAILURE() << "no item " << *s << " in " << c.label << " of " << title;
                c.value.integer = found;
            } else {
                c.value.integer = std::get<int>(v);
            }
            break;
        case QDL_TYPE_INTEGER: c.value.integer = std::get<int>(v); break;
        case QDL_TYPE_FLOAT:
            // Accepts an int too, so a test can write 5 for 5.0. The other cases are strict:
            // `std::get` throws when the variant holds another type.
            c.value.vec[0] = std::holds_alternative<int>(v) ? std::get<int>(v) : std::get<double>(v);
            break;
        case QDL_TYPE_VECTOR: {
            Vec3 x = std::get<Vec3>(v);
            memcpy(c.value.vec, x.data(), sizeof c.value.vec);
            break;
        }
        case QDL_TYPE_TEXT: c.text = std::get<std::string>(v); break;
        default: ADD_FAILURE() << "control " << c.label << " takes no value";
    }
    c.value.type = c.type;
}

Control *findControl(Requester *r, const std::string &address) {
    if (!address.empty() && address[0] == '#') {
        // "#3" means the third control, text lines included, which reaches controls whose labels
        // repeat. "#0" or a number past the end gives null.
        size_t n = std::stoul(address.substr(1));
        return n >= 1 && n <= r->controls.size() ? &r->controls[n - 1] : nullptr;
    }
    Control *found = nullptr;
    for (Control &c : r->controls) {
        // Text lines take no value, so one that shares a label with a real control doesn't make
        // the address ambiguous.
        if (c.type == QDL_TYPE_TEXTLINES || c.label != address) continue;
        if (found) return nullptr;  // ambiguous
        found = &c;
    }
    return found;
}

int postRequester(Requester *r) {
    FakeHost &h = host();
    h.trace.push_back("post:" + r->title);
    // Snapshot taken before the answer is applied: a showing holds what the plug-in put in the
    // controls, not what the test entered.
    Showing s{r->title, r->controls, false};
    if (h.answers.empty()) {
        h.showings.push_back(s);
        return 0;
    }
    Answer a = h.answers.front();
    // Removed before the title check, so a mismatched answer is used up too and the requester
    // closes as cancelled.
    h.answers.erase(h.answers.begin());
    if (a.title != r->title) {
        ADD_FAILURE() << "requester \"" << r->title << "\" shown, \"" << a.title << "\" expected";
        h.showings.push_back(s);
        return 0;
    }
    s.accepted = a.ok;
    h.showings.push_back(s);
    if (!a.ok) return 0;
    for (auto &[address, value] : a.set) {
        Control *c = findControl(r, address);
        if (!c) {
            // A bad address fails the test, but the remaining values are still applied and the
            // requester is still accepted.
            ADD_FAILURE() << "no single control \"" << address << "\" in " << r->title;
            continue;
        }
        applyValue(*c, value, r->title);
    }
    return 1;
}

// The host's copies of texts die with the requester: poison them so a late read shows.
void destroyRequester(Requester *r) {
    host().trace.push_back("destroy:" + r->title);
    // Overwrites in place, keeping length and buffer, so a stale pointer reads '#' characters.
    for (Control &c : r->controls) std::fill(c.text.begin(), c.text.end(), '#');
    g_graveyard.emplace_back(r);
}

// ---- monitor ----
void initMonitor(void *, int total) { host().trace.push_back("monitor:init " + std::to_string(total)); }
int stepMonitor(void *, int increment) {
    FakeHost &h = host();
    h.monitorSteps += increment;
    h.trace.push_back("monitor:step");
    // Compares the running total over all monitors for equality, so a step that jumps past the
    // number doesn't stop: increments of 2 never hit 3.
    return h.stopAtStep && *h.stopAtStep == h.monitorSteps ? 1 : 0;
}
void doneMonitor(void *) { host().trace.push_back("monitor:done"); }
Monitor *createMonitor(const char *title, const char *) {
    FakeHost &h = host();
    h.monitorTitles.push_back(title);
    h.trace.push_back(std::string("monitor:create ") + title);
    if (h.noMonitor) return nullptr;
    h.monitorsAlive++;
    return &h.monitor;
}
void destroyMonitor(Monitor *) {
    host().monitorsAlive--;
    host().trace.push_back("monitor:destroy");
}

// ---- state query, file request ----
int queryLayerCount() { return host().layerCount; }
uint32_t queryLayerMask(int which) {
    return which == QDL_MASK_EDITED ? host().editedMask : which == QDL_MASK_EMPTY ? host().emptyMask : 0;
}
int fileRequestFunc(const char *title, const char *name, const char *folder, char *buffer,
                    int length) {
    FakeHost &h = host();
    // Recorded before the answer is written, so `bufferBefore` keeps the plug-in's initial text.
    h.fileRequests.push_back({title, name, folder, buffer, length});
    h.trace.push_back(std::string("file:") + title);
    // Both an empty queue and a nameless answer cancel; the nameless one is also removed from the
    // queue.
    if (h.fileAnswers.empty() || !h.fileAnswers.front().name) {
        if (!h.fileAnswers.empty()) h.fileAnswers.erase(h.fileAnswers.begin());
        return 0;
    }
    std::string answer = *h.fileAnswers.front().name;
    h.fileAnswers.erase(h.fileAnswers.begin());
    // Leaves room for the terminator, so `length` must be at least 1. With length 5, "rocks"
    // arrives as "rock".
    size_t n = std::min(answer.size(), (size_t)length - 1);
    memcpy(buffer, answer.data(), n);
    buffer[n] = '\0';
    return 1;
}

}  // namespace

FakeHost &host() { return *g_current; }

std::string commandName(int code) {
    int i = code - kCodeBase;
    int count = (int)(sizeof kKnownCommands / sizeof kKnownCommands[0]);
    // An out-of-range code gives "", which `executeCommand` turns into `QDL_CMD_UNKNOWN`.
    return i >= 0 && i < count ? kKnownCommands[i] : "";
}

void *lookupService(const char *name, void *) {
    FakeHost &h = host();
    h.lookups.push_back(name);
    h.trace.push_back(std::string("lookup:") + name);
    std::string n = name;
    if (h.missingServices.count(n)) return nullptr;
    // Returns the address of the host's own table, so a function a test replaces later still takes
    // effect. The file request below is the function pointer itself, so that one must be replaced
    // before the lookup.
    if (n == QDL_SERVICE_MESSAGES) return &h.messages;
    if (n == QDL_SERVICE_REQUEST) return &h.requests;
    if (n == QDL_SERVICE_MONITOR) return &h.monitors;
    if (n == QDL_SERVICE_STATE_QUERY) return &h.stateQuery;
    if (n == QDL_SERVICE_FILE_REQUEST) return reinterpret_cast<void *>(h.fileRequest);
    if (n == QDL_SERVICE_WEIGHT_MAPS) return &h.weightMapService;
    return nullptr;
}

namespace {

// ---- weight maps: an identifier is the map's entry in `weightMaps` ----
int findWeightMap(const char *name, WeightMapId *map) {
    FakeHost &h = host();
    *map = nullptr;
    h.trace.push_back(std::string("findWeightMap:") + name);
    if (h.weightMapsOutOfMemory) return QDL_WEIGHT_MAP_NO_MEMORY;
    auto at = h.weightMaps.find(name);
    if (at == h.weightMaps.end()) return QDL_WEIGHT_MAP_NONE;
    *map = reinterpret_cast<WeightMapId>(&at->second);
    return QDL_WEIGHT_MAP_FOUND;
}

int pointWeight(WeightMapId map, PointId point, double *weight) {
    // Counts reads for points without a weight as well.
    ++host().weightReads;
    const auto &weights = *reinterpret_cast<const std::map<int, double> *>(map);
    auto at = weights.find(pointIndex(point));
    *weight = at == weights.end() ? 0.0 : at->second;
    // The return value separates a point with no entry (0) from one whose stored weight is 0.0
    // (1).
    return at == weights.end() ? 0 : 1;
}

}  // namespace

FakeHost::FakeHost() {
    // The tables below also carry `this`, but the functions ignore that argument and go through
    // `host()`.
    g_current = this;
    messages = {info, error};
    commands = {this, lookupCommand, executeCommand, beginMeshEdit};
    session = {this,      countPoints,   countPolygons, scanPoints,
               scanPolygons, pointInfo, polygonInfo,   polygonNormal, endMeshEdit};
    requests = {createRequester, addRequesterControl, setRequesterValue,
                getRequesterValue, postRequester, destroyRequester};
    monitors = {createMonitor, destroyMonitor};
    monitor = {this, initMonitor, stepMonitor, doneMonitor};
    stateQuery = {queryLayerCount, queryLayerMask};
    fileRequest = fileRequestFunc;
    weightMapService = {findWeightMap, pointWeight};
}

FakeHost::~FakeHost() {
    g_graveyard.clear();
    g_current = nullptr;
}

int FakeHost::addPoint(double x, double y, double z) {
    points.push_back({x, y, z});
    return (int)points.size() - 1;
}
void FakeHost::addPolygon(std::vector<int> pointIndexes) { polygons.push_back(std::move(pointIndexes)); }
void FakeHost::addTriangle(Vec3 a, Vec3 b, Vec3 c) {
    // Adds three fresh points each time, so neighbouring triangles share no point indexes.
    int i = addPoint(a[0], a[1], a[2]), j = addPoint(b[0], b[1], b[2]), k = addPoint(c[0], c[1], c[2]);
    addPolygon({i, j, k});
}

void FakeHost::answer(const std::string &title, std::vector<std::pair<std::string, Value>> set) {
    answers.push_back({title, true, std::move(set)});
}
void FakeHost::cancel(const std::string &title) { answers.push_back({title, false, {}}); }

std::vector<std::string> FakeHost::commandNames() const {
    std::vector<std::string> out;
    for (const Command &c : commandLog) out.push_back(c.name);
    return out;
}
std::vector<std::string> FakeHost::errors() const {
    std::vector<std::string> out;
    for (const Message &m : messageLog)
        if (m.error) out.push_back(m.text);
    return out;
}
std::vector<std::string> FakeHost::infos() const {
    std::vector<std::string> out;
    for (const Message &m : messageLog)
        if (!m.error) out.push_back(m.text);
    return out;
}
const Showing *FakeHost::lastShowing(const std::string &title) const {
    // Searches from the newest showing back. The pointer refers into `showings`, so another posted
    // requester can invalidate it.
    for (auto it = showings.rbegin(); it != showings.rend(); ++it)
        if (it->title == title) return &*it;
    return nullptr;
}
int FakeHost::commandCode(const std::string &name) const {
    int count = (int)(sizeof kKnownCommands / sizeof kKnownCommands[0]);
    // Exact, case-sensitive match. `unknownCommands` is not consulted here, so a withheld command
    // still reports its table code.
    for (int i = 0; i < count; ++i)
        if (name == kKnownCommands[i]) return kCodeBase + i;
    return 0;
}

}  // namespace fake
