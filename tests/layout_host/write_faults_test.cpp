// The Layout host's writes under faults, through the real host and the real plug-in: a size
// limit hit in the middle of a write (`ulimit -f`, SIGXFSZ ignored so the write fails with
// EFBIG) and a target name that is a folder.  Each row checks the exit status, the failure line
// on standard error, the previous file byte-identical and no temporary file left.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/write_faults.h"

namespace {

using qt::Json;
using qt::Fault;
using ::testing::HasSubstr;

enum class Target { Scene, Project, Log };

struct LayoutWriteCase {
    const char *name;
    Target target;
    Fault fault;
    int exitCode;
    const char *message;
};

class LayoutWriteFaults : public ::testing::TestWithParam<LayoutWriteCase> {};

TEST_P(LayoutWriteFaults, KeepThePreviousFileAndTellTheStatus) {
    if (!qt::fileExists(qt::bin("qndlpro.so"))) GTEST_SKIP() << "qndlpro.so is not built";
    const LayoutWriteCase &c = GetParam();
    std::string dir = qt::scratchDir(), project = dir + "/p";
    // 200 positions: a project of about 5 KiB and a scene of many more.
    std::vector<std::array<double, 3>> sets;
    for (int i = 0; i < 200; ++i) sets.push_back({double(i), 0.5 * i, -double(i)});
    qt::writeFile(project + ".qdl", qt::projectFile(sets, project));
    qt::writeFile(project + ".lwo", qt::readFile(qt::objectFile("LWS_simple_cube.lwo")));

    std::string saved = dir + "/saved";
    std::string path = c.target == Target::Scene ? project + ".lws"
                       : c.target == Target::Project ? saved + ".qdl"
                                                     : dir + "/log.jsonl";
    qt::placePrevious(path, c.fault);
    const std::string main = "Quendal3DPro Layout Plug-in (V1.0)";
    Json dialogs = Json::array({Json{{"title", main}, {"set", {{"Project File:", project}, {"", "Load"}}}}});
    if (c.target == Target::Project) {
        dialogs.push_back(Json{{"title", main}, {"set", {{"Project File:", saved}, {"", "Save"}}}});
    } else {
        dialogs.push_back(Json{{"title", main}, {"set", {{"", "Configure"}}}});
        dialogs.push_back(Json{{"title", "Quendal3DPro Settings for *"},
                               {"set", {{"Ending frame:", 60}, {"End Scaling (X,Y,Z):", {1, 1, 1}}}}});
        dialogs.push_back(Json{{"title", main}, {"set", {{"", "Produce"}}}});
    }
    dialogs.push_back(Json{{"title", main}, {"set", {{"", "DONE"}}}});
    qt::writeJson(dir + "/s.json", Json{{"runs", Json::array({Json{{"dialogs", dialogs}}})}});

    std::vector<std::string> args = {"--script", dir + "/s.json"};
    if (c.target == Target::Log) args.insert(args.end(), {"--log", path});
    qt::RunResult r = qt::runWithFileSizeLimit(c.fault == Fault::SizeLimit ? 2 : 0, qt::bin("quendal-layout"), args);

    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    if (c.fault != Fault::None) {
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Scene Production completed!")));
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Project has been saved!")));
    }
    // The log is written as the run goes: nothing is promised about its previous contents.
    qt::expectPreviousKept(path, c.fault, c.target != Target::Log);
    EXPECT_THAT(qt::temporaries(dir), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutWriteFaults,
    ::testing::Values(
        LayoutWriteCase{"SceneWithoutAFault", Target::Scene, Fault::None, 0, ""},
        LayoutWriteCase{"SceneAtTheSizeLimit", Target::Scene, Fault::SizeLimit, 5, "info: Cannot write Scene file "},
        LayoutWriteCase{"SceneIsAFolder", Target::Scene, Fault::Folder, 5, "info: Cannot write Scene file "},
        LayoutWriteCase{"ProjectAtTheSizeLimit", Target::Project, Fault::SizeLimit, 5,
                        "info: Cannot write project file "},
        LayoutWriteCase{"ProjectIsAFolder", Target::Project, Fault::Folder, 5, "info: Cannot write project file "},
        LayoutWriteCase{"LogAtTheSizeLimit", Target::Log, Fault::SizeLimit, 1, "quendal-layout: cannot write the log "},
        LayoutWriteCase{"LogIsAFolder", Target::Log, Fault::Folder, 1, "quendal-layout: cannot create the log "}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
