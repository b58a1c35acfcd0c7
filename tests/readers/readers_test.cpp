// The files of both plug-ins and both hosts through the real hosts, run as an unprivileged user
// (user 65534 through setpriv when the tests run as root) from a staged world-readable folder:
// - every reader: a file the user may not write is read all the same, and a FIFO, a folder or a
//   device in its place is refused at once with the line the reader gives for a file that
//   cannot be opened (a reader that opened a FIFO plainly would wait for ever; the run's time
//   limit catches that); damaged project files are refused and never saved over;
// - the hosts' own readers take scripts and object files through pipes, to their end;
// - saves: a target the user may not write is refused and kept, long names save, modes are kept,
//   temporaries of dead processes are removed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qt::Json;
using Strings = std::vector<std::string>;

std::string le32(int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

// What stands where a reader expects its file.
enum class Kind { ReadOnly, Fifo, Folder, Device };

const char *kindName(Kind k) {
    switch (k) {
        case Kind::ReadOnly: return "ReadOnly";
        case Kind::Fifo: return "Fifo";
        case Kind::Folder: return "Folder";
        case Kind::Device: return "Device";
    }
    return "";
}

// Puts `kind` at `path`, which holds a good file: the file made read-only, or replaced by a
// FIFO without a writer, an empty folder, or a link to a device that never ends.
void makeKind(const std::string &path, Kind kind) {
    if (kind == Kind::ReadOnly) {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        return;
    }
    fs::remove(path);
    int made = kind == Kind::Fifo     ? mkfifo(path.c_str(), 0666)
               : kind == Kind::Folder ? mkdir(path.c_str(), 0777)
                                      : symlink("/dev/zero", path.c_str());
    ASSERT_EQ(made, 0) << path;
}

class Readers : public ::testing::Test {
protected:
    void SetUp() override {
        world = qt::stageWorld({"quendal-modeler", "quendal.so", "quendal-layout", "qndlpro.so"});
        files = world.files;
    }
    void TearDown() override { qt::removeWorld(world); }

    // Runs a host of the world on a script; the log's messages as "kind: text" lines.
    qt::RunResult host(const std::string &program, const Json &runs, Strings extra = {}) {
        qt::writeJson(files + "/s.json", {{"runs", runs}});
        Strings args = {"--script", files + "/s.json", "--log", files + "/l.jsonl"};
        args.insert(args.end(), extra.begin(), extra.end());
        return qt::runUnprivileged(world.bin + "/" + program, args);
    }
    Strings messages() const {
        Strings out;
        for (const Json &m : qt::eventsOf(qt::readLog(files + "/l.jsonl"), "message"))
            out.push_back(m["kind"].get<std::string>() + ": " + m["text"].get<std::string>());
        return out;
    }

    qt::World world;
    std::string files;
};

// The programs run as a user for whom a file without write permission is read-only, even when
// the tests run as root.
TEST_F(Readers, ProgramsRunAsAUserWhoCannotWriteAReadOnlyFile) {
    qt::writeFile(files + "/ro", "kept");
    ASSERT_EQ(chmod((files + "/ro").c_str(), 0444), 0);
    qt::RunResult r = qt::runUnprivileged("/bin/sh", {"-c", "echo more >> " + files + "/ro"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(qt::readFile(files + "/ro"), "kept");
    if (geteuid() == 0) {
        EXPECT_EQ(qt::runUnprivileged("/usr/bin/id", {"-u"}).out, "65534\n");
    }
}

// ---- the Layout plug-in: project, target, motion and envelope files -------------------------

const char kLayoutMain[] = "Quendal3DPro Layout Plug-in (V1.0)";

Json mainPanel(const std::string &action, const std::string &name = "") {
    Json set = Json::object();
    if (!name.empty()) set["Project File:"] = name;
    set[""] = action;
    return {{"title", kLayoutMain}, {"set", set}};
}

// The dialogs of a run that loads `project`, configures it with `set`, produces and ends.
Json produceDialogs(const std::string &project, const Json &set) {
    return {mainPanel("Load", project), mainPanel("Configure"),
            {{"title", "Quendal3DPro Settings for " + project}, {"set", set}},
            mainPanel("Produce"), mainPanel("DONE")};
}

enum class LayoutFile { Project, Target, Motion, Envelope };

struct LayoutCase {
    LayoutFile file;
    Kind kind;
};

class LayoutReaders : public Readers, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // Two copies, produced with a target, a motion file and a morph envelope, so every reader
    // of the plug-in runs; the file under test is then put in the state the case names.
    void stage() {
        project = files + "/p";
        qt::writeFile(project + ".qdl", qt::projectFile({{1, 2, 3}, {4, 5, 6}}, "p"));
        fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), project + ".lwo");
        fs::copy_file(qt::objectFile("LWO2_concave_polygon.lwo"), files + "/morph.lwo");
        qt::writeFile(files + "/t.qdl", qt::projectFile({{10, 0, 0}, {20, 0, 0}}, "t"));
        qt::writeFile(files + "/walk.mot",
                      "LWMO\n3\n9\n2\n0 0 0 0 0 0 1 1 1\n0 0 0 0 0\n"
                      "7 8 9 0 0 0 1 1 1\n20 0 0 0 0\n");
        qt::writeFile(files + "/m.env", "LWEN\n1\n1\n2\n0 0 0 0 0 0\n1 30 0 0 0 0\n");
    }
    Json produceRun() const {
        Json set = {{"Ending frame:    ", 60},
                    {"Placement option:", "Transform"},
                    {"Transition option:", "All at once"},
                    {"Target File:", files + "/t"},
                    {"Motion File:", files + "/walk.mot"},
                    {"Morph Obj.:", files + "/morph.lwo"},
                    {"Morph Env.:", files + "/m.env"}};
        return {{"dialogs", produceDialogs(project, set)}};
    }
    std::string project;
};

TEST_P(LayoutReaders, ReadOnlyIsReadAndAnythingButAFileIsRefusedAtOnce) {
    const LayoutCase &c = GetParam();
    stage();
    std::string path = c.file == LayoutFile::Project  ? project + ".qdl"
                       : c.file == LayoutFile::Target ? files + "/t.qdl"
                       : c.file == LayoutFile::Motion ? files + "/walk.mot"
                                                      : files + "/m.env";
    makeKind(path, c.kind);
    bool readable = c.kind == Kind::ReadOnly;
    Json runs = c.file == LayoutFile::Project
                    ? Json::array({{{"dialogs", {mainPanel("Load", project), mainPanel("DONE")}}}})
                    : Json::array({produceRun()});
    qt::RunResult r = host("quendal-layout", runs);
    ASSERT_NE(r.exitCode, 124) << "the host blocked on " << path;
    Strings got = messages();

    std::string loaded = "info: Project has been loaded (2 Coordinates Sets)!";
    if (c.file == LayoutFile::Project) {
        EXPECT_EQ(r.exitCode, readable ? 0 : r.exitCode) << r.err;
        EXPECT_EQ(got, Strings{readable ? loaded : "info: Invalid Quendal3DPro Project file!"});
        return;
    }
    std::string scene = qt::readFile(project + ".lws");
    std::string producing = "info: Scene " + project + ".lws is being produced...";
    std::string done = "info: Scene Production completed!";
    if (readable) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(got, (Strings{loaded, producing, "info: Target has been loaded!", done}));
        // The motion key at frame 20 sits between each copy's opening and closing keys, and
        // the envelope's two keys make each morph section's body.
        EXPECT_NE(scene.find("7.000000 8.000000 9.000000 0.000000 0.000000 0.000000\r\n"
                             "1.000000 1.000000 1.000000 20 0"),
                  std::string::npos);
        EXPECT_NE(scene.find("Metamorph (envelope)\r\n1\r\n 2\r\n"), std::string::npos);
        return;
    }
    if (c.file == LayoutFile::Target) {
        // Without its target sets a "Transform" production stops, and writes no scene.
        EXPECT_EQ(got, (Strings{loaded, producing, "info: Cannot open Target file " + files + "/t.qdl!"}));
        EXPECT_FALSE(qt::fileExists(project + ".lws"));
    } else {
        EXPECT_FALSE(scene.empty());
        // Once for every block that would use the file: the copies, and for the envelope the
        // morph target too.
        std::string line = c.file == LayoutFile::Motion ? "info: Invalid Motion file!"
                                                        : "info: Invalid Envelope file!";
        Strings expected = {loaded, producing, "info: Target has been loaded!"};
        expected.insert(expected.end(), c.file == LayoutFile::Motion ? 2 : 3, line);
        expected.push_back(done);
        EXPECT_EQ(got, expected);
    }
}

std::vector<LayoutCase> everyLayoutCase() {
    std::vector<LayoutCase> cases;
    for (LayoutFile f : {LayoutFile::Project, LayoutFile::Target, LayoutFile::Motion,
                         LayoutFile::Envelope})
        for (Kind k : {Kind::ReadOnly, Kind::Fifo, Kind::Folder, Kind::Device})
            cases.push_back({f, k});
    return cases;
}

std::string layoutCaseName(const LayoutCase &c) {
    const char *files[] = {"Project", "Target", "Motion", "Envelope"};
    return std::string(files[int(c.file)]) + kindName(c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    EveryReader, LayoutReaders, ::testing::ValuesIn(everyLayoutCase()),
    [](const auto &info) { return layoutCaseName(info.param); });

// ---- damaged project files: refused at Load, and never saved over ---------------------------

std::string named(const std::string &text) { return le32((int32_t)text.size()) + text + '\0'; }

std::string le64(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

// A Layout-written file: the head, the flag 1, 68 records (slot 0 holding `firstRecord`, the
// rest empty) and six names.
std::string layoutFile(const std::vector<std::array<double, 3>> &sets, const std::string &firstRecord) {
    std::string records = firstRecord + std::string(67 * 40, '\0');
    return qt::projectFile(sets, "p") + le32(1) + records + named("p.lws") + named("p.lwo") + named("") +
           named("") + named("") + named("");
}

std::string floatRecord(double v) { return le32(3) + le32(0) + le64(v) + std::string(24, '\0'); }

struct Damaged {
    const char *name;
    std::string bytes;
};

class DamagedProject : public Readers, public ::testing::WithParamInterface<Damaged> {};

// Load refuses the file with its usual line; the Save that follows has no loaded project to
// write, so the damage is never made permanent: the file stays byte for byte as it was.
TEST_P(DamagedProject, IsRefusedByLoadAndNotSavedOver) {
    std::string project = files + "/p";
    qt::writeFile(project + ".qdl", GetParam().bytes);
    qt::RunResult r = host("quendal-layout",
                           Json::array({{{"dialogs", {mainPanel("Load", project), mainPanel("Save", project),
                                                      mainPanel("Produce"), mainPanel("DONE")}}}}));
    ASSERT_NE(r.exitCode, 124);
    EXPECT_EQ(messages(), Strings{"info: Invalid Quendal3DPro Project file!"});
    EXPECT_EQ(qt::readFile(project + ".qdl"), GetParam().bytes);
    EXPECT_FALSE(qt::fileExists(project + ".lws"));
}

std::string countOneTooLarge() {
    std::string f = layoutFile({{1, 2, 3}, {4, 5, 6}}, floatRecord(1.5));
    return f.replace(0, 4, le32(3));
}
std::string flagZeroWithSettings() {
    std::string f = layoutFile({{1, 2, 3}}, floatRecord(1.5));
    return f.replace(4 + 24 + 6, 4, le32(0));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedProject,
    ::testing::Values(Damaged{"CountOneTooLarge", countOneTooLarge()},
                      Damaged{"FlagZeroWithSettingsAfterIt", flagZeroWithSettings()},
                      Damaged{"BytesAfterTheSixNames", layoutFile({{1, 2, 3}}, floatRecord(1.5)) + "x"},
                      Damaged{"NaNCoordinate", layoutFile({{1, std::nan(""), 3}}, floatRecord(1.5))},
                      Damaged{"InfiniteFloatSetting", layoutFile({{1, 2, 3}}, floatRecord(HUGE_VAL))},
                      Damaged{"EndsAfterTheSets", qt::projectFile({{1, 2, 3}}, "p").substr(0, 28)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Readers, ATargetWithANonFiniteCoordinateStopsProductionWithItsLine) {
    std::string project = files + "/p";
    qt::writeFile(project + ".qdl", qt::projectFile({{1, 2, 3}}, "p"));
    fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), project + ".lwo");
    qt::writeFile(files + "/t.qdl", qt::projectFile({{1e308, -HUGE_VAL, 0}}, "t"));
    Json set = {{"Ending frame:    ", 60}, {"Placement option:", "Transform"}, {"Target File:", files + "/t"}};
    qt::RunResult r = host("quendal-layout", Json::array({{{"dialogs", produceDialogs(project, set)}}}));
    ASSERT_NE(r.exitCode, 124);
    EXPECT_EQ(messages(), (Strings{"info: Project has been loaded (1 Coordinates Sets)!",
                                   "info: Scene " + project + ".lws is being produced...",
                                   "info: Invalid Target file " + files + "/t.qdl: a value is not a finite number!"}));
    EXPECT_FALSE(qt::fileExists(project + ".lws"));
}

TEST_F(Readers, TheModelerLoadRefusesADamagedFileWithOneLine) {
    std::string project = files + "/p";
    qt::writeFile(project + ".qdl", layoutFile({{1, 2, 3}}, floatRecord(1.5)) + "x");
    fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), files + "/box.lwo");
    Json main = {{"title", "QuendalLite/Pro"}, {"set", {{"Project filename:", project}, {"", "Load"}}}};
    qt::RunResult r = host("quendal-modeler",
                           Json::array({{{"dialogs", {main, {{"title", "QuendalLite/Pro"}, {"press", "cancel"}}}}}}),
                           {"--template", files + "/box.lwo", "--clipboard", files + "/box.lwo"});
    ASSERT_NE(r.exitCode, 124);
    EXPECT_EQ(messages(), Strings{"error: Malformed project file " + project +
                                  ".qdl: bytes follow the end of the project."});
}

// ---- the Modeler plug-in's Load -------------------------------------------------------------

class ModelerLoad : public Readers, public ::testing::WithParamInterface<Kind> {};

TEST_P(ModelerLoad, ReadOnlyIsReadAndAnythingButAFileIsRefusedAtOnce) {
    Kind kind = GetParam();
    std::string project = files + "/p";
    qt::writeFile(project + ".qdl", qt::projectFile({{1, 2, 3}}, "stored"));
    makeKind(project + ".qdl", kind);
    std::string object = qt::objectFile("LWO2_boxuv.lwo");
    fs::copy_file(object, files + "/box.lwo");
    Json main = {{"title", "QuendalLite/Pro"},
                 {"set", {{"Project filename:", project}, {"", "Load"}}}};
    Json cancel = {{"title", "QuendalLite/Pro"}, {"press", "cancel"}};
    qt::RunResult r = host("quendal-modeler", Json::array({{{"dialogs", {main, cancel}}}}),
                           {"--template", files + "/box.lwo", "--clipboard", files + "/box.lwo"});
    ASSERT_NE(r.exitCode, 124) << "the host blocked on " << project << ".qdl";
    if (kind == Kind::ReadOnly) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(messages(), Strings{"info: Project has been loaded!"});
    } else {
        EXPECT_EQ(messages(), Strings{"error: Could not open project file " + project + ".qdl."});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ModelerLoad,
                         ::testing::Values(Kind::ReadOnly, Kind::Fifo, Kind::Folder, Kind::Device),
                         [](const auto &info) { return std::string(kindName(info.param)); });

// ---- the hosts' own readers: scripts and object files through pipes -------------------------

TEST_F(Readers, ScriptsAndObjectFilesAreReadThroughPipesToTheirEnd) {
    std::string project = files + "/p";
    qt::writeFile(project + ".qdl", qt::projectFile({{1, 2, 3}, {4, 5, 6}}, "p"));
    qt::writeJson(files + "/layout.json",
                  {{"runs", {{{"dialogs", {mainPanel("Load", project), mainPanel("DONE")}}}}}});
    fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), files + "/box.lwo");
    Json main = {{"title", "QuendalLite/Pro"},
                 {"set", {{"Project filename:", project}, {"", "Load"}}}};
    qt::writeJson(files + "/modeler.json",
                  {{"runs", {{{"dialogs", {main, {{"title", "QuendalLite/Pro"}, {"press", "cancel"}}}}}}}});
    // The shell hands each file over as a pipe (/dev/fd/N), written by `cat` as it goes.
    std::string layout = "exec " + world.bin + "/quendal-layout --script <(cat " + files +
                         "/layout.json) --log " + files + "/l.jsonl";
    qt::RunResult r = qt::runUnprivileged("/bin/bash", {"-c", layout});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(messages(), Strings{"info: Project has been loaded (2 Coordinates Sets)!"});

    std::string modeler = "exec " + world.bin + "/quendal-modeler --script <(cat " + files +
                          "/modeler.json) --template <(cat " + files + "/box.lwo) --clipboard <(cat " +
                          files + "/box.lwo) --save-model " + files + "/model.lwo --log " + files +
                          "/l.jsonl";
    r = qt::runUnprivileged("/bin/bash", {"-c", modeler});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(messages(), Strings{"info: Project has been loaded!"});
    // The template came through whole: the saved model holds the box in the template layer.
    std::string model = qt::readFile(files + "/model.lwo");
    size_t pnts = model.find("PNTS");
    ASSERT_NE(pnts, std::string::npos);
    const unsigned char *size = reinterpret_cast<const unsigned char *>(model.data() + pnts + 4);
    EXPECT_EQ((size[0] << 24 | size[1] << 16 | size[2] << 8 | size[3]) / 12, 24);
}

TEST_F(Readers, AFolderOrADeviceGivenToAHostIsAUsageError) {
    fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), files + "/box.lwo");
    ASSERT_EQ(mkdir((files + "/folder").c_str(), 0777), 0);
    struct Row {
        std::string program;
        Strings args;
        std::string error;
    };
    std::string box = files + "/box.lwo", folder = files + "/folder";
    for (const Row &row : std::vector<Row>{
             {"quendal-layout", {"--script", folder},
              "quendal-layout: script " + folder + ": is a folder, not a file\n"},
             {"quendal-layout", {"--script", "/dev/zero"},
              "quendal-layout: script /dev/zero: is a device, not a file\n"},
             {"quendal-modeler", {"--script", folder},
              "quendal-modeler: script " + folder + ": is a folder, not a file\n"},
             {"quendal-modeler", {"--script", "/dev/null"},
              "quendal-modeler: script /dev/null: is a device, not a file\n"}}) {
        qt::RunResult r = qt::runUnprivileged(world.bin + "/" + row.program, row.args);
        EXPECT_EQ(r.exitCode, 2) << row.error;
        EXPECT_EQ(r.err, row.error);
    }
    // Object files: the script is fine, the template is not.
    qt::writeJson(files + "/s.json", {{"runs", Json::array()}});
    for (const std::string &bad : {folder, std::string("/dev/zero")}) {
        qt::RunResult r = qt::runUnprivileged(
            world.bin + "/quendal-modeler",
            {"--script", files + "/s.json", "--template", bad, "--clipboard", box});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "quendal-modeler: cannot read the template: " + bad +
                             (bad == folder ? " is a folder, not a file\n"
                                            : " is a device, not a file\n"));
    }
}

// An object file cut short is refused whole, with the chunk named, instead of loading part of
// the object.
TEST_F(Readers, ACutObjectFileIsRefusedWithItsChunkNamed) {
    std::string box = qt::readFile(qt::objectFile("LWO2_boxuv.lwo"));
    ASSERT_GT(box.size(), 100u);
    qt::writeFile(files + "/cut.lwo", box.substr(0, box.size() - 100));
    qt::writeJson(files + "/s.json", {{"runs", Json::array()}});
    qt::RunResult r = qt::runUnprivileged(world.bin + "/quendal-modeler",
                                          {"--script", files + "/s.json", "--template", files + "/cut.lwo"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "quendal-modeler: cannot read the template: " + files + "/cut.lwo: FORM chunk size " +
                         std::to_string(box.size() - 8) + " runs past the end of the file (" +
                         std::to_string(box.size() - 100) + " bytes)\n");
}

std::vector<std::string> entriesOf(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

// ---- saves through the real hosts -----------------------------------------------------------

// Runs `command` in the world's files folder as the unprivileged user (so relative names work).
qt::RunResult inFiles(const qt::World &world, const std::string &command) {
    return qt::runUnprivileged("/bin/sh", {"-c", "cd " + world.files + " && " + command});
}

// Load then Save of the project `name` (relative to the files folder) in the Layout host.
std::string loadAndSave(const qt::World &world, const std::string &name) {
    Json runs = Json::array({{{"dialogs", {mainPanel("Load", name), mainPanel("Save", name), mainPanel("DONE")}}}});
    qt::writeJson(world.files + "/s.json", {{"runs", runs}});
    return "exec " + world.bin + "/quendal-layout --script s.json --log l.jsonl";
}

TEST_F(Readers, ASaveOverAProjectTheUserMayNotWriteIsRefusedAndChangesNothing) {
    std::string project = files + "/p";
    std::string bytes = qt::projectFile({{1, 2, 3}}, "p");
    qt::writeFile(project + ".qdl", bytes);
    ASSERT_EQ(chmod((project + ".qdl").c_str(), 0444), 0);
    qt::RunResult r = host("quendal-layout", Json::array({{{"dialogs", {mainPanel("Load", project),
                                                                      mainPanel("Save", project),
                                                                      mainPanel("DONE")}}}}));
    ASSERT_NE(r.exitCode, 124);
    EXPECT_EQ(messages(), (Strings{"info: Project has been loaded (1 Coordinates Sets)!",
                                   "info: Cannot create project file " + project + ".qdl!"}));
    EXPECT_EQ(qt::readFile(project + ".qdl"), bytes);
    for (const auto &e : fs::directory_iterator(files))
        EXPECT_EQ(e.path().filename().string().find(".p.qdl."), std::string::npos) << e.path();
}

TEST_F(Readers, AProductionOverASceneTheUserMayNotWriteIsRefusedAndChangesNothing) {
    std::string project = files + "/p";
    qt::writeFile(project + ".qdl", qt::projectFile({{1, 2, 3}}, "p"));
    fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), project + ".lwo");
    qt::writeFile(project + ".lws", "the previous scene");
    ASSERT_EQ(chmod((project + ".lws").c_str(), 0444), 0);
    Json set = {{"Ending frame:    ", 60}};
    qt::RunResult r = host("quendal-layout", Json::array({{{"dialogs", produceDialogs(project, set)}}}));
    ASSERT_NE(r.exitCode, 124);
    EXPECT_EQ(messages(), (Strings{"info: Project has been loaded (1 Coordinates Sets)!",
                                   "info: Scene " + project + ".lws is being produced...",
                                   "info: Cannot create Scene file " + project + ".lws!"}));
    EXPECT_EQ(qt::readFile(project + ".lws"), "the previous scene");
    EXPECT_EQ(entriesOf(files).size(), 5u);  // s.json, l.jsonl, p.qdl, p.lwo, p.lws
}

TEST_F(Readers, NamesUpTo255BytesAreSavedAndTheModeAndDeadTemporariesAreSeenTo) {
    // The user's own project, readable by the group only, beside a temporary that a killed
    // save of it left behind.
    qt::writeFile(files + "/src.qdl", qt::projectFile({{1, 2, 3}}, "p"));
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    std::string stale = ".p.qdl." + std::to_string(child) + ".tmp";
    ASSERT_EQ(inFiles(world, "cp src.qdl p.qdl && chmod 0640 p.qdl && echo left > " + stale +
                                 " && touch -d '1 hour ago' " + stale)
                  .exitCode,
              0);
    qt::RunResult r = inFiles(world, loadAndSave(world, "p"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(messages(), (Strings{"info: Project has been loaded (1 Coordinates Sets)!", "info: Project has been saved!"}));
    struct stat st;
    ASSERT_EQ(stat((files + "/p.qdl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // N, one set, the name "p", the flag, 68 records, "p.lws" and "p.lwo" and four empty names.
    EXPECT_EQ(qt::readFile(files + "/p.qdl").size(), 4u + 24 + 6 + 4 + 2720 + 2 * 10 + 4 * 5);
    EXPECT_FALSE(qt::fileExists(files + "/" + stale));

    // Project names whose file names ("<name>.qdl") are 247, 251 and 252 bytes long.
    for (size_t length : {243u, 247u, 248u}) {
        std::string name(length, 'n');
        ASSERT_EQ(inFiles(world, "cp src.qdl " + name + ".qdl").exitCode, 0);
        r = inFiles(world, loadAndSave(world, name));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(messages().back(), "info: Project has been saved!") << length;
        EXPECT_GT(qt::readFile(files + "/" + name + ".qdl").size(), 2720u) << length;
    }
}

TEST_F(Readers, TheModelersSaveOverAProjectTheUserMayNotWriteIsRefused) {
    fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), files + "/box.lwo");
    qt::writeFile(files + "/ground.obj", "v 0 0 0\nv 1 0 0\nv 1 0 1\nf 1 3 2\n");
    std::string project = files + "/p";
    qt::writeFile(project + ".qdl", "the previous project");
    ASSERT_EQ(chmod((project + ".qdl").c_str(), 0444), 0);
    Json run = {{"dialogs", Json::array({{{"title", "QuendalLite/Pro"}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
                                         {{"title", "QuendalLite/Pro Global Settings"}, {"set", {{"Number Of Copies:", 2}}}},
                                         {{"title", "QuendalLite/Pro"},
                                          {"set", {{"Project filename:", project}, {"", "Save"}, {" ", "Completed"}}}}})}};
    qt::RunResult r = host("quendal-modeler", Json::array({run}),
                           {"--template", files + "/ground.obj", "--clipboard", files + "/box.lwo"});
    ASSERT_NE(r.exitCode, 124);
    Strings got = messages();
    ASSERT_FALSE(got.empty()) << r.err;
    EXPECT_EQ(got.back(), "error: Could not write project file " + project + ".qdl.");
    EXPECT_EQ(qt::readFile(project + ".qdl"), "the previous project");
    for (const auto &e : fs::directory_iterator(files))
        EXPECT_EQ(e.path().filename().string().find(".p.qdl."), std::string::npos) << e.path();
}

TEST_F(Readers, TheModelTheUserMayNotWriteIsNotSavedOver) {
    fs::copy_file(qt::objectFile("LWO2_boxuv.lwo"), files + "/box.lwo");
    qt::writeFile(files + "/model.lwo", "previous model");
    ASSERT_EQ(chmod((files + "/model.lwo").c_str(), 0444), 0);
    qt::writeJson(files + "/s.json", {{"runs", Json::array()}});
    qt::RunResult r = qt::runUnprivileged(world.bin + "/quendal-modeler",
                                          {"--script", files + "/s.json", "--template", files + "/box.lwo",
                                           "--save-model", files + "/model.lwo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-modeler: cannot save the model: cannot create " + files +
                         "/model.lwo (Permission denied)\n");
    EXPECT_EQ(qt::readFile(files + "/model.lwo"), "previous model");
}

}  // namespace
