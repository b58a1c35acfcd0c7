// Float and vector controls refuse values that are not finite, scripted or typed: one line that
// names the control, and the control keeps its value.  In a script that line stops the host with
// exit 3, as a value of the wrong kind does; on the terminal the panel asks again.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using qt::Json;
using ::testing::HasSubstr;

const char *const kTitle = "Layout Host Probe";

class FloatControls : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qt::scratchDir();
        log = dir + "/log.jsonl";
        script = dir + "/script.json";
    }
    std::vector<std::string> probeArgs() const {
        return {"--plugin", qt::bin("layout_host_probe.so"), "--log", log};
    }
    std::vector<std::string> infoTexts() const {
        std::vector<std::string> out;
        for (const auto &e : qt::eventsOf(qt::readLog(log), "message"))
            if (e["kind"] == "info") out.push_back(e["text"].get<std::string>());
        return out;
    }
    std::string dir, log, script;
};

TEST_F(FloatControls, AScriptedValueThatIsNotFiniteIsAMismatch) {
    struct Case {
        Json set;
        std::string line;  // the one line on standard error
    };
    const std::string head = "quendal-layout: dialog \"Layout Host Probe\": control ";
    const Case cases[] = {
        {{{"Scale:", "nan"}}, head + "\"Scale:\" takes a finite number, not \"nan\"\n"},
        {{{"Scale:", "-inf"}}, head + "\"Scale:\" takes a finite number, not \"-inf\"\n"},
        {{{"Scale:", "1e999"}}, head + "\"Scale:\" takes a finite number, not \"1e999\"\n"},
        {{{"Offset:", {1, "nan", 2}}},
         head + "\"Offset:\" takes a vector [x, y, z] of finite numbers, not [1,\"nan\",2]\n"},
        {{{"Offset:", "[0, 0, -1e400]"}},
         head + "\"Offset:\" takes a vector [x, y, z] of finite numbers, not \"[0, 0, -1e400]\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set.dump());
        qt::writeJson(script, Json{{"runs", Json::array({Json{{"dialogs", Json::array({Json{
                                                                              {"title", kTitle}, {"set", c.set}}})}}})}});
        std::vector<std::string> args = probeArgs();
        args.insert(args.end(), {"--script", script});
        qt::RunResult r = qt::run("quendal-layout", args);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, c.line);
        // The host stopped inside the showing: the plug-in never read a value back.
        EXPECT_THAT(infoTexts(), ::testing::ElementsAre(HasSubstr("initial:"), HasSubstr("display")));
    }
}

// A bare number beyond the double range is no number the JSON reader holds: the script is
// refused before anything runs.
TEST_F(FloatControls, ABareNumberBeyondTheDoublesRefusesTheScript) {
    qt::writeFile(script, R"({"runs": [{"dialogs": [{"title": "Layout Host Probe", "set": {"Scale:": 1e999}}]}]})");
    std::vector<std::string> args = probeArgs();
    args.insert(args.end(), {"--script", script});
    qt::RunResult r = qt::run("quendal-layout", args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "quendal-layout: script " + script + ": is not valid JSON: number overflow parsing '1e999'\n");
    EXPECT_TRUE(qt::eventsOf(qt::readLog(log), "dialog").empty());
}

// The largest finite values are values like any other.
TEST_F(FloatControls, TheLargestFiniteValuesAreTaken) {
    qt::writeJson(script,
                  Json{{"runs", Json::array({Json{{"dialogs", Json::array({Json{
                                                                  {"title", kTitle},
                                                                  {"set", {{"Scale:", -1.7976931348623157e308},
                                                                           {"Offset:", {1e308, 4.9e-324, 0}}}}}})}}})}});
    std::vector<std::string> args = probeArgs();
    args.insert(args.end(), {"--script", script});
    qt::RunResult r = qt::run("quendal-layout", args);
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("finite"))) << r.err;
    EXPECT_THAT(infoTexts(), ::testing::Contains(HasSubstr(
                                 "scale=-1.7976931348623157e+308 offset=1e+308,4.9406564584124654e-324,0 ")));
}

// Typed on the terminal (through a pseudo-terminal): each refused value gets its line, the
// control keeps its value, and a good value typed after it is taken.
TEST_F(FloatControls, ATypedValueThatIsNotFiniteIsRefusedAndAskedAgain) {
    if (!qt::fileExists("/usr/bin/script")) GTEST_SKIP() << "no /usr/bin/script for a terminal";
    std::string input = dir + "/typed.txt";
    qt::writeFile(input, "Scale:=nan\nOffset:=[1,-inf,2]\n#3=1e999\nOffset:=[1, 2, 3]\n\n");
    std::string command = qt::bin("quendal-layout");
    for (const std::string &a : probeArgs()) command += " '" + a + "'";
    qt::RunResult r = qt::run("/bin/sh", {"-c", "timeout 60 /usr/bin/script -qec \"" + command +
                                                    "\" /dev/null < '" + input + "'"});
    EXPECT_NE(r.exitCode, 124) << r.out;
    EXPECT_THAT(r.out, HasSubstr("control \"Scale:\" takes a finite number, not \"nan\"\r\n"));
    EXPECT_THAT(r.out, HasSubstr("control \"Offset:\" takes a vector [x, y, z] of finite numbers, not "
                                 "\"[1,-inf,2]\"\r\n"));
    EXPECT_THAT(r.out, HasSubstr("control \"Scale:\" takes a finite number, not \"1e999\"\r\n"));
    EXPECT_THAT(infoTexts(), ::testing::Contains(HasSubstr("after: scene=[preset.lws] length=10 count=7 "
                                                           "scale=0 offset=1,2,3 enabled=0 mode=0")));
}

}  // namespace
