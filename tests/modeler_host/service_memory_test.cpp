// Memory that runs out inside the Modeler host's services, in process: the allocation hook
// (tests/support/allocation_faults.cpp) makes one allocation fail at a time.
//
// The commands are tried at every allocation they make in turn: a command that cannot have its
// memory leaves the model as it was (TRIPLE: every polygon whole or split, none half split), the
// model's tables stay consistent, and the command run again gives what a run without a fault
// gives.  Each service entry that allocates answers its failure result when its first
// allocation fails, and notes that the run ran out of memory.
#include <cstring>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "headless/modeler/commands.h"
#include "headless/modeler/model.h"
#include "headless/modeler/services.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/test_support.h"

namespace {

using qm::Model;

// Everything a command may change, as text: per layer every point (position, hidden, selected),
// every polygon (points, surface, hidden, selected), the counts, the records when they are made
// and the polygons of every point (worked out from the polygons; the table the model keeps, when
// it keeps one, must agree); and the host's random source.
std::string snapshot(const Model &m) {
    std::ostringstream out;
    out.precision(17);
    for (int li = 0; li < m.layerCount(); ++li) {
        const qm::Layer &l = m.layer(li);
        out << "layer " << li << "\n points";
        for (uint32_t i = 0; i < l.pointCount(); ++i) {
            qm::Vec3 p = l.position(i);
            out << ' ' << p[0] << ',' << p[1] << ',' << p[2] << (l.pointHidden(i) ? "h" : "")
                << (l.pointSelected(i) ? "s" : "");
        }
        out << "\n polygons";
        std::vector<std::vector<uint32_t>> ofPoint(l.pointCount());
        for (uint32_t i = 0; i < l.polygonCount(); ++i) {
            qm::Polygon pg = l.polygons[i];
            out << " [";
            for (size_t k = 0; k < pg.size(); ++k) {
                out << pg.point(k) << ' ';
                auto &list = ofPoint[pg.point(k)];
                if (list.empty() || list.back() != i) list.push_back(i);
            }
            out << "s" << pg.surface << (l.polygonHidden(i) ? "h" : "") << (l.polygonSelected(i) ? "s" : "") << "]";
        }
        out << "\n counts " << l.selectedPoints << ' ' << l.selectedPolygons << ' ' << l.selectedVisiblePoints
            << ' ' << l.selectedVisiblePolygons << ' ' << l.cornerCount << ' ' << l.visiblePoints.size() << ' '
            << l.visiblePolygons.size();
        if (l.points.recordsBuilt()) out << "\n point records";
        if (l.recordsBuilt) {
            out << "\n records";
            EXPECT_EQ(l.polygonRecords.size(), l.polygonCount()) << "layer " << li;
            for (size_t i = 0; i < l.polygonRecords.size(); ++i) {
                const PolygonRecord &r = l.polygonRecords[i];
                out << " [" << reinterpret_cast<uintptr_t>(r.id);
                for (int32_t k = 0; k < r.pointCount; ++k) out << ' ' << reinterpret_cast<uintptr_t>(r.points[k]);
                out << "]";
            }
        }
        if (l.adjacencyBuilt) {
            EXPECT_EQ(l.pointPolygons, ofPoint) << "the point-to-polygon table of layer " << li;
        }
        out << "\n of points";
        for (const auto &list : ofPoint) {
            out << " [";
            for (uint32_t p : list) out << p << ' ';
            out << "]";
        }
        out << "\n";
    }
    qm::HostRandomSource random = m.random;
    out << "random " << random.next() << "\n";
    return out.str();
}

// The clipboard: a quad, a concave pentagon and a triangle.
qh::ObjectData clip() {
    qh::ObjectData d;
    qh::ObjectLayer &l = d.layers.emplace_back();
    l.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {3, 0, 0}, {5, 0, 0}, {4, 0, 1}, {5, 0, 2}, {3, 0, 2}};
    l.polygons = {{{0, 1, 2, 3}, "A"}, {{4, 5, 6, 7, 8}, "B"}, {{0, 2, 4}, "A"}};
    return d;
}

// A model whose edited layer 1 holds two pasted copies with a selection, its polygon records,
// its point records and its point-to-polygon table all made, so that every table a command
// keeps up to date is there to be kept.
void prepare(Model &m) {
    m.setClipboard(clip());
    m.setEditedMask(1u);
    m.pasteClipboard(0);
    m.pasteClipboard(0);
    m.setPolygonSelected(0, 1, true);
    m.setPolygonSelected(0, 3, true);
    m.setPointSelected(0, 2, true);
    m.polygonRecord(0, 0);
    m.findPoint(qm::pointId(0, 0));
    m.polygonsOfPoint(0, 0);
}

struct CommandCase {
    const char *name;
    std::vector<RequestValue> args;
    int mode;
    bool atomic;  // a failure leaves the model as it was (TRIPLE splits polygon by polygon)
};

TEST(ModelMemory, ACommandThatRunsOutOfMemoryAtAnyAllocationLeavesTheModelWhole) {
    const CommandCase cases[] = {
        {"PASTE", {}, 1, true},
        {"PASTE", {}, 0, true},
        {"TRIPLE", {}, 0, false},
        {"TRIPLE", {}, 1, false},
        {"SEL_HIDE", {tvString("SELECTED", 0)}, 0, true},
        {"SEL_HIDE", {tvString("UNSELECTED", 0)}, 0, true},
        {"SEL_UNHIDE", {}, 0, true},
        {"MOVE", {tvVector(1, 2, 3)}, 1, true},
        {"JITTER", {tvVector(0.5, 0.5, 0.5), tvString("NORMAL", 0), tvVector(0, 0, 0)}, 1, true},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        int code = qm::lookupCommand(c.name);
        auto attempt = [&](Model &m) {
            qh::ServiceScope scope;  // counted as inside a service
            return qm::executeCommand(m, code, int(c.args.size()), c.args.data(), c.mode);
        };
        Model reference(3);
        prepare(reference);
        // SEL_UNHIDE has something to show only after a hide.
        if (std::strcmp(c.name, "SEL_UNHIDE") == 0) qm::selHide(reference, true);
        const std::string before = snapshot(reference);
        ASSERT_EQ(attempt(reference), 0);
        const std::string after = snapshot(reference);
        ASSERT_NE(after, before);

        long failures = 0;
        for (long n = 1;; ++n) {
            Model m(3);
            prepare(m);
            if (std::strcmp(c.name, "SEL_UNHIDE") == 0) qm::selHide(m, true);
            qt::failServiceAllocation(n);
            bool ranOut = false;
            try {
                EXPECT_EQ(attempt(m), 0);
            } catch (const std::bad_alloc &) {
                ranOut = true;
            }
            bool reached = qt::serviceAllocations() >= n;
            qt::failServiceAllocation(0);
            if (!ranOut) {
                // Done, or a failure the command got over (the point-to-polygon table dropped).
                EXPECT_EQ(snapshot(m), after) << "allocation " << n;
                if (!reached) break;
                continue;
            }
            ++failures;
            if (c.atomic) {
                EXPECT_EQ(snapshot(m), before) << "allocation " << n;
            }
            ASSERT_EQ(attempt(m), 0);
            EXPECT_EQ(snapshot(m), after) << "allocation " << n;
            ASSERT_LT(n, 10000);
        }
        // SEL_UNHIDE, which only widens the lists it has, may need no memory at all.
        if (std::strcmp(c.name, "PASTE") == 0 || std::strcmp(c.name, "TRIPLE") == 0) {
            EXPECT_GT(failures, 0);
        }
    }
}

// ---- the services -------------------------------------------------------------------------

struct ServiceMemory : ::testing::Test {
    std::unique_ptr<Model> model = std::make_unique<Model>(4);
    qh::ScriptRun scriptRun;
    std::string dir, logPath;

    void SetUp() override {
        qm::offerModelerServices(*model);
        qh::HostCore &c = qh::core();
        c.program = "quendal-modeler";
        c.run = &scriptRun;
        c.dialogCursor = c.fileCursor = 0;
        c.commandCalls = c.monitorSteps = 0;
        c.outOfMemory = c.runFailed = false;
        dir = qt::scratchDir();
        logPath = dir + "/log.jsonl";
        ASSERT_TRUE(c.log.open(logPath));
        model->setClipboard(clip());
        model->setTemplateMask(2u);
        model->pasteClipboard(1);  // the template: no records made yet
    }
    void TearDown() override {
        qt::failServiceAllocation(0);
        qm::endOpenSessions();
        qh::HostCore &c = qh::core();
        c.run = nullptr;
        c.outOfMemory = c.runFailed = false;
    }
};

int countingCallback(void *context, const PointRecord *) {
    ++*static_cast<int *>(context);
    return 0;
}

int countingPolygonCallback(void *context, const PolygonRecord *) {
    ++*static_cast<int *>(context);
    return 0;
}

// Each entry, its first allocation failing: the failure result, and the run out of memory.
TEST_F(ServiceMemory, EveryServiceThatAllocatesAnswersItsFailureResult) {
    auto *requests = static_cast<DynamicRequestFuncs *>(qh::lookupService(QDL_SERVICE_REQUEST, nullptr));
    auto *monitors = static_cast<DynamicMonitorFuncs *>(qh::lookupService(QDL_SERVICE_MONITOR, nullptr));
    auto *messages = static_cast<MessageFuncs *>(qh::lookupService(QDL_SERVICE_MESSAGES, nullptr));
    CommandSequence *cs = qm::commandSequence();
    ASSERT_TRUE(requests && monitors && messages);
    Requester *requester = requests->createRequester("Memory");
    ControlDescription text{};
    text.type = QDL_TYPE_TEXT;
    int field = requests->addRequesterControl(requester, "Name:", &text);
    ASSERT_EQ(field, 1);
    char name[] = "a name longer than any short string keeps inside itself";
    RequestValue nameValue = tvString(name, 0);
    ASSERT_EQ(requests->setRequesterValue(requester, field, &nameValue), 1);
    MeshEditSession *session = cs->beginMeshEdit(cs->data, 0, 0, 1);
    ASSERT_NE(session, nullptr);
    std::string saved = dir + "/saved.lwo";
    RequestValue saveArgument = tvString(saved.c_str(), 0);
    char buffer[64] = "unchanged";
    qh::ObjectLayer painted;
    painted.points = {{0, 0, 0}, {1, 0, 0}};
    painted.weightMaps = {{"paint", {{1, 0.5f}}}};
    std::string error;
    // Into layer 3 while it is no template layer yet, so none of its records are made.
    ASSERT_TRUE(model->appendObject(2, painted, error)) << error;
    model->setTemplateMask(6u);
    auto *weights = static_cast<WeightMapFuncs *>(qh::lookupService(QDL_SERVICE_WEIGHT_MAPS, nullptr));
    ASSERT_NE(weights, nullptr);
    WeightMapId map = nullptr;

    struct Case {
        const char *what;
        std::function<long()> call;
        long failure;
    } cases[] = {
        {"lookupService", [&] { return long(qh::lookupService(QDL_SERVICE_REQUEST, nullptr) != nullptr); }, 0},
        {"createRequester", [&] { return long(requests->createRequester("Another") != nullptr); }, 0},
        {"addRequesterControl", [&] { return long(requests->addRequesterControl(requester, "Count:", &text)); }, -1},
        {"setRequesterValue", [&] { return long(requests->setRequesterValue(requester, field, &nameValue)); }, 0},
        {"getRequesterValue",
         [&] {
             RequestValue v{};
             return long(requests->getRequesterValue(requester, field, &v));
         },
         0},
        {"postRequester", [&] { return long(requests->postRequester(requester)); }, 0},
        {"File Request", [&] { return long(qm::fileRequest("Pick", "a", "b", buffer, sizeof buffer)); }, 0},
        {"createMonitor", [&] { return long(monitors->createMonitor("Copies", nullptr) != nullptr); }, 0},
        {"executeCommand PASTE", [&] { return long(cs->executeCommand(cs->data, qm::kPaste, 0, nullptr, 1, nullptr)); }, 2},
        {"executeCommand SAVE",
         [&] { return long(cs->executeCommand(cs->data, qm::kSave, 1, &saveArgument, 0, nullptr)); },
         3},
        {"beginMeshEdit", [&] { return long(cs->beginMeshEdit(cs->data, 0, 0, 1) != nullptr); }, 0},
        {"scanPoints",
         [&] {
             int seen = 0;
             long r = session->scanPoints(session->state, countingCallback, &seen, QDL_LAYERS_TEMPLATE);
             return seen ? 99 : r;  // no callback before the records are there
         },
         -1},
        {"scanPolygons",
         [&] {
             int seen = 0;
             long r = session->scanPolygons(session->state, countingPolygonCallback, &seen, QDL_LAYERS_TEMPLATE);
             return seen ? 99 : r;
         },
         -1},
        {"pointInfo", [&] { return long(session->pointInfo(session->state, qm::pointId(1, 0)) != nullptr); }, 0},
        {"polygonInfo", [&] { return long(session->polygonInfo(session->state, qm::polygonId(1, 0)) != nullptr); }, 0},
        {"findWeightMap", [&] { return long(weights->findWeightMap("paint", &map)); }, QDL_WEIGHT_MAP_NO_MEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qh::core().outOfMemory = false;
        qt::failServiceAllocation(1);
        long result = c.call();
        qt::failServiceAllocation(0);
        EXPECT_EQ(result, c.failure);
        EXPECT_TRUE(qh::core().outOfMemory);
    }
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_FALSE(qt::fileExists(saved));
    EXPECT_EQ(model->layer(0).pointCount(), 0u) << "the failed PASTE pasted nothing";

    // With the memory there, each works again.
    qh::core().outOfMemory = false;
    EXPECT_EQ(cs->executeCommand(cs->data, qm::kPaste, 0, nullptr, 1, nullptr), 0);
    EXPECT_EQ(model->layer(0).pointCount(), 9u);
    EXPECT_NE(session->pointInfo(session->state, qm::pointId(1, 0)), nullptr);
    EXPECT_EQ(requests->setRequesterValue(requester, field, &nameValue), 1);
    EXPECT_EQ(requests->addRequesterControl(requester, "Count:", &text), 2) << "the failed addition added nothing";
    EXPECT_EQ(map, nullptr);
    ASSERT_EQ(weights->findWeightMap("paint", &map), QDL_WEIGHT_MAP_FOUND);
    double weight = 0;
    EXPECT_EQ(weights->pointWeight(map, qm::pointId(2, 1), &weight), 1);
    EXPECT_EQ(weight, 0.5);
    EXPECT_FALSE(qh::core().outOfMemory);
    requests->destroyRequester(requester);
}

// The entries without a result carry on: a message still reaches its stream, a monitor's step
// answers "stop" when it cannot be logged.
TEST_F(ServiceMemory, MessagesAndTheMonitorCarryOn) {
    auto *monitors = static_cast<DynamicMonitorFuncs *>(qh::lookupService(QDL_SERVICE_MONITOR, nullptr));
    auto *messages = static_cast<MessageFuncs *>(qh::lookupService(QDL_SERVICE_MESSAGES, nullptr));
    Monitor *m = monitors->createMonitor("Copies", nullptr);
    ASSERT_NE(m, nullptr);
    m->initMonitor(m->data, 3);
    EXPECT_EQ(m->stepMonitor(m->data, 1), 0);
    qt::failServiceAllocation(1);
    EXPECT_EQ(m->stepMonitor(m->data, 1), 1);
    qt::failServiceAllocation(0);
    EXPECT_TRUE(qh::core().outOfMemory);
    m->doneMonitor(m->data);
    monitors->destroyMonitor(m);

    qh::core().outOfMemory = false;
    testing::internal::CaptureStderr();
    qt::failServiceAllocation(1);
    messages->error("Not enough memory for the copy tables.", nullptr);
    qt::failServiceAllocation(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: Not enough memory for the copy tables.\n");
    EXPECT_TRUE(qh::core().outOfMemory);
}

}  // namespace
