// The script reader takes the documented shape and refuses anything else with a reason.
#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "tests/support/test_support.h"

namespace {

// The first run sets every kind of entry, and the second gives null for the monitor and the
// failing command. Null must read as not set, so its optionals stay empty.
TEST(Script, ReadsRunsDialogsFilesMonitorAndCommandFailure) {
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/s.json", R"({"runs": [
      {"dialogs": [{"title": "T", "set": {"b": 2, "a": 1}, "press": "cancel"},
                   {"title": "U", "fail": "create"},
                   {"title": "V", "fail": "add_control", "control": 2}],
       "files": ["x", null], "monitor": {"stop_at_step": 4}, "fail_command": {"call": 3, "code": 7}},
      {"monitor": {"stop_at_step": null}, "fail_command": null}]})");
    std::string why;
    auto s = qh::loadScript(dir + "/s.json", &why);
    ASSERT_TRUE(s) << why;
    ASSERT_EQ(s->runs.size(), 2u);
    const auto &r = s->runs[0];
    ASSERT_EQ(r.dialogs.size(), 3u);
    EXPECT_EQ(r.dialogs[0].press, "cancel");
    // A map sorted by key would begin with "a". The order matters because the controls are listed
    // as the script's author wrote them.
    EXPECT_EQ(r.dialogs[0].set.begin().key(), "b");  // the script's order is kept
    EXPECT_EQ(r.dialogs[1].fail, "create");
    EXPECT_EQ(r.dialogs[2].control, 2);
    EXPECT_EQ(r.files.size(), 2u);
    // A null in the files list keeps its place as an empty entry; dropping it would shift the
    // answers after it.
    EXPECT_FALSE(r.files[1].has_value());
    EXPECT_EQ(r.stopAtStep, 4);
    EXPECT_EQ(r.failCall, 3);
    EXPECT_EQ(r.failCode, 7);
    EXPECT_FALSE(s->runs[1].stopAtStep.has_value());
    EXPECT_FALSE(s->runs[1].failCall.has_value());
}

TEST(Script, RefusesMalformedScripts) {
    std::string dir = qt::scratchDir();
    // Each text has one fault, and why is a part of the expected reason. Positions in reasons
    // count from 0, as in runs[0].dialogs[0], while stop_at_step counts from 1, so 0 is refused.
    struct Case {
        const char *text;
        const char *why;
    } cases[] = {
        {"[]", "an object with \"runs\""},
        {"{}", "needs a \"runs\" list"},
        {R"({"runs": [{"dialogs": [{"set": {}}]}]})", "runs[0].dialogs[0] needs a \"title\""},
        {R"({"runs": [{"dialogs": [{"title": "T", "press": "maybe"}]}]})", "press must be"},
        {R"({"runs": [{"dialogs": [{"title": "T", "fail": "add_control"}]}]})", "needs \"control\""},
        {R"({"runs": [{"files": [3]}]})", "texts or null"},
        {R"({"runs": [{"monitor": {"stop_at_step": 0}}]})", "counts from 1"},
        {R"({"runs": [{"fail_command": {"call": 1}}]})", "needs \"call\" and \"code\""},
    };
    for (const auto &c : cases) {
        qt::writeFile(dir + "/s.json", c.text);
        std::string why;
        EXPECT_FALSE(qh::loadScript(dir + "/s.json", &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
    }
}

}  // namespace

namespace {

TEST(Script, NotValidJsonGivesLineAndColumn) {
    std::string dir = qt::scratchDir();
    struct Case {
        const char *text;
        const char *where;
    } cases[] = {
        {"{\"runs\": [\n  {\"dialogs\": [}\n]}", "line 2, column 16"},
        {"{\"runs\": []", "line 1, column 12"},
        {"{\n\"runs\": [{\"comment\": \"\xc3\xa9\xc3\xa9\"},, ]}", "line 2, column 28"},
    };
    for (const auto &c : cases) {
        qt::writeFile(dir + "/s.json", c.text);
        std::string why;
        EXPECT_FALSE(qh::loadScript(dir + "/s.json", &why)) << c.text;
        // The colon after the position closes the number, so an expected column 12 cannot match a
        // reported 120.
        EXPECT_NE(why.find(std::string("is not valid JSON: ") + c.where + ": "), std::string::npos)
            << c.text << " -> " << why;
    }
    // Through the host: a usage error (exit 2) naming the script, the line and the column.
    qt::writeFile(dir + "/s.json", "{\"runs\": [\n  {\"dialogs\": [}\n]}");
    // The host must pass the reader's reason on whole, behind its own name and the script's path.
    auto r = qt::run("quendal-layout", {"--script", dir + "/s.json"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("quendal-layout: script " + dir + "/s.json: is not valid JSON: line 2, column 16: "),
              std::string::npos)
        << r.err;
}

}  // namespace
