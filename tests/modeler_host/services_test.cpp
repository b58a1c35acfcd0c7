// The Modeler host's service records as a plug-in sees them: the command sequence (lookup,
// execution with its log event and the scripted failure), mesh-edit sessions (counts, scans,
// records, normals), "LWM: State Query", "LWM: Dynamic Request", "File Request" and "Weight
// Maps".
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "headless/modeler/commands.h"
#include "headless/modeler/model.h"
#include "headless/modeler/services.h"
#include "tests/support/test_support.h"

namespace {

using qm::Model;
using qm::Vec3;

// Each test gets a fresh model behind the services and a run of its own.
struct Services : ::testing::Test {
    // Ten layers: the counts and masks the tests expect, such as 0x3FF for ten empty layers,
    // follow from this number.
    std::unique_ptr<Model> model = std::make_unique<Model>(10);
    // The host core keeps a plain pointer to this run, so a test scripts failures, dialogs and
    // file answers by changing it here, before the call that reads them.
    qh::ScriptRun scriptRun;
    std::string logPath;

    // The host core is shared by the whole process, so what an earlier test left in it is reset
    // here. The call counter at zero is what makes a scripted failCall count from this test's
    // first command, and the cursors at zero make its script start at the first entry.
    void SetUp() override {
        qm::offerModelerServices(*model);
        qh::HostCore &c = qh::core();
        c.program = "quendal-modeler";
        c.run = &scriptRun;
        c.dialogCursor = c.fileCursor = 0;
        c.commandCalls = c.monitorSteps = 0;
        logPath = qt::scratchDir() + "/log.jsonl";
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test goes on to read
        // a log that was not opened; TearDown still runs.
        ASSERT_TRUE(c.log.open(logPath));
    }
    // A test that leaves early on a failed ASSERT may still have a session open, so sessions are
    // ended here, while the model still exists. The run pointer is cleared because scriptRun is
    // destroyed with the fixture.
    void TearDown() override {
        qm::endOpenSessions();
        qh::core().run = nullptr;
    }
    // The lookup gives an untyped pointer and the cast checks nothing: T must be the record type
    // that belongs to the name.
    template <class T>
    T *service(const char *name) {
        return static_cast<T *>(qh::lookupService(name, nullptr));
    }
    // Reads the log file afresh at each call, so it gives the events written up to that moment, in
    // log order, while the host still has the log open.
    std::vector<qt::Json> events(const std::string &ev) {
        return qt::eventsOf(qt::readLog(logPath), ev);
    }
};

RequestValue vec(double x, double y, double z) { return tvVector(x, y, z); }

// ---- "LWM: State Query" ---------------------------------------------------------------------

TEST_F(Services, StateQueryGivesTheLayerCountEditedAndEmptyMasks) {
    auto *q = service<StateQueryFuncs>(QDL_SERVICE_STATE_QUERY);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->layerCount(), 10);
    // Nothing has set the edited mask yet: a new model starts with layer 1 (bit 0) as its edited
    // layer.
    EXPECT_EQ(q->layerMask(QDL_MASK_EDITED), 1u);
    EXPECT_EQ(q->layerMask(QDL_MASK_EMPTY), 0x3FFu);

    // Edited: layer 3 (bit 2); only layers 6 and 8 (bits 5 and 7) stay empty.
    model->setEditedMask(1u << 2);
    // Eight of the ten layers get a point, which leaves 0x20 | 0x80 = 0xA0 as the mask of empty
    // ones.
    for (int i = 0; i < 10; ++i)
        if (i != 5 && i != 7) model->addPoint(i, {0, 0, 0});
    EXPECT_EQ(q->layerMask(QDL_MASK_EDITED), 4u);
    EXPECT_EQ(q->layerMask(QDL_MASK_EMPTY), (1u << 5) | (1u << 7));
    // A selector that is neither of the two masks answers 0 and not an error.
    EXPECT_EQ(q->layerMask(0), 0u);

    // Hidden geometry still makes a layer non-empty; a polygon alone does too.
    qm::selHide(*model, true);
    EXPECT_EQ(q->layerMask(QDL_MASK_EMPTY), (1u << 5) | (1u << 7));
}

// 32 layers use up the 32 bits of the mask. A mask worked out as (1u << count) - 1 would shift by
// the full width here, which C++ leaves undefined, so this count is the edge case. The test gets
// by without the fixture's run and log.
TEST(StateQueryLayers, ThirtyTwoLayersFillTheMask) {
    Model m(32);
    qm::offerModelerServices(m);
    auto *q = static_cast<StateQueryFuncs *>(qh::lookupService(QDL_SERVICE_STATE_QUERY, nullptr));
    EXPECT_EQ(q->layerCount(), 32);
    EXPECT_EQ(q->layerMask(QDL_MASK_EMPTY), 0xFFFFFFFFu);
}

TEST_F(Services, EveryServiceIsOfferedAndOthersAreNot) {
    for (const char *name : {QDL_SERVICE_MESSAGES, QDL_SERVICE_REQUEST, QDL_SERVICE_MONITOR,
                             QDL_SERVICE_STATE_QUERY, QDL_SERVICE_FILE_REQUEST,
                             QDL_SERVICE_WEIGHT_MAPS})
        EXPECT_NE(qh::lookupService(name, nullptr), nullptr) << name;
    // A name the host does not offer gives null, which a plug-in can test before it uses the
    // service.
    EXPECT_EQ(qh::lookupService("LWPanelServices", nullptr), nullptr);
}

// ---- "Weight Maps" --------------------------------------------------------------------------

// A layer of `n` points along X with the given maps.
qh::ObjectLayer pointsWithMaps(uint32_t n, std::vector<qh::ObjectWeightMap> maps) {
    qh::ObjectLayer l;
    for (uint32_t i = 0; i < n; ++i) l.points.push_back({double(i), 0, 0});
    // A map's entries pair a point index with a weight, and the index counts within this object's
    // own points, starting at 0.
    l.weightMaps = std::move(maps);
    return l;
}

// Maps are found by name among the template layers only; a point's weight comes as the file
// gave it, and a point the map holds nothing for answers 0.
TEST_F(Services, WeightMapsOfTheTemplateLayersAnswerByPoint) {
    std::string error;
    // Layer 2 (the template) twice: the second file's "paint" continues the first's.
    ASSERT_TRUE(model->appendObject(1, pointsWithMaps(4, {{"paint", {{0, 0.5f}, {2, 1.5f}}}}), error));
    // The layer already holds four points, so this object's two become points 4 and 5, and its
    // entry for point 1 must end up at 4 + 1 = 5. "bare" has a name but no entries.
    ASSERT_TRUE(model->appendObject(1, pointsWithMaps(2, {{"paint", {{1, -0.25f}}}, {"bare", {}}}), error));
    // Layer 1 is not a template layer. The test never sets the template mask and relies on a new
    // model having layer 2 as its template.
    ASSERT_TRUE(model->appendObject(0, pointsWithMaps(2, {{"edited", {{0, 1.0f}}}}), error));
    auto *w = service<WeightMapFuncs>(QDL_SERVICE_WEIGHT_MAPS);
    ASSERT_NE(w, nullptr);
    // "other" starts as some non-null address, so finding it null after the failed lookup proves
    // that the service wrote to it.
    WeightMapId paint = nullptr, other = reinterpret_cast<WeightMapId>(&error);
    EXPECT_EQ(w->findWeightMap("missing", &other), QDL_WEIGHT_MAP_NONE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(w->findWeightMap("edited", &other), QDL_WEIGHT_MAP_NONE) << "not a template layer's";
    // From here "other" identifies the "bare" map; it is used again below to read a point that
    // only "paint" has a weight for.
    EXPECT_EQ(w->findWeightMap("bare", &other), QDL_WEIGHT_MAP_FOUND) << "a map without a weight";
    ASSERT_EQ(w->findWeightMap("paint", &paint), QDL_WEIGHT_MAP_FOUND);
    // This becomes point 6 of the layer, after the 4 + 2 points of the two objects.
    model->addPoint(1, {9, 9, 9});  // after the map was read: no weight

    // Points 0 to 3 come from the first object, 4 and 5 from the second, 6 was added by hand. The
    // last three cases are a point of a layer that is no template, a layer number beyond the
    // model's ten, and a null identifier.
    struct Read {
        PointId point;
        int held;
        double weight;
    } reads[] = {
        {qm::pointId(1, 0), 1, 0.5},  {qm::pointId(1, 1), 0, 0.0},   {qm::pointId(1, 2), 1, 1.5},
        {qm::pointId(1, 3), 0, 0.0},  {qm::pointId(1, 5), 1, -0.25}, {qm::pointId(1, 6), 0, 0.0},
        {qm::pointId(0, 0), 0, 0.0},  {qm::pointId(20, 0), 0, 0.0},  {nullptr, 0, 0.0},
    };
    for (const Read &r : reads) {
        // No case expects 7, so a 0.0 read back shows that the service stores a zero even when it
        // answers that it holds nothing.
        double weight = 7;
        EXPECT_EQ(w->pointWeight(paint, r.point, &weight), r.held) << r.point;
        EXPECT_EQ(weight, r.weight) << r.point;
    }
    double weight = 7;
    // The same point has 0.5 in "paint": the weights of two maps on one layer are kept apart.
    EXPECT_EQ(w->pointWeight(other, qm::pointId(1, 0), &weight), 0);
    EXPECT_EQ(weight, 0.0);
    // The identifier stays what it was when found again.
    WeightMapId again = nullptr;
    EXPECT_EQ(w->findWeightMap("paint", &again), QDL_WEIGHT_MAP_FOUND);
    // A plug-in may keep the identifier: a second lookup gives the same one, although the layer
    // gained a point in between.
    EXPECT_EQ(again, paint);
    EXPECT_EQ(w->pointWeight(paint, qm::pointId(1, 2), &weight), 1);
    EXPECT_EQ(weight, 1.5);
}

// ---- the command sequence -------------------------------------------------------------------

TEST_F(Services, ExecuteCommandLogsItsArgumentsAndResult) {
    CommandSequence *cs = qm::commandSequence();
    int rotate = cs->lookupCommand(cs->data, "ROTATE");
    int setlayer = cs->lookupCommand(cs->data, "setlayer");
    ASSERT_NE(rotate, 0);
    // An unknown name looks up as 0, so 0 cannot be the code of a command.
    EXPECT_EQ(cs->lookupCommand(cs->data, "NOPE"), 0);

    RequestValue args[3] = {};
    // A float value travels in the first component of the vector field, which is where the log's
    // ["float",90] comes from.
    args[0].type = QDL_TYPE_FLOAT;
    args[0].vec[0] = 90;
    char axis[] = "XYZ";
    tvSetText(&args[1], axis, 1);  // "X" by its length field
    args[2] = vec(0, 0.5, -1);
    RequestValue result{};
    EXPECT_EQ(cs->executeCommand(cs->data, rotate, 3, args, 1, &result), 0);

    // A layer mask travels in the integer field: 4 is bit 2, layer 3. The null result pointer in
    // the call below is accepted, so a caller may leave it out.
    RequestValue mask{};
    mask.type = QDL_TYPE_LAYERS;
    mask.integer = 4;
    EXPECT_EQ(cs->executeCommand(cs->data, setlayer, 1, &mask, 0, nullptr), 0);
    EXPECT_EQ(model->editedMask(), 4u);

    RequestValue five{};
    five.type = QDL_TYPE_INTEGER;
    five.integer = 5;
    // A single integer does not fit ROTATE, which took a float, a text and a vector above, so the
    // command answers 2. Code 77 belongs to no command and answers 1.
    EXPECT_EQ(cs->executeCommand(cs->data, rotate, 1, &five, 1, nullptr), 2);
    EXPECT_EQ(cs->executeCommand(cs->data, 77, 0, nullptr, 0, nullptr), 1);

    // Four calls give four events: the two that failed are logged as well, and the lookups are
    // not. The unknown code has no name to log, so its name is null.
    auto log = events("command");
    ASSERT_EQ(log.size(), 4u);
    // The dump is compared as text, so the order of the keys and the way numbers are printed (90,
    // not 90.0) are part of what is checked.
    EXPECT_EQ(log[0].dump(), R"({"ev":"command","name":"ROTATE","mode":1,"args":[["float",90],)"
                             R"(["string","X"],["vector",[0,0.5,-1]]],"result":0})");
    EXPECT_EQ(log[1].dump(), R"({"ev":"command","name":"setlayer","mode":0,"args":[["layers",4]],"result":0})");
    EXPECT_EQ(log[2]["args"].dump(), R"([["int",5]])");
    EXPECT_EQ(log[2]["result"], 2);
    EXPECT_TRUE(log[3]["name"].is_null());
    EXPECT_EQ(log[3]["result"], 1);
}

TEST_F(Services, AScriptedFailureReturnsItsCodeWithoutRunningTheCommand) {
    // Calls are counted from 0, so 1 means the second command of the test: the three pastes below
    // answer 0, 9 and 0.
    scriptRun.failCall = 1;
    scriptRun.failCode = 9;
    // The clipboard holds a single point, so the number of points in the layer afterwards is the
    // number of pastes that really ran: two of three.
    model->setClipboard([] {
        qh::ObjectData d;
        d.layers.emplace_back().points = {{1, 2, 3}};
        return d;
    }());
    CommandSequence *cs = qm::commandSequence();
    int paste = cs->lookupCommand(cs->data, "PASTE");
    EXPECT_EQ(cs->executeCommand(cs->data, paste, 0, nullptr, 1, nullptr), 0);
    EXPECT_EQ(cs->executeCommand(cs->data, paste, 0, nullptr, 1, nullptr), 9);
    EXPECT_EQ(cs->executeCommand(cs->data, paste, 0, nullptr, 1, nullptr), 0);
    EXPECT_EQ(model->layer(0).points.size(), 2u);
    auto log = events("command");
    ASSERT_EQ(log.size(), 3u);
    // The scripted failure appears in the log with its code, just like a result the command gave
    // itself.
    EXPECT_EQ(log[1]["result"], 9);
}

// ---- mesh-edit sessions ---------------------------------------------------------------------

struct Collected {
    // These point at the model's own records and are not copies, so they can be compared with what
    // pointInfo and polygonInfo return, and must not be used once the model is gone.
    std::vector<const PointRecord *> points;
    std::vector<const PolygonRecord *> polygons;
    // Zero never matches, because the size is at least 1 by the time it is compared, so by default
    // a scan runs to its end.
    size_t stopAt = 0;  // 1-based element at which the callback answers 42
};

// The record is stored before the comparison, so the element that stops the scan is in the list
// too. 42 is merely a nonzero value that is easy to recognize when the scan hands it back.
int collectPoint(void *context, const PointRecord *p) {
    auto *c = static_cast<Collected *>(context);
    c->points.push_back(p);
    return c->points.size() == c->stopAt ? 42 : 0;
}

int collectPolygon(void *context, const PolygonRecord *p) {
    auto *c = static_cast<Collected *>(context);
    c->polygons.push_back(p);
    return c->polygons.size() == c->stopAt ? 42 : 0;
}

TEST_F(Services, CountsAndScansCoverHiddenAndVisibleInLayerThenCreationOrder) {
    model->setEditedMask((1u << 0) | (1u << 3));
    model->setTemplateMask((1u << 1) | (1u << 2));
    // Layer 4 gets its point before layer 1 does, and X tells where a point belongs: 10 times the
    // layer index plus its place in the layer. The X values a scan collects therefore show its
    // order directly.
    model->addPoint(3, {30, 0, 0});
    model->addPoint(0, {0, 0, 0});
    model->addPoint(0, {1, 0, 0});
    model->addPoint(2, {20, 0, 0});
    model->addPoint(1, {10, 0, 0});
    model->addPoint(1, {11, 0, 0});
    // The point numbers count within the polygon's own layer, so the 0 of the next polygon is the
    // point at X = 20. Polygons of two points and of one are accepted.
    model->addPolygon(1, {0, 1}, model->surfaceId("Edge"));
    model->addPolygon(2, {0}, model->surfaceId("Dot"));
    qm::selHide(*model, true);  // hides layers 1 and 4's elements; they still count

    CommandSequence *cs = qm::commandSequence();
    MeshEditSession *s = cs->beginMeshEdit(cs->data, 0, 0, 1);
    ASSERT_NE(s, nullptr);
    // The first edited layer alone has 2 points; both edited layers have 2 + 1 = 3, and so do the
    // two template layers.
    EXPECT_EQ(s->countPoints(s->state, QDL_LAYERS_FIRST_EDITED, 0), 2);
    EXPECT_EQ(s->countPoints(s->state, QDL_LAYERS_EDITED, 0), 3);
    EXPECT_EQ(s->countPoints(s->state, QDL_LAYERS_TEMPLATE, 0), 3);
    EXPECT_EQ(s->countPolygons(s->state, QDL_LAYERS_TEMPLATE, 0), 2);
    EXPECT_EQ(s->countPolygons(s->state, QDL_LAYERS_EDITED, 0), 0);
    // A layer selector the host does not know counts nothing.
    EXPECT_EQ(s->countPoints(s->state, 7, 0), 0);

    Collected c;
    EXPECT_EQ(s->scanPoints(s->state, collectPoint, &c, QDL_LAYERS_EDITED), 0);
    std::vector<double> xs;
    for (auto *p : c.points) xs.push_back(p->position[0]);
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 30}));
    c = Collected();
    EXPECT_EQ(s->scanPoints(s->state, collectPoint, &c, QDL_LAYERS_TEMPLATE), 0);
    xs.clear();
    for (auto *p : c.points) xs.push_back(p->position[0]);
    EXPECT_EQ(xs, (std::vector<double>{10, 11, 20}));

    // A nonzero callback result stops the scan and comes back.
    c = Collected();
    c.stopAt = 2;
    // The template layers hold the points at 10, 11 and 20; the callback stops at the second, so
    // the one at 20 is never handed over.
    EXPECT_EQ(s->scanPoints(s->state, collectPoint, &c, QDL_LAYERS_TEMPLATE), 42);
    EXPECT_EQ(c.points.size(), 2u);

    // Polygon records name their points; the point records are the model's.
    c = Collected();
    EXPECT_EQ(s->scanPolygons(s->state, collectPolygon, &c, QDL_LAYERS_TEMPLATE), 0);
    ASSERT_EQ(c.polygons.size(), 2u);
    ASSERT_EQ(c.polygons[0]->pointCount, 2);
    // A polygon record holds point identifiers, not point records, so each has to go through
    // pointInfo. Point 1 of layer 2 is the one at X = 11.
    EXPECT_EQ(s->pointInfo(s->state, c.polygons[0]->points[1])->position[0], 11);
    EXPECT_EQ(s->pointInfo(s->state, c.polygons[1]->points[0])->position[0], 20);
    // The scan and the lookup by identifier give the same record, not two equal ones.
    EXPECT_EQ(s->polygonInfo(s->state, c.polygons[1]->id), c.polygons[1]);
    // Null, a point index past the end and a layer past the tenth are each answered with null.
    EXPECT_EQ(s->pointInfo(s->state, nullptr), nullptr);
    EXPECT_EQ(s->pointInfo(s->state, qm::pointId(1, 99)), nullptr);
    EXPECT_EQ(s->polygonInfo(s->state, qm::polygonId(40, 0)), nullptr);

    EXPECT_EQ(qm::openSessionCount(), 1u);
    // endMeshEdit takes the session itself, where the other calls take its state.
    s->endMeshEdit(s, 0, 0);
    EXPECT_EQ(qm::openSessionCount(), 0u);
}

TEST_F(Services, RecordsStayPutWhileCommandsAddGeometry) {
    model->addPoint(0, {1, 2, 3});
    CommandSequence *cs = qm::commandSequence();
    MeshEditSession *s = cs->beginMeshEdit(cs->data, 0, 0, 1);
    const PointRecord *p = s->pointInfo(s->state, qm::pointId(0, 0));
    // Storage that moved its elements as it grew would leave p dangling long before 5000
    // additions. Both the address and a value read through the old pointer are checked.
    for (int i = 0; i < 5000; ++i) model->addPoint(0, {0, 0, 0});
    EXPECT_EQ(p, s->pointInfo(s->state, qm::pointId(0, 0)));
    EXPECT_EQ(p->position[2], 3);
    s->endMeshEdit(s, 0, 0);
}

// A layer's records are made when a plug-in first reads one; from then on the records are the
// geometry: a command's moves and splits show in records handed out before, and the records stay
// where they are across block boundaries.
TEST_F(Services, RecordsHandedOutShowWhatCommandsDoLater) {
    qh::ObjectData quad;
    // Point 2 lies at (1, 0, 1), so the MOVE by 0.5 below must bring its X to 1.5 in the record
    // already handed out.
    quad.layers.push_back({0, "", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{{0, 1, 2, 3}, "Q"}}, {}});
    model->setClipboard(quad);
    CommandSequence *cs = qm::commandSequence();
    // The arguments are taken by value, because executeCommand gets a pointer to them and a
    // temporary list at the call would have no other owner.
    auto run = [&](const char *name, std::vector<RequestValue> args, int mode) {
        return cs->executeCommand(cs->data, cs->lookupCommand(cs->data, name),
                                  static_cast<int>(args.size()), args.data(), mode, nullptr);
    };
    ASSERT_EQ(run("PASTE", {}, 1), 0);
    MeshEditSession *s = cs->beginMeshEdit(cs->data, 0, 0, 1);
    const PointRecord *p = s->pointInfo(s->state, qm::pointId(0, 2));
    const PolygonRecord *q = s->polygonInfo(s->state, qm::polygonId(0, 0));
    ASSERT_TRUE(p && q);
    EXPECT_EQ(q->pointCount, 4);
    ASSERT_EQ(run("MOVE", {vec(0.5, 0, 0)}, 1), 0);
    EXPECT_EQ(p->position[0], 1.5);
    ASSERT_EQ(run("TRIPLE", {}, 1), 0);
    // The split reuses the quad's record for the first triangle, points 0, 1 and 2, and the other
    // triangle becomes a new polygon. A plug-in that held the quad's record therefore now sees
    // three points in it.
    EXPECT_EQ(q->pointCount, 3);
    EXPECT_EQ(q->points[2], qm::pointId(0, 2));
    RequestValue selected = tvString("SELECTED", 0);
    // Each round adds 4 points and 1 polygon. The clipboard still holds the untouched quad, so
    // these copies are neither moved nor tripled.
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(run("PASTE", {}, 1), 0);
        ASSERT_EQ(run("SEL_HIDE", {selected}, 0), 0);
    }
    EXPECT_EQ(p, s->pointInfo(s->state, qm::pointId(0, 2)));
    EXPECT_EQ(q, s->polygonInfo(s->state, qm::polygonId(0, 0)));
    // One paste before the loop and 20000 in it make 20001 * 4 = 80004 points, so the last has
    // index 80003. It is the fourth corner of a quad, at Z = 1.
    const PointRecord *last = s->pointInfo(s->state, qm::pointId(0, 4 * 20001 - 1));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->position[2], 1);
    EXPECT_EQ(s->countPolygons(s->state, 0, 0), 20001 + 1);  // the first quad was tripled
    s->endMeshEdit(s, 0, 0);
}

// The result is 1 when the polygon has a normal and 0 when it has none; the expected normal is
// then zero in each component. "what" also names the test.
struct NormalCase {
    const char *what;
    std::vector<Vec3> points;
    Vec3 normal;
    int result;
};

class PolygonNormal : public Services, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(PolygonNormal, IsTheUnitNewellNormalOrZero) {
    const NormalCase &c = GetParam();
    std::vector<uint32_t> ids;
    // addPoint returns the new point's index within its layer, which is the form addPolygon takes.
    for (const Vec3 &p : c.points) ids.push_back(model->addPoint(0, p));
    model->addPolygon(0, ids, 0);
    CommandSequence *cs = qm::commandSequence();
    MeshEditSession *s = cs->beginMeshEdit(cs->data, 0, 0, 1);
    // The sevens must be overwritten in the degenerate cases too: the call has to store zeros, not
    // just answer 0.
    double n[3] = {7, 7, 7};
    EXPECT_EQ(s->polygonNormal(s->state, qm::polygonId(0, 0), n), c.result);
    // Scaling to unit length may round, so the components get a few units in the last place of
    // slack.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.normal[k], 1e-15) << k;
    s->endMeshEdit(s, 0, 0);
}

// For the quad in XZ, the Y part of Newell's sum, (z - next z) * (x + next x) over the edges, is 0
// + 0 + 2 * 4 + 0 = 8, twice the area of 4. The X and Z parts are 0, so scaling gives (0, 1, 0).
// Reversing the order of the points flips the sign, as the two triangles show. Points on one line,
// or fewer than three, sum to zero, and there is no length to divide by.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonNormal,
    ::testing::Values(
        NormalCase{"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1},
        NormalCase{"triangle turned", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}, 1},
        NormalCase{"quad in XZ", {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}}, {0, 1, 0}, 1},
        // A bent quad: its corners alternate up and down, the Newell normal stays upright.
        NormalCase{"bent quad", {{-1, 0, -1}, {-1, 0.5, 1}, {1, 0, 1}, {1, 0.5, -1}}, {0, 1, 0}, 1},
        NormalCase{"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}, 0},
        NormalCase{"two points", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}, 0},
        NormalCase{"one point", {{3, 3, 3}}, {0, 0, 0}, 0}),
    [](const auto &info) {
        // GoogleTest allows only letters, digits and underscores in a parameter's name, so "bent
        // quad" becomes "bent_quad". The names must also differ from one another.
        std::string n = info.param.what;
        for (char &ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(Services, TriangleNormalIsTheNormalizedCrossProductExactly) {
    Vec3 p0{0.3, -1.7, 2.2}, p1{4.1, 0.9, -0.4}, p2{-2.6, 3.3, 1.05};
    model->addPoint(0, p0);
    model->addPoint(0, p1);
    model->addPoint(0, p2);
    model->addPolygon(0, {0, 1, 2}, 0);
    // Both edges start at the first point, and the cross product is a x b in that order. The
    // comparison below is exact, so the host has to do the same operations in the same order: a
    // formula that is equal on paper but groups its terms differently may differ in the last bit.
    Vec3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    CommandSequence *cs = qm::commandSequence();
    MeshEditSession *s = cs->beginMeshEdit(cs->data, 0, 0, 1);
    double n[3];
    s->polygonNormal(s->state, qm::polygonId(0, 0), n);
    EXPECT_EQ(n[0], c[0] / len);
    EXPECT_EQ(n[1], c[1] / len);
    EXPECT_EQ(n[2], c[2] / len);
    s->endMeshEdit(s, 0, 0);
}

// ---- "LWM: Dynamic Request" -----------------------------------------------------------------

struct Built {
    Requester *r = nullptr;
    // Control numbers start at 1, so a 0 here means that the control was never added, as when the
    // requester could not be created.
    int text = 0, integer = 0, number = 0, vector = 0, choice = 0, lines = 0;
};

const char *kItems[] = {"Global", "Scaling", "Rotation", nullptr};
const char *kLines[] = {"Settings for the copies", nullptr};

// The order of the additions matters: the tests expect the numbers 1 to 6 in this order, and the
// scripted failure of the third addition relies on "Number Of Copies:" coming third.
Built build(DynamicRequestFuncs *d, const char *title) {
    Built b;
    b.r = d->createRequester(title);
    if (!b.r) return b;
    ControlDescription desc{};
    desc.type = QDL_TYPE_TEXTLINES;
    desc.data.items = kLines;
    b.lines = d->addRequesterControl(b.r, "", &desc);
    desc = {};
    desc.type = QDL_TYPE_TEXT;
    desc.data.width = 48;
    b.text = d->addRequesterControl(b.r, "Project filename:", &desc);
    desc = {};
    desc.type = QDL_TYPE_INTEGER;
    b.integer = d->addRequesterControl(b.r, "Number Of Copies:", &desc);
    desc = {};
    desc.type = QDL_TYPE_FLOAT;
    b.number = d->addRequesterControl(b.r, "Angle:", &desc);
    desc = {};
    desc.type = QDL_TYPE_VECTOR;
    b.vector = d->addRequesterControl(b.r, "Center:", &desc);
    // The caller refills its item list right after adding: the host must have copied it.
    const char *items[4] = {kItems[0], kItems[1], kItems[2], nullptr};
    desc = {};
    desc.type = QDL_TYPE_CHOICE;
    desc.data.items = items;
    b.choice = d->addRequesterControl(b.r, "Settings:", &desc);
    // Only the caller's array changes, not the strings it pointed to, so a host that kept the
    // array's address would now show the single item "Changed".
    items[0] = "Changed";
    items[1] = nullptr;
    return b;
}

TEST_F(Services, RequesterRoundTripsValuesThroughAScriptedDialog) {
    auto *d = service<DynamicRequestFuncs>(QDL_SERVICE_REQUEST);
    ASSERT_NE(d, nullptr);
    // The entry is scripted before the requester is built, because creating a requester and adding
    // controls consult the script as well as posting does. Its values are keyed by the labels of
    // the controls, and a choice is given by the text of its item.
    qh::DialogEntry e;
    e.title = "QuendalLite/Pro";
    e.set = qh::Json::parse(R"({"Project filename:": "out/rocks", "Number Of Copies:": 50,
                                 "Angle:": 12.5, "Center:": [1, 2, 3], "Settings:": "Rotation"})");
    scriptRun.dialogs.push_back(e);
    Built b = build(d, "QuendalLite/Pro");
    ASSERT_NE(b.r, nullptr);
    EXPECT_EQ((std::vector<int>{b.lines, b.text, b.integer, b.number, b.vector, b.choice}),
              (std::vector<int>{1, 2, 3, 4, 5, 6}));

    RequestValue v{};
    v.type = QDL_TYPE_INTEGER;
    v.integer = 7;
    // This 7 is what the dialog event shows as the value; the script's 50 replaces it only when
    // the dialog is answered.
    EXPECT_EQ(d->setRequesterValue(b.r, b.integer, &v), 1);
    EXPECT_EQ(d->setRequesterValue(b.r, b.lines, &v), 0);  // text lines take no value
    EXPECT_EQ(d->setRequesterValue(b.r, 99, &v), 0);
    ASSERT_EQ(d->postRequester(b.r), 1);

    char mine[64] = "caller's buffer";
    RequestValue t{};
    tvSetText(&t, mine, sizeof mine);
    ASSERT_EQ(d->getRequesterValue(b.r, b.text, &t), 1);
    EXPECT_EQ(t.type, QDL_TYPE_TEXT);
    EXPECT_NE(tvText(&t), mine);              // pointed at the host's copy
    EXPECT_STREQ(mine, "caller's buffer");    // never written into
    EXPECT_STREQ(tvText(&t), "out/rocks");
    // The length counts the nine characters of "out/rocks" without the terminating null.
    EXPECT_EQ(tvTextLength(&t), 9);

    RequestValue n{};
    d->getRequesterValue(b.r, b.integer, &n);
    EXPECT_EQ(n.type, QDL_TYPE_INTEGER);
    EXPECT_EQ(n.integer, 50);
    d->getRequesterValue(b.r, b.number, &n);
    EXPECT_EQ(n.type, QDL_TYPE_FLOAT);
    EXPECT_EQ(n.vec[0], 12.5);
    d->getRequesterValue(b.r, b.vector, &n);
    EXPECT_EQ(n.type, QDL_TYPE_VECTOR);
    EXPECT_EQ((std::vector<double>{n.vec[0], n.vec[1], n.vec[2]}), (std::vector<double>{1, 2, 3}));
    d->getRequesterValue(b.r, b.choice, &n);
    EXPECT_EQ(n.type, QDL_TYPE_CHOICE);
    // The script named the item "Rotation"; the plug-in gets its index in the list, counted from
    // 0.
    EXPECT_EQ(n.integer, 2);
    EXPECT_EQ(d->getRequesterValue(b.r, b.lines, &n), 0);

    // The text handed out earlier stays readable after another read.
    const char *first = tvText(&t);
    RequestValue again{};
    d->getRequesterValue(b.r, b.text, &again);
    EXPECT_STREQ(first, "out/rocks");
    d->destroyRequester(b.r);

    auto shown = events("dialog");
    ASSERT_EQ(shown.size(), 1u);
    // The log lists the controls from index 0, so control 6, the choice, is at 5. Its items are
    // the ones given when it was added, not the array's later contents.
    EXPECT_EQ(shown[0]["controls"][5]["items"].dump(), R"(["Global","Scaling","Rotation"])");
    EXPECT_EQ(shown[0]["controls"][2]["value"], 7);  // as set before posting
}

TEST_F(Services, ACancelledRequesterKeepsItsValues) {
    auto *d = service<DynamicRequestFuncs>(QDL_SERVICE_REQUEST);
    qh::DialogEntry e;
    e.title = "T";
    e.press = "cancel";
    e.set = qh::Json::parse(R"({"Number Of Copies:": 50})");
    scriptRun.dialogs.push_back(e);
    Built b = build(d, "T");
    RequestValue v{};
    v.type = QDL_TYPE_INTEGER;
    v.integer = 3;
    d->setRequesterValue(b.r, b.integer, &v);
    // The script sets 50 and then cancels: the post answers 0, and the value stays the 3 set
    // beforehand.
    EXPECT_EQ(d->postRequester(b.r), 0);
    RequestValue n{};
    d->getRequesterValue(b.r, b.integer, &n);
    EXPECT_EQ(n.integer, 3);
    d->destroyRequester(b.r);
}

TEST_F(Services, RequesterFailuresAreInjectedAtCreation) {
    auto *d = service<DynamicRequestFuncs>(QDL_SERVICE_REQUEST);
    qh::DialogEntry create;
    create.title = "A";
    create.fail = "create";
    qh::DialogEntry add;
    add.title = "B";
    add.fail = "add_control";
    add.control = 3;
    // The entries are used from the front. While "A" is at the head, building "B" meets no failure
    // and uses nothing up; the failed creation of "A" then moves the script on, and the second "B"
    // meets its own entry.
    scriptRun.dialogs = {create, add};
    Built early = build(d, "B");  // "B" is not the head entry's title: no failure
    ASSERT_NE(early.r, nullptr);
    EXPECT_GT(early.integer, 0);
    d->destroyRequester(early.r);
    EXPECT_EQ(d->createRequester("A"), nullptr);
    Built b = build(d, "B");
    ASSERT_NE(b.r, nullptr);
    EXPECT_EQ(b.lines, 1);
    EXPECT_EQ(b.text, 2);
    EXPECT_LT(b.integer, 0);  // the third addition fails and adds nothing
    // The failed addition took no number, so the next control gets 3 and not 4.
    EXPECT_EQ(b.number, 3);
    d->destroyRequester(b.r);
}

TEST_F(Services, UnknownControlTypesAreRefused) {
    auto *d = service<DynamicRequestFuncs>(QDL_SERVICE_REQUEST);
    Requester *r = d->createRequester("X");
    ControlDescription desc{};
    desc.type = 42;
    // An unknown type, a missing description and a missing requester are each refused with a
    // negative number, which cannot be mistaken for a control, as those count from 1.
    EXPECT_LT(d->addRequesterControl(r, "odd", &desc), 0);
    EXPECT_LT(d->addRequesterControl(r, "none", nullptr), 0);
    EXPECT_LT(d->addRequesterControl(nullptr, "none", &desc), 0);
    d->destroyRequester(r);
}

// ---- "File Request" -------------------------------------------------------------------------

TEST_F(Services, FileRequestCopiesTheAnswerCutToTheBufferOrLeavesItOnCancel) {
    // This service is a bare function and not a record of functions. A static_cast from void*
    // cannot yield a function pointer, so the fixture's service() helper does not serve here.
    auto fr = reinterpret_cast<FileRequestFunc>(qh::lookupService(QDL_SERVICE_FILE_REQUEST, nullptr));
    ASSERT_NE(fr, nullptr);
    // One answer is used per call, and an empty optional stands for a cancel, which uses up its
    // place in the list too.
    scriptRun.files = {std::string("out/rocks"), std::nullopt, std::string("abcdefghij")};
    char buf[16];
    // With the buffer full of 'x', the string comparison can succeed only if the call wrote the
    // terminating null itself.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(fr("QuendalLite Project Browser", "c:\\default", "c:\\", buf, 16), 1);
    EXPECT_STREQ(buf, "out/rocks");
    EXPECT_EQ(fr("t", "n", "f", buf, 16), 0);  // cancel
    EXPECT_STREQ(buf, "out/rocks");
    // A size of 5 leaves room for four characters and the terminating null, so "abcdefghij" is cut
    // to "abcd". The call still answers 1: a cut answer is not a failure.
    EXPECT_EQ(fr("t", "n", "f", buf, 5), 1);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(fr("t", "n", "f", buf, 16), 0);  // no answer left: a cancel
    auto log = events("file_request");
    // Each of the four calls is logged, the cancelled ones too; a cancel is recorded with a null
    // answer.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["title"], "QuendalLite Project Browser");
    EXPECT_TRUE(log[1]["answer"].is_null());
}

}  // namespace
