// Memory that runs out, through the real Modeler host and the real plug-in.
//
// Under a real address space limit (`ulimit -v`): a run whose copies cannot fit ends as the
// plug-in ends a run whose PASTE failed, then "out of memory" and exit 5, with the project file
// it saved before the copies whole; the host's own allocation outside the services (a template
// larger than the limit) ends it with exit 1 and the same line, before anything is written.
//
// With the test build of the host (quendal-modeler-allocation-faults, in which the Nth
// allocation inside a service finds no memory): every allocation larger than the host's reserve
// in turn, and a sample of the smaller ones, which the reserve the host lets go then serves.
// Never an abort; exit 5 with "out of memory" last; the project and object files the run saves
// either whole or the previous ones; the model saved at exit reads back.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "headless/objects/object_io.h"
#include "tests/support/test_support.h"

namespace {

using qt::Json;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

std::string example(const std::string &name) { return qt::sourceDir() + "/examples/" + name; }

// The settings of a run: `copies` rocks on the terrain, the project saved as NAME.qdl and, with
// the surfacing template, one rock as NAME.lwo.
Json copiesScript(int copies, const std::string &name, bool surfacing) {
    const std::string main = "QuendalLite/Pro";
    return Json{{"runs", Json::array({{{"dialogs", Json::array({
        {{"title", main}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
        {{"title", "QuendalLite/Pro Global Settings"},
         {"set", {{"Number Of Copies:", copies}, {"Create Surfacing Template:", surfacing ? "Yes" : "No"}}}},
        {{"title", main}, {"set", {{"Project filename:", name}, {"", "Save"}, {" ", "Completed"}}}}})}}})}};
}

// Runs `program` under bash with `kib` KiB of address space.
qt::RunResult runWithAddressSpace(long kib, const std::string &program, const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-c", "ulimit -v " + std::to_string(kib) + "; exec \"$0\" \"$@\"", program};
    all.insert(all.end(), args.begin(), args.end());
    return qt::run("/bin/bash", all);
}

// 1 000 000 copies of the 12-point rock need some 450 MB; the host has 256 MiB.
TEST(ModelerMemory, CopiesThatDoNotFitTheAddressSpaceEndTheRunWithOutOfMemory) {
    if (!qt::kAddressSpaceLimits) GTEST_SKIP() << "address space limits do not work under the sanitizer";
    std::string dir = qt::scratchDir();
    qt::writeJson(dir + "/s.json", copiesScript(1000000, dir + "/many", false));
    qt::RunResult r = runWithAddressSpace(
        262144, qt::bin("quendal-modeler"),
        {"--template", example("terrain.obj"), "--clipboard", example("rock.obj"), "--script", dir + "/s.json"});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_THAT(r.err, HasSubstr("quendal-modeler: warning: command PASTE gave 2: out of memory\n"
                                 "error: QuendalLite/Pro Plug-in Error: PASTE\n"));
    EXPECT_THAT(r.err, EndsWith("quendal-modeler: out of memory\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("terminate")));
    // The project was saved before the first copy: whole, 1 000 000 sets and the name.
    std::string project = qt::readFile(dir + "/many.qdl");
    ASSERT_EQ(project.size(), 4 + 24 * 1000000u + 4 + (dir + "/many").size() + 1);
    int32_t count = 0;
    std::memcpy(&count, project.data(), 4);
    EXPECT_EQ(count, 1000000);
}

// Reading the template is the host's own work: a file of 1 GiB cannot be read into 256 MiB.
TEST(ModelerMemory, ATemplateLargerThanTheAddressSpaceEndsTheHostWithExit1) {
    if (!qt::kAddressSpaceLimits) GTEST_SKIP() << "address space limits do not work under the sanitizer";
    std::string dir = qt::scratchDir();
    std::string large = dir + "/large.obj";
    qt::writeFile(large, "");
    std::filesystem::resize_file(large, std::uintmax_t(1) << 30);  // sparse: no disk taken
    qt::writeFile(dir + "/model.lwo", "the previous model\n");
    qt::writeJson(dir + "/s.json", copiesScript(5, dir + "/rocks", false));
    qt::RunResult r = runWithAddressSpace(262144, qt::bin("quendal-modeler"),
                                          {"--template", large, "--clipboard", example("rock.obj"), "--script",
                                           dir + "/s.json", "--save-model", dir + "/model.lwo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-modeler: out of memory\n");
    EXPECT_EQ(qt::readFile(dir + "/model.lwo"), "the previous model\n");
    EXPECT_FALSE(qt::fileExists(dir + "/rocks.qdl"));
}

// ---- the Nth allocation inside a service -----------------------------------------------------

// Five rocks with the surfacing template, the log and the model saved at exit, run by the test
// build of the host with the Nth allocation of at least `from` bytes inside a service failing.
struct FaultRun {
    qt::RunResult result;
    std::string project, object;  // rocks.qdl and rocks.lwo after the run
};

class FaultedRuns : public ::testing::Test {
protected:
    static constexpr const char *kPrevious = "the previous file\n";

    void SetUp() override {
        dir = qt::scratchDir();
        qt::writeJson(dir + "/s.json", copiesScript(5, dir + "/rocks", true));
        FaultRun clean = run(0, 0);
        ASSERT_EQ(clean.result.exitCode, 0) << clean.result.err;
        project = clean.project;
        object = clean.object;
        ASSERT_NE(project, kPrevious);
        ASSERT_NE(object, kPrevious);
    }

    FaultRun run(long n, size_t from) {
        for (const char *name : {"/rocks.qdl", "/rocks.lwo"}) qt::writeFile(dir + name, kPrevious);
        std::filesystem::remove(dir + "/model.lwo");
        FaultRun out;
        out.result = qt::run(qt::bin("quendal-modeler-allocation-faults"),
                             {"--template", example("terrain.obj"), "--clipboard", example("rock.obj"), "--script",
                              dir + "/s.json", "--log", dir + "/log.jsonl", "--save-model", dir + "/model.lwo"},
                             {"QDL_FAIL_ALLOCATION=" + std::to_string(n),
                              "QDL_FAIL_ALLOCATION_FROM=" + std::to_string(from)});
        out.project = qt::readFile(dir + "/rocks.qdl");
        out.object = qt::readFile(dir + "/rocks.lwo");
        return out;
    }

    // A run that met the failure; false for one that never reached the Nth allocation.
    bool expectCleanEnd(const FaultRun &r, long n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        if (r.result.exitCode == 0 && r.result.err.find("out of memory") == std::string::npos) return false;
        EXPECT_EQ(r.result.exitCode, 5) << r.result.err;
        EXPECT_THAT(r.result.err, EndsWith("quendal-modeler: out of memory\n"));
        EXPECT_THAT(r.result.err, Not(HasSubstr("terminate")));
        EXPECT_TRUE(r.project == project || r.project == kPrevious);
        EXPECT_TRUE(r.object == object || r.object == kPrevious);
        qh::ObjectData model;
        std::string error;
        EXPECT_TRUE(qh::readObjectFile(dir + "/model.lwo", model, error)) << error;
        EXPECT_NO_THROW(qt::readLog(dir + "/log.jsonl"));
        return true;
    }

    std::string dir, project, object;
};

// The allocations the reserve cannot hold (the model's blocks): each fails for good, the
// command that made it answers its failure and the plug-in ends the run.
TEST_F(FaultedRuns, AtEveryAllocationLargerThanTheReserveTheRunEndsCleanly) {
    long failed = 0;
    for (long n = 1; n < 1000; ++n) {
        FaultRun r = run(n, qh::kMemoryReserveBytes + 1);
        if (!expectCleanEnd(r, n)) break;
        EXPECT_THAT(r.result.err, HasSubstr("command PASTE gave 2: out of memory")) << "allocation " << n;
        ++failed;
    }
    EXPECT_GT(failed, 0);
}

// The smaller ones, one in 97: the reserve serves the allocation, the run goes on to its end and
// still ends as out of memory.
TEST_F(FaultedRuns, AtTheSmallerAllocationsTheReserveLetsTheRunEndCleanly) {
    long failed = 0;
    for (long n = 1; n < 100000; n += 97) {
        if (!expectCleanEnd(run(n, 0), n)) break;
        ++failed;
    }
    EXPECT_GT(failed, 10);
}

}  // namespace
