// Every file operation of the Layout plug-in's two writers (the project Save and the scene),
// failed at every call in turn, for targets of every kind (a plain file, a link to one, a file
// beside stale temporaries, a device): the failure line and no success line, the previous file
// byte for byte, and no temporary left behind; and reads of a Load failed at every call.
#include <gtest/gtest.h>

#include "fault_table.h"
#include "pro/plugin.h"
#include "pro/project_operations.h"
#include "pro/state.h"
#include "tests/pro/pro_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class ProWriterFaults : public pt::ProTestInDir, public ::testing::WithParamInterface<ft::Kind> {
protected:
    void TearDown() override {
        ft::uninstall();
        pt::ProTestInDir::TearDown();
    }

    // Runs `write` at every fault for a target of this test's kind; `failureLines` are the
    // lines of a failed run for the failing operation.
    void everyFaultOf(const std::function<int()> &write, const std::string &file,
                      const std::function<Strings(int op)> &failureLines, const Strings &successLines) {
        ft::Target target{GetParam(), dir, file};
        ft::everyFaultOf(
            target,
            [&] {
                fake::reset();
                return write() == qpro::PRO_OK;
            },
            [&](const ft::Fault *f, bool saved) {
                EXPECT_EQ(infos(), saved ? successLines : failureLines(f ? f->op : -1));
            });
    }
};

TEST_P(ProWriterFaults, TheProjectSaveFailsWholeAtEveryOperation) {
    useProject({{1, 2, 3}, {4, 5, 6}});
    pt::setName(qpro::gPro.projectName, "p");
    everyFaultOf(qpro::saveProject, "p.qdl",
                 [](int op) {
                     return Strings{ft::beforeWriting(op) ? "Cannot create project file p.qdl!"
                                                        : "Cannot write project file p.qdl!"};
                 },
                 {"Project has been saved!"});
}

TEST_P(ProWriterFaults, TheSceneFailsWholeAtEveryOperation) {
    useProject({{1, 2, 3}, {4, 5, 6}});
    std::string scene = path("scene.lws");
    everyFaultOf(qpro::produceScene, "scene.lws",
                 [&](int op) {
                     return Strings{"Scene " + scene + " is being produced...",
                                    (ft::beforeWriting(op) ? "Cannot create Scene file " : "Cannot write Scene file ") +
                                        scene + "!"};
                 },
                 {"Scene " + scene + " is being produced...", "Scene Production completed!"});
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ProWriterFaults,
                         ::testing::Values(ft::Kind::Plain, ft::Kind::Link, ft::Kind::Stale, ft::Kind::Device),
                         [](const auto &info) { return std::string(ft::kindName(info.param)); });

class ProReaderFaults : public pt::ProTestInDir {
protected:
    void TearDown() override {
        ft::uninstall();
        pt::ProTestInDir::TearDown();
    }
};

// Reading faults: a Load whose file cannot be looked at, opened or read, at any call, is
// refused and changes nothing in memory.
TEST_F(ProReaderFaults, ALoadWhoseReadsFailChangesNothing) {
    qt::writeFile(path("p.qdl"), pt::projectHead({{1, 2, 3}, {4, 5, 6}}, "p"));
    pt::setName(qpro::gPro.projectName, "p");
    int calls[ft::kOpCount];
    ASSERT_TRUE(ft::countCalls([] { return qpro::loadProject() == qpro::PRO_OK; }, calls));
    EXPECT_EQ(calls[ft::kStatus], 1);
    EXPECT_EQ(calls[ft::kOpenRead], 1);
    EXPECT_EQ(calls[ft::kOpenedStatus], 1);
    EXPECT_GE(calls[ft::kRead], 2);  // the count, the coordinate block, the rest
    EXPECT_EQ(calls[ft::kCloseRead], 1);
    pt::setSets({{9, 9, 9}});
    for (const ft::Fault &f : ft::everyFault(calls)) {
        SCOPED_TRACE(ft::where(f));
        fake::reset();
        ft::plan(f.op, f.at);
        int result = qpro::loadProject();
        ft::uninstall();
        if (!ft::mustFail(f, calls)) {
            // The file was read whole before its descriptor failed to close.
            EXPECT_EQ(result, qpro::PRO_OK);
            pt::setSets({{9, 9, 9}});
            continue;
        }
        EXPECT_NE(result, qpro::PRO_OK);
        ASSERT_EQ(qpro::gPro.coordinateSetCount, 1);
        EXPECT_EQ(qpro::gPro.loadedSets[0].x, 9);
        EXPECT_TRUE(infos().empty());
    }
}

}  // namespace
