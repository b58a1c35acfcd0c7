// The Modeler host's writes under faults, through the real host and the real plug-in: a size
// limit hit in the middle of a write (`ulimit -f`, with SIGXFSZ ignored so the write fails with
// EFBIG) and a target name that is a folder.  Each row checks the exit status, the message,
// the previous file byte-identical and no temporary file left behind.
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

enum class Target { ObjectFile, ProjectFile, SavedModel, Log };

struct WriteCase {
    const char *name;
    Target target;
    Fault fault;
    int exitCode;
    const char *message;  // on standard error
};

class ModelerWriteFaults : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ModelerWriteFaults, KeepThePreviousFileAndTellTheStatus) {
    const WriteCase &c = GetParam();
    std::string dir = qt::scratchDir();
    std::string name = dir + "/rocks";
    std::string path = c.target == Target::ObjectFile    ? name + ".lwo"
                       : c.target == Target::ProjectFile ? name + ".qdl"
                       : c.target == Target::SavedModel  ? dir + "/model.lwo"
                                                         : dir + "/log.jsonl";
    qt::placePrevious(path, c.fault);
    // "At Every Point" on a template of many points: a project of a few KiB; the clipboard is a
    // sphere of several KiB, so the surfacing object and the model pass the limit too.
    const std::string main = "QuendalLite/Pro";
    Json runs = Json::array({{{"dialogs", Json::array({
        {{"title", main}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
        {{"title", "QuendalLite/Pro Global Settings"}, {"set", {{"Locations:", "At Every Point"}}}},
        {{"title", main}, {"set", {{"Project filename:", name},
                                   {"", c.target == Target::ProjectFile ? "Save" : "New"},
                                   {" ", "Completed"}}}}})}}});
    qt::writeJson(dir + "/s.json", Json{{"runs", runs}});
    std::vector<std::string> args = {"--script", dir + "/s.json", "--template",
                                     qt::objectFile("LWO2_hierarchy.lwo"), "--clipboard",
                                     qt::objectFile("LWO2_sphere_with_gradient.lwo")};
    if (c.target == Target::SavedModel) args.insert(args.end(), {"--save-model", path});
    if (c.target == Target::Log) args.insert(args.end(), {"--log", path});
    qt::RunResult r = qt::runWithFileSizeLimit(c.fault == Fault::SizeLimit ? 2 : 0, qt::bin("quendal-modeler"), args);

    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Project has been saved!")))
        << "no success line for a failed save";
    // The log is written as the run goes: nothing is promised about its previous contents.
    qt::expectPreviousKept(path, c.fault, c.target != Target::Log);
    EXPECT_THAT(qt::temporaries(dir), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelerWriteFaults,
    ::testing::Values(
        WriteCase{"ObjectFileWithoutAFault", Target::ObjectFile, Fault::None, 0, ""},
        WriteCase{"SavedModelWithoutAFault", Target::SavedModel, Fault::None, 0, ""},
        WriteCase{"ObjectFileAtTheSizeLimit", Target::ObjectFile, Fault::SizeLimit, 5,
                  "error: Could not save the object file "},
        WriteCase{"ObjectFileIsAFolder", Target::ObjectFile, Fault::Folder, 5,
                  "error: Could not save the object file "},
        WriteCase{"ProjectAtTheSizeLimit", Target::ProjectFile, Fault::SizeLimit, 5,
                  "error: Could not write project file "},
        WriteCase{"ProjectIsAFolder", Target::ProjectFile, Fault::Folder, 5,
                  "error: Could not write project file "},
        WriteCase{"SavedModelAtTheSizeLimit", Target::SavedModel, Fault::SizeLimit, 1,
                  "quendal-modeler: cannot save the model"},
        WriteCase{"SavedModelIsAFolder", Target::SavedModel, Fault::Folder, 1,
                  "quendal-modeler: cannot save the model"},
        WriteCase{"LogAtTheSizeLimit", Target::Log, Fault::SizeLimit, 1,
                  "quendal-modeler: cannot write the log "},
        WriteCase{"LogIsAFolder", Target::Log, Fault::Folder, 1, "quendal-modeler: cannot create the log "}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
