// Interactive sessions on a pseudo-terminal, with the real plug-ins: a session recorded with
// --record replays exactly (the same files, the same log); after an edit only the changed
// control is shown; monitors show their rate and time left; Ctrl-D cancels a requester and ends
// the host at a panel (exit 3); Ctrl-C at a prompt ends the host with exit 130.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pty_session.h"
#include "tests/support/test_support.h"

namespace {

using ::testing::HasSubstr;

const char kMain[] = "QuendalLite/Pro";
const char kPanel[] = "Quendal3DPro Layout Plug-in (V1.0)";

size_t countOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool havePlugins() {
    return qt::fileExists(qt::bin("quendal.so")) && qt::fileExists(qt::bin("qndlpro.so"));
}

// Answers a dialog at the terminal: waits for its title and prompt, then types each line.
void answer(qt::PtySession &s, const std::string &title, const std::vector<std::string> &lines) {
    ASSERT_TRUE(s.waitFor("== " + title + " ==")) << s.output();
    for (const std::string &line : lines) {
        ASSERT_TRUE(s.waitFor("> ")) << s.output();
        s.type(line + "\n");
    }
}

TEST(Session, AModelerSessionRecordedReplaysExactly) {
    if (!havePlugins()) GTEST_SKIP() << "the plug-ins are not built";
    std::string dir = qt::scratchDir();
    std::string typed = dir + "/typed", replayed = dir + "/replayed";
    std::filesystem::create_directories(typed);
    std::filesystem::create_directories(replayed);
    qt::writeFile(dir + "/cube.obj",
                  "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv -1 1 -1\nv 1 1 -1\nv 1 1 1\nv -1 1 1\n"
                  "f 1 2 3 4\nf 8 7 6 5\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n");
    std::vector<std::string> model = {"--template", dir + "/cube.obj", "--triple-template",
                                      "--clipboard", dir + "/cube.obj", "--log", "log.jsonl"};

    qt::PtySession s;
    std::vector<std::string> args = model;
    args.insert(args.end(), {"--record", dir + "/session.json"});
    ASSERT_TRUE(s.start(qt::bin("quendal-modeler"), args, typed));
    answer(s, kMain, {"Settings:=Global", " =Continue", ""});
    answer(s, "QuendalLite/Pro Global Settings",
           {"Number Of Copies:=40", "Random Seed:=3", "Avoid random seed regeneration:=Yes",
            "Locations:=Nowhere", ""});
    answer(s, kMain, {"Settings:=Scaling", " =Continue", ""});
    // Ctrl-D at a requester cancels it; the plug-in goes on.
    ASSERT_TRUE(s.waitFor("== QuendalLite/Pro Scaling Settings ==")) << s.output();
    ASSERT_TRUE(s.waitFor("> "));
    s.type("\x04");
    answer(s, kMain, {"Project filename:=rocks", "=Save", " =Completed", ""});
    int status = s.finish();
    ASSERT_EQ(status, 0) << s.output();

    const std::string &out = s.output();
    // The dialog is shown once; each edit shows the changed control only.
    EXPECT_EQ(countOf(out, "== QuendalLite/Pro Global Settings =="), 1u) << out;
    EXPECT_THAT(out, ::testing::ContainsRegex("#[0-9]+ +Number Of Copies: +40\r\n"));
    EXPECT_THAT(out, HasSubstr("choice \"Locations:\" has no item \"Nowhere\""));
    // Both monitors show the rate and the time left.
    EXPECT_THAT(out, ::testing::ContainsRegex("Creating 40 copies\\.\\.\\. \\[[#.]+\\] [0-9]+/40  [0-9.]+/s  [0-9.s-]+ left"));
    EXPECT_THAT(out, ::testing::ContainsRegex("Creating 40 surfacing copies\\.\\.\\. \\[[#.]+\\] [0-9]+/40  [0-9.]+/s  [0-9.s-]+ left"));
    // Information does not land on a progress line: the line is cleared first, the bar drawn
    // again after.
    EXPECT_THAT(out, HasSubstr("left\r\x1b[Kinfo: Project has been saved!\r\n\r\x1b[KCreating 40 copies..."));

    qt::Json recorded = qt::Json::parse(qt::readFile(dir + "/session.json"));
    EXPECT_EQ(recorded["runs"][0]["dialogs"][3], (qt::Json{{"title", "QuendalLite/Pro Scaling Settings"},
                                                          {"press", "cancel"}}));

    // The recorded script, replayed without a terminal, makes the same files and the same log.
    args = model;
    args.insert(args.end(), {"--script", dir + "/session.json"});
    std::vector<std::string> sh = {"-c", "cd \"$0\" && exec \"$@\"", replayed, qt::bin("quendal-modeler")};
    sh.insert(sh.end(), args.begin(), args.end());
    qt::RunResult r = qt::run("/bin/sh", sh);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char *file : {"rocks.qdl", "rocks.lwo", "log.jsonl"}) {
        EXPECT_FALSE(qt::readFile(typed + "/" + file).empty()) << file;
        EXPECT_EQ(qt::readFile(typed + "/" + file), qt::readFile(replayed + "/" + file)) << file;
    }
}

// A project of three positions named after its path, as the Modeler plug-in writes it.
void writeProject(const std::string &path) {
    qt::writeFile(path, qt::projectFile({{0, 0, 0}, {4, 1, 2}, {-3, 0.5, 6}}, "rocks"));
}

TEST(Session, ALayoutSessionRecordedReplaysExactly) {
    if (!havePlugins()) GTEST_SKIP() << "the plug-ins are not built";
    std::string dir = qt::scratchDir();
    std::string typed = dir + "/typed", replayed = dir + "/replayed";
    for (const std::string &d : {typed, replayed}) {
        std::filesystem::create_directories(d);
        writeProject(d + "/rocks.qdl");
        qt::writeFile(d + "/rocks.lwo", qt::readFile(qt::objectFile("LWS_simple_cube.lwo")));
    }
    qt::PtySession s;
    ASSERT_TRUE(s.start(qt::bin("quendal-layout"), {"--log", "log.jsonl", "--record", dir + "/session.json"}, typed));
    answer(s, kPanel, {"Project File:=rocks", "=Load", ""});
    answer(s, kPanel, {"=Configure", ""});
    answer(s, "Quendal3DPro Settings for rocks",
           {"Ending frame:=90", "Start Scaling (X,Y,Z):=[1,1,1]", "End Scaling (X,Y,Z):=[2,2,2]",
            "Placement option:=Singular", "Start Coord (X,Y,Z):  =[0,50,0]", "#40=7", "Starting frame=3", ""});
    answer(s, kPanel, {"=Produce", ""});
    answer(s, kPanel, {"=Save", ""});
    answer(s, kPanel, {"=DONE", ""});
    ASSERT_EQ(s.finish(), 0) << s.output();
    EXPECT_THAT(s.output(), HasSubstr("unknown label \"Starting frame\" (did you mean 'Starting frame:   '"));
    EXPECT_THAT(s.output(), HasSubstr("info: Scene Production completed!"));

    // The settings panel's entry: the changed controls only ("Singular" is the initial item), by
    // their labels as they are, "#N" where a label does not name one control.
    qt::Json recorded = qt::Json::parse(qt::readFile(dir + "/session.json"));
    EXPECT_EQ(recorded["runs"][0]["dialogs"][2]["set"].dump(),
              R"({"Ending frame:    ":90,"Start Coord (X,Y,Z):  ":[0,50,0],)"
              R"("Start Scaling (X,Y,Z):":[1,1,1],"End Scaling (X,Y,Z):  ":[2,2,2],"#40":7})");

    qt::RunResult r = qt::run("/bin/sh", {"-c", "cd \"$0\" && exec \"$@\"", replayed, qt::bin("quendal-layout"),
                                          "--log", "log.jsonl", "--script", dir + "/session.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char *file : {"rocks.lws", "rocks.qdl", "log.jsonl"}) {
        EXPECT_FALSE(qt::readFile(typed + "/" + file).empty()) << file;
        EXPECT_EQ(qt::readFile(typed + "/" + file), qt::readFile(replayed + "/" + file)) << file;
    }
}

struct KeyCase {
    const char *name;
    const char *program;
    const char *title;  // the dialog at whose prompt the key is typed
    const char *key;
    int exitCode;
    const char *line;
};

class SessionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SessionKeys, EndTheHostWithALineSayingWhere) {
    if (!havePlugins()) GTEST_SKIP() << "the plug-ins are not built";
    const KeyCase &c = GetParam();
    std::string dir = qt::scratchDir();
    qt::PtySession s;
    std::vector<std::string> args = {"--record", dir + "/session.json"};
    if (std::string(c.program) == "quendal-modeler")
        args.insert(args.end(), {"--template", qt::objectFile("LWS_simple_cube.lwo")});
    ASSERT_TRUE(s.start(qt::bin(c.program), args, dir));
    ASSERT_TRUE(s.waitFor(std::string("== ") + c.title + " ==")) << s.output();
    ASSERT_TRUE(s.waitFor("> "));
    s.type(c.key);
    EXPECT_EQ(s.finish(), c.exitCode) << s.output();
    EXPECT_THAT(s.output(), HasSubstr(c.line));
    // What was answered before the key is recorded.
    EXPECT_EQ(qt::Json::parse(qt::readFile(dir + "/session.json"))["runs"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionKeys,
    ::testing::Values(
        KeyCase{"CtrlDAtAPanel", "quendal-layout", kPanel, "\x04", 3,
                "quendal-layout: input ended while panel \"Quendal3DPro Layout Plug-in (V1.0)\" was open\r\n"},
        KeyCase{"CtrlCAtAPanel", "quendal-layout", kPanel, "\x03", 130,
                "quendal-layout: interrupted at panel \"Quendal3DPro Layout Plug-in (V1.0)\"\r\n"},
        KeyCase{"CtrlCAtARequester", "quendal-modeler", kMain, "\x03", 130,
                "quendal-modeler: interrupted at requester \"QuendalLite/Pro\"\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
