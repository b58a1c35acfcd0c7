// The Layout host's exit status: the plug-in's failure lines (known by their text), a scene
// that does not load, --require-scene; failure lines on standard error, information on
// standard output.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/layout/failure_lines.h"
#include "tests/support/test_support.h"

namespace {

using qt::Json;
using ::testing::HasSubstr;

TEST(LayoutFailureLines, KnowsEveryFailureLineAndNoSuccessLine) {
    const char *failures[] = {
        "Invalid Quendal3DPro Project file!",
        "No Project file name given!",
        "Cannot create project file /x/p.qdl!",
        "Cannot write project file p.qdl!",
        "No Coordinates Sets to produce a scene from!",
        "Ending frame must not be 0!",
        "Ending frame must not be before Starting frame!",
        "Transition value must not be negative!",
        "Transition value is larger than the frame range!",
        "No Object file name given!",
        "Invalid Object file name!",
        "Invalid Morph object file name!",
        "Invalid Placement option!",
        "Invalid Transition option!",
        "Invalid Distribution mode!",
        "Cannot open Target file t.qdl!",
        "Not enough memory for Target file t.qdl!",
        "Invalid Target file t.qdl: a value is not a finite number!",
        "No Target Coordinates Sets for the Transform placement!",
        "No Scene file name given!",
        "Cannot create Scene file s.lws!",
        "Cannot write Scene file s.lws!",
        "Scene values out of range!",
        "Invalid Motion file!",
        "Invalid Envelope file!",
    };
    for (const char *line : failures) EXPECT_TRUE(ql::isFailureLine(line)) << line;
    // The loop above only shows that the samples are recognised. Equal sizes also catch an entry
    // added to ql::failureLines() without a sample here, so both lists must grow together.
    EXPECT_EQ(ql::failureLines().size(), std::size(failures));
    const char *information[] = {
        "Project has been loaded (3 Coordinates Sets)!",
        "Project has been saved!",
        "Target has been loaded!",
        "Scene rocks.lws is being produced...",
        "Scene Production completed!",
        "Cannot write Scene file !",            // a name is never empty
        "Invalid Motion file",                  // the text exactly, mark included
        "invalid Quendal3DPro Project file!",
    };
    for (const char *line : information) EXPECT_FALSE(ql::isFailureLine(line)) << line;
}

// out and err are substrings to look for. They are not symmetric when empty: an empty out checks
// nothing, while an empty err demands that standard error stays empty.
struct LayoutExitCase {
    const char *name;
    std::vector<std::string> actions;  // main panel actions after Load; "E=N" sets the end frame first
    bool projectExists;
    std::vector<std::string> options;
    int exitCode;
    const char *out;
    const char *err;
};

class LayoutHostExit : public ::testing::TestWithParam<LayoutExitCase> {};

TEST_P(LayoutHostExit, TellsFailureFromSuccess) {
    if (!qt::fileExists(qt::bin("qndlpro.so"))) GTEST_SKIP() << "qndlpro.so is not built";
    const LayoutExitCase &c = GetParam();
    // The project name carries no extension; the .qdl and .lwo files are both named from it. With
    // projectExists false neither is written, so Load itself fails.
    std::string dir = qt::scratchDir(), project = dir + "/p";
    if (c.projectExists) {
        qt::writeFile(project + ".qdl", qt::projectFile({{0, 0, 0}, {1, 2, 3}}, project));
        qt::writeFile(project + ".lwo", qt::readFile(qt::objectFile("LWS_simple_cube.lwo")));
    }
    const std::string main = "Quendal3DPro Layout Plug-in (V1.0)";
    Json dialogs = Json::array({Json{{"title", main}, {"set", {{"Project File:", project}, {"", "Load"}}}}});
    for (const std::string &a : c.actions) {
        // "E=60" passes the prefix test and substr(2) leaves "60". It needs two entries, because
        // Configure on the main panel opens the settings panel, which takes the next one.
        if (a.rfind("E=", 0) == 0) {
            dialogs.push_back(Json{{"title", main}, {"set", {{"", "Configure"}}}});
            dialogs.push_back(Json{{"title", "Quendal3DPro Settings for *"},
                                   {"set", {{"Ending frame:", std::stoi(a.substr(2))},
                                            {"Start Scaling (X,Y,Z):", {1, 1, 1}},
                                            {"End Scaling (X,Y,Z):", {1, 1, 1}}}}});
        } else {
            dialogs.push_back(Json{{"title", main}, {"set", {{"", a}}}});
        }
    }
    // The main panel comes back after each action, so a last entry has to close it; a panel opened
    // with no entry left ends the host with exit 3.
    dialogs.push_back(Json{{"title", main}, {"set", {{"", "DONE"}}}});
    qt::writeJson(dir + "/s.json", Json{{"runs", Json::array({Json{{"dialogs", dialogs}}})}});
    std::vector<std::string> args = {"--script", dir + "/s.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    qt::RunResult r = qt::run("quendal-layout", args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (*c.out) {
        EXPECT_THAT(r.out, HasSubstr(c.out));
    }
    if (*c.err) {
        EXPECT_THAT(r.err, HasSubstr(c.err));
    }
    if (!*c.err) {
        EXPECT_EQ(r.err, "");
    }
    // A failure line must not show up on standard output either, which the substring checks above
    // would miss.
    EXPECT_EQ(r.out.find("Invalid"), std::string::npos) << r.out;
}

// "Refused" presses Produce without an "E=" action, so the ending frame is still 0.
// "NoSceneRequired" has no failure line at all: the option alone turns its 0 into 5, and
// "Produced" shows the same option passing once a scene loads. The names become gtest test names,
// so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutHostExit,
    ::testing::Values(
        LayoutExitCase{"Loaded", {}, true, {}, 0, "info: Project has been loaded (2 Coordinates Sets)!\n", ""},
        LayoutExitCase{"MissingProject", {}, false, {}, 5, "", "info: Invalid Quendal3DPro Project file!\n"},
        LayoutExitCase{"Produced", {"E=60", "Produce"}, true, {"--require-scene"}, 0,
                       "info: Scene Production completed!\n", ""},
        LayoutExitCase{"NoSceneRequired", {}, true, {"--require-scene"}, 5, "info: Project has been loaded",
                       "quendal-layout: run 1 loaded no scene (--require-scene)\n"},
        LayoutExitCase{"Refused", {"Produce"}, true, {}, 5, "", "info: Ending frame must not be 0!\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
