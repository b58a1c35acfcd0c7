// Every write-side file operation of the Modeler plug-in's project writer, failed at every call
// in turn: its error line and no success line, the previous file byte for byte, and no temporary
// left behind.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_table.h"
#include "lite/project_file.h"
#include "tests/lite/lite_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace qlite;
using Strings = std::vector<std::string>;

class LiteWriterFaults : public lite_test::LiteTest {
protected:
    void TearDown() override {
        ft::uninstall();
        lite_test::LiteTest::TearDown();
    }
};

TEST_F(LiteWriterFaults, TheProjectWriterFailsWholeAtEveryOperation) {
    connect();
    std::string dir = qt::scratchDir();
    allocateCopyTables(3);
    gLite.copyLocations[1] = {4, 5, 6};
    std::string name = dir + "/p";
    strcpy(gLite.projectName, name.c_str());
    const std::string previous = "the previous file\n";
    qt::writeFile(name + ".qdl", previous);
    ft::plan(-1, 0);
    ASSERT_EQ(writeProjectFile(gLite.projectName, 3), 1);
    ft::uninstall();
    ASSERT_EQ(host.infos(), Strings{"Project has been saved!"});
    int calls[ft::kOpCount];
    std::copy(std::begin(ft::gCalls), std::end(ft::gCalls), calls);
    for (int op = 0; op < ft::kWriteOps; ++op) EXPECT_GE(calls[op], 1) << ft::opName(op);
    for (const ft::Fault &f : ft::everyFault(calls)) {
        std::string where = std::string(ft::opName(f.op)) + " #" + std::to_string(f.at);
        qt::writeFile(name + ".qdl", previous);
        host.messageLog.clear();
        ft::plan(f.op, f.at);
        int result = writeProjectFile(gLite.projectName, 3);
        ft::uninstall();
        EXPECT_EQ(result, 0) << where;
        EXPECT_TRUE(host.infos().empty()) << where;
        EXPECT_EQ(host.errors(), Strings{"Could not write project file " + name + ".qdl."}) << where;
        EXPECT_EQ(qt::readFile(name + ".qdl"), previous) << where;
        EXPECT_EQ(ft::entries(dir), Strings{"p.qdl"}) << where;
    }
}

}  // namespace
