// The hosts' own writers, with every write-side file operation failed at every call in turn
// through the hosts' file-operation table: SAVE (the surfacing template) and --save-model give
// their failure and keep the previous file byte for byte with no temporary left; a log write
// that fails ends the host with exit 1 and a message.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_table.h"
#include "headless/common/host_core.h"
#include "headless/modeler/commands.h"
#include "headless/modeler/model.h"
#include "headless/modeler/save_model.h"
#include "tests/support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

class HostWriterFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qt::scratchDir();
        qh::ObjectLayer triangle;
        triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        triangle.polygons = {{{0, 1, 2}, "Rock"}};
        std::string error;
        ASSERT_TRUE(model.appendObject(0, triangle, error)) << error;
    }
    void TearDown() override { ft::uninstall(); }

    // Runs `write` (true on success, else the reason in `error`) without faults, then once per
    // (operation, call) it made with that call failing.
    void everyFaultOf(const std::function<bool(std::string &)> &write, const std::string &file) {
        const std::string previous = "the previous file\n";
        std::string target = dir + "/" + file, error;
        qt::writeFile(target, previous);
        ft::plan(-1, 0);
        ASSERT_TRUE(write(error)) << error;
        ft::uninstall();
        ASSERT_NE(qt::readFile(target), previous);
        int calls[ft::kOpCount];
        std::copy(std::begin(ft::gCalls), std::end(ft::gCalls), calls);
        for (int op = 0; op < ft::kWriteOps; ++op) EXPECT_GE(calls[op], 1) << ft::opName(op);
        for (const ft::Fault &f : ft::everyFault(calls)) {
            std::string where = std::string(ft::opName(f.op)) + " #" + std::to_string(f.at);
            qt::writeFile(target, previous);
            error.clear();
            ft::plan(f.op, f.at);
            bool ok = write(error);
            ft::uninstall();
            EXPECT_FALSE(ok) << where;
            EXPECT_EQ(error, f.op == ft::kCreate ? "cannot create " + target + " (No space left on device)"
                                                 : "cannot write " + target)
                << where;
            EXPECT_EQ(qt::readFile(target), previous) << where;
            EXPECT_EQ(ft::entries(dir), Strings{file}) << where;
        }
    }

    std::string dir;
    qm::Model model;
};

TEST_F(HostWriterFaults, SaveFailsWholeAtEveryOperation) {
    everyFaultOf([&](std::string &error) { return qm::save(model, dir + "/rock.lwo", error); }, "rock.lwo");
}

TEST_F(HostWriterFaults, SaveModelFailsWholeAtEveryOperation) {
    everyFaultOf(
        [&](std::string &error) {
            return qm::saveModel(dir + "/model.lwo", model, error, [](const std::string &) {});
        },
        "model.lwo");
}

// The log is written as the run goes; a line that cannot be written ends the host.
TEST(HostLogFaults, AFailedLogWriteOrFlushEndsTheHostWithExit1) {
    std::string dir = qt::scratchDir();
    qh::core().program = "quendal-test";
    for (int op : {ft::kWrite, ft::kFlush}) {
        EXPECT_EXIT(
            {
                qh::EventLog log;
                if (!log.open(dir + "/log.jsonl")) std::exit(9);
                log.write(qh::Json{{"ev", "first"}});
                ft::plan(op, 1);
                log.write(qh::Json{{"ev", "second"}});
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "quendal-test: cannot write the log .*log.jsonl \\(No space left on device\\)")
            << ft::opName(op);
    }
}

}  // namespace
