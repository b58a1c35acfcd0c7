// Every file operation of the Modeler plug-in's project writer, failed at every call in turn,
// for targets of every kind (a plain file, a link to one, a file beside stale temporaries, a
// device): its error line and no success line, the previous file byte for byte, and no
// temporary left behind.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_table.h"
#include "lite/project_file.h"
#include "tests/lite/lite_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace qlite;
using Strings = std::vector<std::string>;

class LiteWriterFaults : public lite_test::LiteTest, public ::testing::WithParamInterface<ft::Kind> {
protected:
    // An ASSERT that returns between `plan` and `uninstall` leaves the wrappers in the table;
    // taking them out here, ahead of the base's teardown, keeps a planned fault out of whatever
    // runs next.
    void TearDown() override {
        ft::uninstall();
        lite_test::LiteTest::TearDown();
    }
};

TEST_P(LiteWriterFaults, TheProjectWriterFailsWholeAtEveryOperation) {
    connect();
    std::string dir = qt::scratchDir();
    allocateCopyTables(3);
    gLite.copyLocations[1] = {4, 5, 6};
    std::string name = dir + "/p";
    strcpy(gLite.projectName, name.c_str());
    ft::everyFaultOf(
        ft::Target{GetParam(), dir, "p.qdl"},
        [&] {
            host.messageLog.clear();
            return writeProjectFile(gLite.projectName, 3) == 1;
        },
        [&](const ft::Fault *, bool saved) {
            if (saved) {
                EXPECT_EQ(host.infos(), Strings{"Project has been saved!"});
                EXPECT_TRUE(host.errors().empty());
            } else {
                EXPECT_TRUE(host.infos().empty());
                EXPECT_EQ(host.errors(), Strings{"Could not write project file " + name + ".qdl."});
            }
        });
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LiteWriterFaults,
                         ::testing::Values(ft::Kind::Plain, ft::Kind::Link, ft::Kind::Stale, ft::Kind::Device),
                         [](const auto &info) { return std::string(ft::kindName(info.param)); });

}  // namespace
