// Every write-side file operation of the Layout plug-in's two writers (the project Save and the
// scene), failed at every call in turn: the failure line and no success line, the previous file
// byte for byte, and no temporary left behind.
#include <gtest/gtest.h>

#include "fault_table.h"
#include "pro/plugin.h"
#include "pro/project_operations.h"
#include "pro/state.h"
#include "tests/pro/pro_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class ProWriterFaults : public pt::ProTestInDir {
protected:
    void TearDown() override {
        ft::uninstall();
        pt::ProTestInDir::TearDown();
    }

    // Runs `write` without faults, then once per (operation, call) it made with that call
    // failing; `previous` is put back in `file` before each run.
    void everyFaultOf(const std::function<int()> &write, const std::string &file,
                      const std::function<Strings(int op)> &failureLines, const Strings &successLines) {
        const std::string previous = "the previous file\n";
        qt::writeFile(path(file), previous);
        fake::reset();
        ft::plan(-1, 0);
        ASSERT_EQ(write(), qpro::PRO_OK);
        ft::uninstall();
        ASSERT_EQ(infos(), successLines);
        int calls[ft::kOpCount];
        std::copy(std::begin(ft::gCalls), std::end(ft::gCalls), calls);
        // Each operation is met at least once: the fault table below covers them all.
        for (int op = 0; op < ft::kWriteOps; ++op) EXPECT_GE(calls[op], 1) << ft::opName(op);
        for (const ft::Fault &f : ft::everyFault(calls)) {
            std::string where = std::string(ft::opName(f.op)) + " #" + std::to_string(f.at);
            qt::writeFile(path(file), previous);
            fake::reset();
            ft::plan(f.op, f.at);
            int result = write();
            ft::uninstall();
            EXPECT_EQ(result, f.op == ft::kCreate ? qpro::PRO_CANNOT_CREATE : qpro::PRO_CANNOT_WRITE)
                << where;
            EXPECT_EQ(infos(), failureLines(f.op)) << where;
            EXPECT_EQ(qt::readFile(path(file)), previous) << where;
            EXPECT_EQ(ft::entries(dir), Strings{file}) << where;
        }
    }
};

TEST_F(ProWriterFaults, TheProjectSaveFailsWholeAtEveryOperation) {
    useProject({{1, 2, 3}, {4, 5, 6}});
    pt::setName(qpro::gPro.projectName, "p");
    everyFaultOf(qpro::saveProject, "p.qdl",
                 [](int op) {
                     return Strings{op == ft::kCreate ? "Cannot create project file p.qdl!"
                                                      : "Cannot write project file p.qdl!"};
                 },
                 {"Project has been saved!"});
}

TEST_F(ProWriterFaults, TheSceneFailsWholeAtEveryOperation) {
    useProject({{1, 2, 3}, {4, 5, 6}});
    std::string scene = path("scene.lws");
    everyFaultOf(qpro::produceScene, "scene.lws",
                 [&](int op) {
                     return Strings{"Scene " + scene + " is being produced...",
                                    (op == ft::kCreate ? "Cannot create Scene file " : "Cannot write Scene file ") +
                                        scene + "!"};
                 },
                 {"Scene " + scene + " is being produced...", "Scene Production completed!"});
}

// Reading faults: a Load whose file cannot be opened or read, at any read, is refused and
// changes nothing in memory.
TEST_F(ProWriterFaults, ALoadWhoseReadsFailChangesNothing) {
    qt::writeFile(path("p.qdl"), pt::projectHead({{1, 2, 3}, {4, 5, 6}}, "p"));
    pt::setName(qpro::gPro.projectName, "p");
    ft::plan(-1, 0);
    ASSERT_EQ(qpro::loadProject(), qpro::PRO_OK);
    ft::uninstall();
    int calls[ft::kOpCount];
    std::copy(std::begin(ft::gCalls), std::end(ft::gCalls), calls);
    EXPECT_EQ(calls[ft::kOpenRead], 1);
    EXPECT_GE(calls[ft::kRead], 2);  // the count, the coordinate block, the rest
    pt::setSets({{9, 9, 9}});
    for (const ft::Fault &f : ft::everyFault(calls)) {
        if (f.op < ft::kWriteOps) continue;
        std::string where = std::string(ft::opName(f.op)) + " #" + std::to_string(f.at);
        fake::reset();
        ft::plan(f.op, f.at);
        int result = qpro::loadProject();
        ft::uninstall();
        EXPECT_EQ(result, qpro::PRO_CANNOT_OPEN) << where;
        ASSERT_EQ(qpro::gPro.coordinateSetCount, 1) << where;
        EXPECT_EQ(qpro::gPro.loadedSets[0].x, 9) << where;
        EXPECT_TRUE(infos().empty()) << where;
    }
}

}  // namespace
