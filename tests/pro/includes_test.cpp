// The Layout plug-in's kernels (readers, writer, utilities, project operations) reach the
// messages through their own header, never through the driver's or the panels'.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Reads a source file line by line and returns the quoted #include names in file order; the test
// below compares them with the two headers the kernels must not name.
std::vector<std::string> includesOf(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    // The pattern is anchored at the line start, so a commented-out include does not match; `#
    // include "pro/state.h"` gives pro/state.h.
    std::regex include("^\\s*#\\s*include\\s*\"([^\"]+)\"");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, include)) out.push_back(m[1]);
    return out;
}

TEST(Includes, LayoutKernelsDoNotIncludeTheDriver) {
    const char *kernels[] = {"coordinates", "key_file", "motion_file", "envelope_file", "scene_sink",
                             "scene_settings", "scene_writer", "project_operations", "state"};
    for (const char *k : kernels)
        for (const char *ext : {".h", ".cpp"}) {
            std::filesystem::path file = qt::sourceDir() + "/pro/" + k + ext;
            // A file that cannot be opened gives an empty list, which would pass the checks below,
            // so a renamed kernel must fail here.
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            for (auto &inc : includesOf(file)) {
                EXPECT_NE(inc, "pro/plugin.h") << file;
                EXPECT_NE(inc, "pro/panel_support.h") << file;
            }
        }
}

}  // namespace
