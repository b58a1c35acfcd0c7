// Both real hosts with the real plug-ins: the files a host writes are checked before the
// plug-in runs; a message the plug-in repeats is printed once with its count, while the log keeps
// every call; the hints after the template messages; a recorded choice names its item.
#include <algorithm>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qt::Json;

bool havePlugins() { return qt::fileExists(qt::bin("quendal.so")) && qt::fileExists(qt::bin("qndlpro.so")); }

// The example's inputs in a scratch folder, which is the hosts' working folder.
class Road : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so the tests may use dir and the hosts
    // without asking again. Only the plain files at the top of examples are copied; the tests
    // change and delete the copies, not the sources.
    void SetUp() override {
        if (!havePlugins()) GTEST_SKIP() << "the plug-ins are not built";
        dir = qt::scratchDir();
        for (const auto &entry : fs::directory_iterator(qt::sourceDir() + "/examples"))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
    }
    // The shell gets dir as $0 and the program with its arguments as "$@", so a space in a path
    // needs no quoting and the cd touches only the child. Relative names in args are therefore
    // looked up in dir. With exec the exit code is the host's own; if the cd fails, the host does
    // not start.
    qt::RunResult host(const std::string &program, const std::vector<std::string> &args) {
        std::vector<std::string> all = {"-c", "cd \"$0\" && exec \"$@\"", dir, qt::bin(program)};
        all.insert(all.end(), args.begin(), args.end());
        return qt::run("/bin/sh", all);
    }
    qt::RunResult modeler(const std::vector<std::string> &extra) {
        std::vector<std::string> args = {"--template", "terrain.obj", "--clipboard", "rock.obj", "--script",
                                         "modeler.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return host("quendal-modeler", args);
    }
    // The Layout run loads rocks.qdl, which a Modeler run in the same folder makes, so a test that
    // needs the scene produced calls modeler({}) first.
    qt::RunResult layout(const std::vector<std::string> &extra) {
        std::vector<std::string> args = {"--script", "layout.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return host("quendal-layout", args);
    }
    // Sorted, because a directory iterator gives no fixed order and the tests compare two
    // listings. It sees names at the top level only, not contents, so the tests compare the
    // project's bytes as well.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string dir;
};

// ---- the files a host writes, checked at start-up -------------------------------------------

struct OutputCase {
    const char *program;
    const char *option;
    const char *line;  // after "PROGRAM: ", for the target "out/f" in a folder "out" that is missing
};

const OutputCase kOutputs[] = {
    {"quendal-modeler", "--save-model", "cannot save the model: cannot create out/f (the folder out does not exist)"},
    {"quendal-modeler", "--preview", "preview: cannot write out/f.png: the folder out does not exist"},
    {"quendal-modeler", "--gltf", "gltf: cannot write out/f: the folder out does not exist"},
    {"quendal-modeler", "--log", "cannot create the log out/f (the folder out does not exist)"},
    {"quendal-modeler", "--record", "cannot write the recorded script out/f (the folder out does not exist)"},
    {"quendal-layout", "--preview", "preview: cannot write out/f.png: the folder out does not exist"},
    {"quendal-layout", "--gltf", "gltf: cannot write out/f: the folder out does not exist"},
    {"quendal-layout", "--log", "cannot create the log out/f (the folder out does not exist)"},
    {"quendal-layout", "--record", "cannot write the recorded script out/f (the folder out does not exist)"},
};

TEST_F(Road, AnOutputInAMissingFolderEndsTheHostBeforeThePlugInRuns) {
    ASSERT_EQ(modeler({}).exitCode, 0);  // the project the Layout host loads
    std::vector<std::string> before = names();
    std::string project = qt::readFile(dir + "/rocks.qdl");
    for (const OutputCase &c : kOutputs) {
        // The preview target carries .png, matching the out/f.png in its two lines; the other
        // options take out/f as it is.
        std::string target = std::string(c.option) == "--preview" ? "out/f.png" : "out/f";
        bool isModeler = std::string(c.program) == "quendal-modeler";
        qt::RunResult r = isModeler ? modeler({c.option, target}) : layout({c.option, target});
        EXPECT_EQ(r.exitCode, 1) << c.program << " " << c.option;
        EXPECT_EQ(r.err, std::string(c.program) + ": " + c.line + "\n");
        EXPECT_EQ(r.out, "") << "the plug-in did not run";
        EXPECT_EQ(names(), before) << "nothing is written";
        // The earlier run left a rocks.qdl, so a rewritten project would not show in the names,
        // only in its bytes.
        EXPECT_EQ(qt::readFile(dir + "/rocks.qdl"), project);
    }
}

TEST_F(Road, AnOutputThatIsAFolderEndsTheHostBeforeThePlugInRuns) {
    // A folder, or a link to one, takes no file: the line its writer would give at exit, given
    // before anything is written.
    ASSERT_EQ(modeler({}).exitCode, 0);
    fs::create_directory(dir + "/f.png");
    fs::create_symlink("f.png", dir + "/link.png");
    std::string project = qt::readFile(dir + "/rocks.qdl");
    std::vector<std::string> before = names();
    for (const OutputCase &c : kOutputs)
        for (const char *target : {"f.png", "link.png"}) {
            bool isModeler = std::string(c.program) == "quendal-modeler";
            qt::RunResult r = isModeler ? modeler({c.option, target}) : layout({c.option, target});
            SCOPED_TRACE(std::string(c.program) + " " + c.option + " " + target);
            EXPECT_EQ(r.exitCode, 1);
            // rfind with position 0 can match only at the start, so this asks whether the line
            // begins with the program's name.
            EXPECT_EQ(r.err.rfind(std::string(c.program) + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "") << "the plug-in did not run";
            EXPECT_EQ(names(), before) << "nothing is written";
            EXPECT_EQ(qt::readFile(dir + "/rocks.qdl"), project);
        }
}

TEST_F(Road, AnOutputIsCheckedWhereItsLinkLeadsAndNotOnADevice) {
    // A plain file in place of the folder; a link whose file lies in a missing folder; a link
    // into a folder that exists passes, as does a device.
    qt::writeFile(dir + "/plain", "x");
    fs::create_symlink("gone/model.lwo", dir + "/link.lwo");
    fs::create_directory(dir + "/there");
    // there/model.lwo does not exist yet: the link dangles, but the folder it leads into is there,
    // which is enough for the check.
    fs::create_symlink("there/model.lwo", dir + "/good.lwo");
    qt::RunResult r = modeler({"--save-model", "plain/m.lwo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-modeler: cannot save the model: cannot create plain/m.lwo (plain is not a folder)\n");
    r = modeler({"--save-model", "link.lwo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-modeler: cannot save the model: cannot create link.lwo (the folder gone does not "
                     "exist)\n");
    // This test has no successful Modeler run before this point, so a rocks.qdl here would mean
    // that the plug-in had run.
    EXPECT_FALSE(qt::fileExists(dir + "/rocks.qdl"));
    r = modeler({"--save-model", "good.lwo", "--log", "/dev/null", "--preview", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The save went through the link to there/model.lwo and did not put a plain file in its place.
    EXPECT_TRUE(fs::is_symlink(dir + "/good.lwo"));
    EXPECT_TRUE(qt::fileExists(dir + "/there/model.lwo"));
}

TEST_F(Road, AFolderTheUserMayNotWriteIsRefusedAtStartUp) {
    // Permission bits do not hold back root, so the host is started through runUnprivileged, with
    // the program and the plug-in staged for it.
    qt::World world = qt::stageWorld({"quendal-modeler", "quendal.so"});
    std::string locked = world.files + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    // mkdir cuts its mode by the umask, so 0555 would become 0500 under a umask of 077; chmod sets
    // the exact bits, readable and searchable but not writable.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    fs::copy_file(dir + "/modeler.json", world.files + "/modeler.json");
    qt::RunResult r = qt::runUnprivileged(world.bin + "/quendal-modeler", {"--script", world.files + "/modeler.json",
                                                                           "--save-model", locked + "/m.lwo"});
    qt::removeWorld(world);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-modeler: cannot save the model: cannot create " + locked + "/m.lwo (the folder " +
                         locked + " cannot be written (Permission denied))\n");
}

// ---- messages ---------------------------------------------------------------------------------

TEST_F(Road, ARepeatedMessageIsPrintedOnceWithItsCountAndLoggedEveryTime) {
    ASSERT_EQ(modeler({}).exitCode, 0);
    fs::remove(dir + "/swoop.mot");  // the motion file cannot be read: one line per copy
    qt::RunResult r = layout({"--log", "l.jsonl"});
    EXPECT_EQ(r.exitCode, 5);
    // One printed line and 399 repeats make the 400 copies, one message for each.
    EXPECT_EQ(r.err, "info: Invalid Motion file!\n(the same message 399 more times)\n");
    // 402 objects less the 2 hidden ones leaves 400, the number of coordinate sets loaded: the
    // scene is finished although the motion file failed for each copy.
    EXPECT_EQ(r.out, "info: Project has been loaded (400 Coordinates Sets)!\n"
                     "info: Scene rocks.lws is being produced...\n"
                     "info: Scene Production completed!\n"
                     "scene rocks.lws: 402 objects (2 hidden), 800 keys, frames 0 to 120\n"
                     "info: Project has been saved!\n");
    long logged = 0;
    // The comparison adds 1 for a matching text and 0 otherwise; the log's other messages, such as
    // the loading line, are passed over.
    for (const Json &m : qt::eventsOf(qt::readLog(dir + "/l.jsonl"), "message"))
        logged += m["text"] == "Invalid Motion file!";
    EXPECT_EQ(logged, 400);
}

TEST_F(Road, TheTemplateMessagesNameTheOptionThatHelps) {
    struct Case {
        std::vector<std::string> args;
        const char *err;
    };
    const Case cases[] = {
        {{"--clipboard", "rock.obj", "--script", "modeler.json"},
         "error: No template object found.\n"
         "quendal-modeler: hint: --template FILE loads an object (LWO2, LWOB or OBJ) into the template layers\n"},
        {{"--template", qt::objectFile("LWS_simple_cube.lwo"), "--clipboard", "rock.obj", "--script", "modeler.json"},
         "error: Template object must be tripled.\n"
         "quendal-modeler: hint: --triple-template splits the template's polygons into triangles as it loads\n"
         "quendal-modeler: run 1: the plug-in returned 4\n"},
    };
    for (const Case &c : cases) {
        // host is called directly because modeler always adds --template terrain.obj, which
        // neither case can use.
        qt::RunResult r = host("quendal-modeler", c.args);
        EXPECT_EQ(r.exitCode, 5);
        // Only the opening of the error output is compared, so later lines are free. If the output
        // is shorter than expected, substr returns what there is and the comparison fails.
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err);
    }
}

// ---- the record -----------------------------------------------------------------------------

TEST_F(Road, ARecordedChoiceNamesItsItemAndReplaysTheSame) {
    ASSERT_EQ(modeler({}).exitCode, 0);
    ASSERT_EQ(layout({"--record", "r.json", "--log", "first.jsonl"}).exitCode, 0);
    Json recorded = Json::parse(qt::readFile(dir + "/r.json"));
    const Json &settings = recorded["runs"][0]["dialogs"][2]["set"];
    EXPECT_EQ(settings["Distribution mode:"], "Variation");
    EXPECT_EQ(settings["Hierarchy mode:"], "Basic");
    EXPECT_EQ(settings["Morph Surfaces:"], "No");
    EXPECT_EQ(recorded["runs"][0]["dialogs"][3]["set"][""], "Produce");
    // The log keeps the indexes.
    std::vector<Json> dialogs = qt::eventsOf(qt::readLog(dir + "/first.jsonl"), "dialog");
    EXPECT_EQ(dialogs[3]["after"][1]["value"], 3);
    // Replayed on the same project, the record gives the same log.
    ASSERT_EQ(modeler({}).exitCode, 0);
    // The Layout run saves the project, so the Modeler run above puts the starting file back
    // first. host is used because layout would add --script layout.json.
    ASSERT_EQ(host("quendal-layout", {"--script", "r.json", "--log", "again.jsonl"}).exitCode, 0);
    // The logs are compared byte for byte, so anything that differs from run to run, such as a
    // clock time or the log's own name, would fail here.
    EXPECT_EQ(qt::readFile(dir + "/again.jsonl"), qt::readFile(dir + "/first.jsonl"));
}

}  // namespace
