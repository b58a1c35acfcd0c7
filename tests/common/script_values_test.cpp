// What a script or a typed answer may hold: values nested at most 256 levels deep (the JSON
// library copies and prints a value by recursion), and texts without a NUL character (the
// plug-ins read texts as C strings, so "ro\0cks" would reach them as "ro").  A script breaking
// either is refused: deeper nesting before anything runs (exit 2, with the line and column),
// a NUL as a script mismatch naming the control or the file requester (exit 3).  On the
// terminal the field keeps its value and the prompt asks again.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "pty_session.h"
#include "tests/support/test_support.h"

namespace {

using qt::Json;
using ::testing::HasSubstr;

// A script whose "comment" holds `levels` lists one inside the other: with the script's own
// object, levels + 1 deep.
std::string nested(size_t levels) {
    return "{\"comment\": " + std::string(levels, '[') + std::string(levels, ']') + ", \"runs\": []}";
}

TEST(ScriptNesting, TwoHundredFiftySixLevelsAreReadAndOneMoreIsRefusedWhereItOpens) {
    std::string dir = qt::scratchDir();
    struct Case {
        std::string text;
        const char *why;  // "" when the script is read
    } cases[] = {
        {nested(255), ""},
        {nested(256), "is nested deeper than 256 levels at line 1, column 268"},
        // Inside a value of a dialog entry, on the third line; objects count as lists do.
        {"{\"runs\": [\n{\"dialogs\": [{\"title\": \"T\",\n  \"set\": {\"a\": " + std::string(250, '[') +
             "{\"b\": [{}]}" + std::string(250, ']') + "}}]}]}",
         "is nested deeper than 256 levels at line 3, column 266"},
        // Brackets inside texts are no nesting, nor is an escaped quote the end of a text.
        {"{\"comment\": \"\\\"" + std::string(300, '[') + "\", \"runs\": []}", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        qt::writeFile(dir + "/s.json", c.text);
        std::string why;
        auto script = qh::loadScript(dir + "/s.json", &why);
        EXPECT_EQ(bool(script), *c.why == '\0');
        EXPECT_EQ(why, c.why);
    }
}

// 150 000 levels deep (300 KB): before the bound, both hosts ended with SIGSEGV.
TEST(ScriptNesting, BothHostsRefuseADeepScriptWithExit2) {
    std::string dir = qt::scratchDir();
    for (size_t levels : {256u, 150000u}) {
        qt::writeFile(dir + "/deep.json", nested(levels));
        for (const char *host : {"quendal-modeler", "quendal-layout"}) {
            SCOPED_TRACE(std::string(host) + " " + std::to_string(levels));
            qt::RunResult r = qt::run(host, {"--script", dir + "/deep.json", "--log", dir + "/l.jsonl"});
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, std::string(host) + ": script " + dir +
                                 "/deep.json: is nested deeper than 256 levels at line 1, column 268\n");
        }
    }
}

bool havePlugins() {
    return qt::fileExists(qt::bin("quendal.so")) && qt::fileExists(qt::bin("layout_host_probe.so")) &&
           qt::fileExists(qt::bin("modeler_check_plugin.so"));
}

// A NUL in a requester's text, a panel's file field and a file requester's answer.
TEST(TextsWithANul, AreAScriptMismatchNamingTheControl) {
    if (!havePlugins()) GTEST_SKIP() << "the plug-ins are not built";
    std::string dir = qt::scratchDir();
    std::string examples = qt::sourceDir() + "/examples/";
    const std::string nul = std::string("ro") + '\0' + "cks";
    qt::writeFile(dir + "/plan.txt", "file\n");
    struct Case {
        const char *program;
        std::vector<std::string> args;
        Json run;
        std::string line;
    } cases[] = {
        {"quendal-modeler",
         {"--template", examples + "terrain.obj", "--clipboard", examples + "rock.obj"},
         {{"dialogs", Json::array({{{"title", "QuendalLite/Pro"},
                                    {"set", {{"Project filename:", dir + "/" + nul}, {"", "Save"}, {" ", "Completed"}}}}})}},
         "quendal-modeler: dialog \"QuendalLite/Pro\": control \"Project filename:\" takes a text without a NUL "
         "character, not \"" + dir + "/ro\\u0000cks\"\n"},
        {"quendal-layout",
         {"--plugin", qt::bin("layout_host_probe.so")},
         {{"dialogs", Json::array({{{"title", "Layout Host Probe"}, {"set", {{"Scene File:", nul + ".lws"}}}}})}},
         "quendal-layout: dialog \"Layout Host Probe\": control \"Scene File:\" takes a text without a NUL "
         "character, not \"ro\\u0000cks.lws\"\n"},
        {"quendal-modeler",
         {"--plugin", qt::bin("modeler_check_plugin.so")},
         {{"files", Json::array({dir + "/" + nul})}},
         "quendal-modeler: file requester \"Pick\" takes a file name without a NUL character, not \"" + dir +
             "/ro\\u0000cks\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        qt::writeJson(dir + "/s.json", Json{{"runs", Json::array({c.run})}});
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--script", dir + "/s.json", "--log", dir + "/l.jsonl"});
        qt::RunResult r = qt::run(c.program, args, {"QDL_CHECK_PLAN=" + dir + "/plan.txt"});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, c.line);
        // Nothing was written under the name cut at the NUL, nor under the whole name.
        for (const char *name : {"/ro", "/ro.qdl", "/ro.lwo", "/rocks.qdl", "/rocks.lwo"})
            EXPECT_FALSE(qt::fileExists(dir + name)) << name;
    }
}

// Typed on the terminal: a NUL (written as JSON or typed as the byte itself) and a value nested
// too deep are refused, the field keeps its value and the next answer is taken.
TEST(TextsWithANul, TypedAreRefusedAndAskedAgain) {
    if (!havePlugins()) GTEST_SKIP() << "the plug-ins are not built";
    std::string dir = qt::scratchDir();
    qt::PtySession s;
    ASSERT_TRUE(s.start(qt::bin("quendal-layout"), {"--plugin", qt::bin("layout_host_probe.so")}, dir));
    ASSERT_TRUE(s.waitFor("== Layout Host Probe ==")) << s.output();
    const std::string typed[] = {"Scene File:=\"ro\\u0000cks\"", std::string("Scene File:=ro") + '\0' + "cks",
                                 "Offset:=" + std::string(300, '[') + std::string(300, ']'), "Scene File:=good.lws", ""};
    for (const std::string &line : typed) {
        ASSERT_TRUE(s.waitFor("> ")) << s.output();
        s.type(line + "\n");
    }
    s.finish();
    const std::string &out = s.output();
    const std::string refusal = "control \"Scene File:\" takes a text without a NUL character, not \"ro\\u0000cks\"\r\n";
    size_t refusals = 0;
    for (size_t at = out.find(refusal); at != std::string::npos; at = out.find(refusal, at + 1)) ++refusals;
    EXPECT_EQ(refusals, 2u) << out;  // once for each way of typing it
    EXPECT_THAT(out, HasSubstr("(a value nests at most 256 levels deep)\r\n"));
    EXPECT_THAT(out, HasSubstr("info: after: scene=[good.lws] length=8 count=7 scale=0 offset=0,0,0"));
}

TEST(TextsWithANul, ATypedFileNameIsRefusedAndAskedAgain) {
    if (!havePlugins()) GTEST_SKIP() << "the plug-ins are not built";
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/plan.txt", "file\n");
    qt::PtySession s;
    ASSERT_TRUE(s.start("/usr/bin/env", {"QDL_CHECK_PLAN=" + dir + "/plan.txt", qt::bin("quendal-modeler"), "--plugin",
                                         qt::bin("modeler_check_plugin.so")},
                        dir));
    ASSERT_TRUE(s.waitFor("== Pick ==")) << s.output();
    ASSERT_TRUE(s.waitFor("> ")) << s.output();
    s.type(std::string("ro") + '\0' + "cks\n");
    ASSERT_TRUE(s.waitFor("takes a file name without a NUL character, not \"ro\\u0000cks\"")) << s.output();
    ASSERT_TRUE(s.waitFor("> ")) << s.output();
    s.type("rocks\n");
    EXPECT_EQ(s.finish(), 0) << s.output();
    EXPECT_THAT(s.output(), HasSubstr("info: file 1 rocks\r\n"));
}

}  // namespace
