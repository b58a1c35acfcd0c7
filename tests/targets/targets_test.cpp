// Every writer of both hosts and both plug-ins (the Modeler's project and surfacing object,
// --save-model, the Layout's project Save and scene, and both hosts' --log, --record and
// --preview) given a target that is not a plain file, through the real hosts and plug-ins:
// a link (to a file in another folder, dangling, or a chain of hops each relative to its own
// folder) is written through, and stays a link; a device or a FIFO is written where it is,
// and stays what it is (a FIFO without a reader fails at once); a folder, a link to one and a
// loop of links are refused.  Each row checks the exit status, the line that says what failed
// (with the system's reason), the bytes where they went against a run onto a plain file, and
// that no temporary is left.  Then the cases no table covers: a link on a full disk, kill -9
// during a save through a link, two writers of one target in separate pid namespaces, and
// temporaries judged stale by the file system's clock under a stopped faketime clock.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qt::Json;
using ::testing::HasSubstr;

enum class Writer {
    ModelerProject,
    SurfacingObject,
    SavedModel,
    ModelerLog,
    ModelerRecord,
    ModelerPicture,
    LayoutProject,
    Scene,
    LayoutLog,
    LayoutRecord,
    LayoutPicture
};

enum class Kind { Link, Dangling, Chain, Device, Full, PipeWithReader, PipeWithoutReader, Folder, LinkToFolder, Loop };

const char *writerName(Writer w) {
    static const char *const names[] = {"ModelerProject", "SurfacingObject", "SavedModel", "ModelerLog",
                                        "ModelerRecord",  "ModelerPicture",  "LayoutProject", "Scene",
                                        "LayoutLog",      "LayoutRecord",    "LayoutPicture"};
    return names[int(w)];
}

const char *kindName(Kind k) {
    static const char *const names[] = {"Link",          "Dangling",          "Chain",  "Device",       "Full",
                                        "PipeWithReader", "PipeWithoutReader", "Folder", "LinkToFolder", "Loop"};
    return names[int(k)];
}

bool isLayout(Writer w) { return w >= Writer::LayoutProject; }

// The target's name in the run's folder.
std::string fileOf(Writer w) {
    switch (w) {
    case Writer::ModelerProject:
        return "rocks.qdl";
    case Writer::SurfacingObject:
        return "rocks.lwo";
    case Writer::SavedModel:
        return "model.lwo";
    case Writer::ModelerLog:
    case Writer::LayoutLog:
        return "log.jsonl";
    case Writer::ModelerRecord:
    case Writer::LayoutRecord:
        return "record.json";
    case Writer::ModelerPicture:
    case Writer::LayoutPicture:
        return "picture.png";
    case Writer::LayoutProject:
        return "saved.qdl";
    case Writer::Scene:
        return "scene.lws";
    }
    return "";
}

// A character device at `path`: /dev/null's (minor 3) or /dev/full's (minor 7) numbers as root,
// else a link to the system's own.
void makeDevice(const std::string &path, unsigned minor) {
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0) << path;
    } else {
        fs::create_symlink(minor == 3 ? "/dev/null" : "/dev/full", path);
    }
}

bool isDevice(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool isFifo(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

std::string linkText(const std::string &path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec)) ? fs::read_symlink(path, ec).string() : "(not a link)";
}

// Every temporary under `dir`, in every folder.
std::vector<std::string> temporariesUnder(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".tmp") out.push_back(e.path().string());
    return out;
}

const std::string kPrevious = "the previous contents\n";

// Reads a FIFO to its end on a thread of its own, from before the host opens it.
class PipeReader {
public:
    explicit PipeReader(const std::string &path) : path_(path), thread_([this] {
        int fd = ::open(path_.c_str(), O_RDONLY);
        char chunk[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes_.append(chunk, size_t(n));
        if (fd >= 0) ::close(fd);
        done_ = true;
    }) {}
    // What the reader got; a reader still waiting for a writer is let go first.
    std::string finish() {
        if (!done_) {
            int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        thread_.join();
        return bytes_;
    }
    ~PipeReader() {
        if (thread_.joinable()) finish();
    }

private:
    std::string path_, bytes_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class Targets : public ::testing::TestWithParam<std::tuple<Writer, Kind>> {
protected:
    void SetUp() override {
        if (!qt::fileExists(qt::bin("quendal.so")) || !qt::fileExists(qt::bin("qndlpro.so")))
            GTEST_SKIP() << "the plug-ins are not built";
        dir = qt::scratchDir();
        writer = std::get<0>(GetParam());
        kind = std::get<1>(GetParam());
        target = dir + "/" + fileOf(writer);
    }

    // The inputs and scripts of a run, in a fresh folder.
    void prepare() {
        for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        std::string box = qt::objectFile("LWO2_boxuv.lwo");
        fs::copy_file(box, dir + "/box.lwo");
        qt::writeFile(dir + "/ground.obj", "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 3 2\nf 1 4 3\n");
        qt::writeFile(dir + "/p.qdl", qt::projectFile({{1, 2, 3}, {4, 5, 6}, {-7, 8, 9}}, dir + "/p"));
        fs::copy_file(qt::objectFile("LWS_simple_cube.lwo"), dir + "/p.lwo");
        const std::string lite = "QuendalLite/Pro";
        Json modeler = Json::array(
            {{{"title", lite}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
             {{"title", "QuendalLite/Pro Global Settings"}, {"set", {{"Number Of Copies:", 2}}}},
             {{"title", lite}, {"set", {{"Project filename:", dir + "/rocks"}, {"", "Save"}, {" ", "Completed"}}}}});
        qt::writeJson(dir + "/m.json", Json{{"runs", Json::array({Json{{"dialogs", modeler}}})}});
        const std::string main = "Quendal3DPro Layout Plug-in (V1.0)";
        Json layout = Json::array(
            {{{"title", main}, {"set", {{"Project File:", dir + "/p"}, {"", "Load"}}}},
             {{"title", main}, {"set", {{"", "Configure"}}}},
             {{"title", "Quendal3DPro Settings for *"},
              {"set", {{"Ending frame:", 60}, {"End Scaling (X,Y,Z):", {1, 1, 1}}, {"Scene File:", dir + "/scene.lws"}}}},
             {{"title", main}, {"set", {{"", "Produce"}}}},
             {{"title", main}, {"set", {{"Project File:", dir + "/saved"}, {"", "Save"}}}},
             {{"title", main}, {"set", {{"", "DONE"}}}}});
        qt::writeJson(dir + "/l.json", Json{{"runs", Json::array({Json{{"dialogs", layout}}})}});
    }

    // Runs the host of this test's writer, the writer's option pointing at the target, under a
    // limit of 60 seconds (exit 124 then).
    qt::RunResult runHost() {
        std::vector<std::string> args = {"-c", "exec timeout -k 5 60 \"$0\" \"$@\""};
        if (isLayout(writer)) {
            args.insert(args.end(), {qt::bin("quendal-layout"), "--script", dir + "/l.json"});
        } else {
            args.insert(args.end(), {qt::bin("quendal-modeler"), "--script", dir + "/m.json", "--template",
                                     dir + "/ground.obj", "--clipboard", dir + "/box.lwo"});
        }
        if (writer == Writer::SavedModel) args.insert(args.end(), {"--save-model", target});
        if (writer == Writer::ModelerLog || writer == Writer::LayoutLog) args.insert(args.end(), {"--log", target});
        if (writer == Writer::ModelerRecord || writer == Writer::LayoutRecord) {
            args.insert(args.end(), {"--record", target});
        }
        if (writer == Writer::ModelerPicture || writer == Writer::LayoutPicture) {
            args.insert(args.end(), {"--preview", target, "--preview-size", "48x30"});
        }
        return qt::run("/bin/bash", args, {"TZ=UTC"});
    }

    // The line that says the write failed (on standard error), for the system's reason, when
    // the failure came before anything was written (`opening`) or after.
    std::string failureLine(const std::string &reason, bool opening) const {
        const std::string &t = target;
        std::string program = isLayout(writer) ? "quendal-layout: " : "quendal-modeler: ";
        switch (writer) {
        case Writer::ModelerProject:
            return "error: Could not write project file " + t + ".";
        case Writer::SurfacingObject:
            return "warning: command SAVE gave 3: cannot " + std::string(opening ? "create " : "write ") + t + " (" +
                   reason + ")\n";
        case Writer::SavedModel:
            return program + "cannot save the model: cannot " + (opening ? "create " : "write ") + t + " (" +
                   reason + ")\n";
        case Writer::ModelerLog:
        case Writer::LayoutLog:
            return program + "cannot " + (opening ? "create" : "write") + " the log " + t + " (" + reason + ")\n";
        case Writer::ModelerRecord:
        case Writer::LayoutRecord:
            return program + "cannot write the recorded script " + t + " (" + reason + ")\n";
        case Writer::ModelerPicture:
        case Writer::LayoutPicture:
            return program + "preview: cannot write " + t + ": " + reason + "\n";
        case Writer::LayoutProject:
            return std::string("info: Cannot ") + (opening ? "create" : "write") + " project file " + t + "!\n";
        case Writer::Scene:
            return std::string("info: Cannot ") + (opening ? "create" : "write") + " Scene file " + t + "!\n";
        }
        return "";
    }

    // The exit status of a run whose write failed: the plug-ins' failures are a failed run (5),
    // the hosts' own files exit 1.
    int failureExit() const {
        return writer == Writer::ModelerProject || writer == Writer::SurfacingObject ||
                       writer == Writer::LayoutProject || writer == Writer::Scene
                   ? 5
                   : 1;
    }

    std::string dir, target;
    Writer writer;
    Kind kind;
};

TEST_P(Targets, AreWrittenWhereTheyLeadOrRefused) {
    // What the writer writes onto a plain file.
    prepare();
    qt::RunResult plain = runHost();
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    const std::string reference = qt::readFile(target);
    ASSERT_FALSE(reference.empty());

    prepare();
    fs::create_directories(dir + "/elsewhere");
    std::string held;  // the file the bytes go to through links
    std::unique_ptr<PipeReader> reader;
    switch (kind) {
    case Kind::Link:
        held = dir + "/elsewhere/real";
        qt::writeFile(held, kPrevious);
        fs::create_symlink("elsewhere/real", target);
        break;
    case Kind::Dangling:
        held = dir + "/elsewhere/made";
        fs::create_symlink("elsewhere/made", target);
        break;
    case Kind::Chain:
        // Each hop relative to the folder of the link that holds it.
        held = dir + "/elsewhere/real";
        qt::writeFile(held, kPrevious);
        fs::create_directories(dir + "/a/b");
        fs::create_symlink("../../elsewhere/real", dir + "/a/b/hop");
        fs::create_symlink("b/hop", dir + "/a/hop");
        fs::create_symlink("a/hop", target);
        break;
    case Kind::Device:
        makeDevice(target, 3);
        break;
    case Kind::Full:
        makeDevice(target, 7);
        break;
    case Kind::PipeWithReader:
        ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
        reader = std::make_unique<PipeReader>(target);
        break;
    case Kind::PipeWithoutReader:
        ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
        break;
    case Kind::Folder:
        fs::create_directory(target);
        qt::writeFile(target + "/inside", kPrevious);
        break;
    case Kind::LinkToFolder:
        qt::writeFile(dir + "/elsewhere/inside", kPrevious);
        fs::create_symlink("elsewhere", target);
        break;
    case Kind::Loop:
        fs::create_symlink("loop-b", target);
        fs::create_symlink(fileOf(writer), dir + "/loop-b");
        break;
    }
    qt::RunResult r = runHost();
    std::string piped = reader ? reader->finish() : "";
    ASSERT_NE(r.exitCode, 124) << "the host hung";

    switch (kind) {
    case Kind::Link:
    case Kind::Dangling:
    case Kind::Chain:
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(qt::readFile(held), reference);
        EXPECT_EQ(linkText(target), kind == Kind::Link ? "elsewhere/real" : kind == Kind::Dangling ? "elsewhere/made" : "a/hop");
        if (kind == Kind::Chain) {
            EXPECT_EQ(linkText(dir + "/a/hop"), "b/hop");
            EXPECT_EQ(linkText(dir + "/a/b/hop"), "../../elsewhere/real");
        }
        break;
    case Kind::Device:
    case Kind::PipeWithReader:
        if (writer == Writer::Scene) {
            // Produced where it was asked, but not to be read back.
            EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
            EXPECT_THAT(r.out, HasSubstr("info: Scene Production completed!"));
            EXPECT_THAT(r.err, HasSubstr("quendal-layout: cannot load scene " + target +
                                         ": a device or a pipe cannot be read back as a scene\n"));
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        }
        if (kind == Kind::Device) {
            EXPECT_TRUE(isDevice(target));
        } else {
            EXPECT_TRUE(isFifo(target));
            EXPECT_EQ(piped, reference) << "the reader got " << piped.size() << " bytes";
        }
        break;
    case Kind::Full:
        EXPECT_EQ(r.exitCode, failureExit()) << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(failureLine("No space left on device", false)));
        EXPECT_TRUE(isDevice(target));
        break;
    case Kind::PipeWithoutReader:
        EXPECT_EQ(r.exitCode, failureExit()) << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(failureLine("No such device or address", true)));
        EXPECT_TRUE(isFifo(target));
        break;
    case Kind::Folder:
    case Kind::LinkToFolder: {
        // Refused as a folder always was: by the object writer and the log before a byte is
        // written, by the others when the written file would be put in its place.
        bool opening = writer == Writer::SurfacingObject || writer == Writer::SavedModel ||
                       writer == Writer::ModelerLog || writer == Writer::LayoutLog;
        EXPECT_EQ(r.exitCode, failureExit()) << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(failureLine("Is a directory", opening)));
        std::string folder = kind == Kind::Folder ? target : dir + "/elsewhere";
        EXPECT_EQ(qt::readFile(folder + "/inside"), kPrevious);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        if (kind == Kind::LinkToFolder) {
            EXPECT_EQ(linkText(target), "elsewhere");
        }
        break;
    }
    case Kind::Loop:
        EXPECT_EQ(r.exitCode, failureExit()) << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(failureLine("Too many levels of symbolic links", true)));
        EXPECT_EQ(linkText(target), "loop-b");
        EXPECT_EQ(linkText(dir + "/loop-b"), fileOf(writer));
        break;
    }
    bool written = kind == Kind::Link || kind == Kind::Dangling || kind == Kind::Chain || kind == Kind::Device ||
                   kind == Kind::PipeWithReader;
    // A failed save says so, and no success line stands beside it.
    if (!written && (writer == Writer::ModelerProject || writer == Writer::LayoutProject)) {
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Project has been saved!")));
    }
    if (!written && writer == Writer::Scene) {
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Scene Production completed!")));
    }
    EXPECT_THAT(temporariesUnder(dir), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriterAndKind, Targets,
    ::testing::Combine(::testing::Values(Writer::ModelerProject, Writer::SurfacingObject, Writer::SavedModel,
                                         Writer::ModelerLog, Writer::ModelerRecord, Writer::ModelerPicture,
                                         Writer::LayoutProject, Writer::Scene, Writer::LayoutLog,
                                         Writer::LayoutRecord, Writer::LayoutPicture),
                       ::testing::Values(Kind::Link, Kind::Dangling, Kind::Chain, Kind::Device, Kind::Full,
                                         Kind::PipeWithReader, Kind::PipeWithoutReader, Kind::Folder,
                                         Kind::LinkToFolder, Kind::Loop)),
    [](const auto &info) {
        return std::string(writerName(std::get<0>(info.param))) + "_" + kindName(std::get<1>(info.param));
    });

// ---- around the table ------------------------------------------------------------------------

// A folder with a terrain to save as a model, and a link model.lwo to elsewhere/real that holds
// 100 000 good bytes.
struct LinkedModel {
    std::string dir = qt::scratchDir();
    std::string link = dir + "/model.lwo", real = dir + "/elsewhere/real";
    std::string good = std::string(100000, 'g');
    LinkedModel() {
        fs::create_directories(dir + "/elsewhere");
        fs::copy_file(qt::sourceDir() + "/examples/terrain.obj", dir + "/terrain.obj");
        qt::writeJson(dir + "/s.json", Json{{"runs", Json::array()}});
        reset();
    }
    void reset() const {
        qt::writeFile(real, good);
        if (!fs::is_symlink(link)) fs::create_symlink("elsewhere/real", link);
    }
    std::vector<std::string> args() const {
        return {"--script", dir + "/s.json", "--template", dir + "/terrain.obj", "--save-model", link};
    }
};

TEST(AroundSaves, ALinkedModelOnAFullDiskKeepsTheFileTheLinkNames) {
    LinkedModel m;
    // A file size limit of 50 KiB, which the model passes: a disk that fills up mid-write.
    std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 50; exec \"$0\" \"$@\"", qt::bin("quendal-modeler")};
    for (const std::string &a : m.args()) args.push_back(a);
    qt::RunResult r = qt::run("/bin/bash", args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "quendal-modeler: cannot save the model: cannot write " + m.link + " (File too large)\n");
    EXPECT_EQ(qt::readFile(m.real), m.good);
    EXPECT_EQ(linkText(m.link), "elsewhere/real");
    EXPECT_THAT(temporariesUnder(m.dir), ::testing::IsEmpty());
}

// Starts `program` with `args` (standard input and output from and to /dev/null); its pid.
pid_t start(const std::string &program, const std::vector<std::string> &args) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> argv = {const_cast<char *>(program.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AroundSaves, AKillDuringASaveThroughALinkLeavesTheOldFileOrTheNewOneWhole) {
    LinkedModel m;
    // The bytes of a whole save, and how long a whole run takes.
    auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(waitFor(start(qt::bin("quendal-modeler"), m.args())), 0);
    auto whole = std::chrono::steady_clock::now() - began;
    const std::string saved = qt::readFile(m.real);
    ASSERT_NE(saved, m.good);
    int killed = 0;
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        m.reset();
        pid_t pid = start(qt::bin("quendal-modeler"), m.args());
        // Spread over the run, and a little beyond it.
        std::this_thread::sleep_for(whole * (k + 1) / 18);
        if (::kill(pid, SIGKILL) == 0) ++killed;
        waitFor(pid);
        std::string now = qt::readFile(m.real);
        EXPECT_TRUE(now == m.good || now == saved) << now.size() << " bytes";
        EXPECT_EQ(linkText(m.link), "elsewhere/real");
        // A temporary a killed save leaves is beside the file the link names, never a file of
        // its own where the link was.
        for (const std::string &t : temporariesUnder(m.dir))
            EXPECT_EQ(fs::path(t).parent_path().string(), m.dir + "/elsewhere") << t;
    }
    EXPECT_GT(killed, 0);
}

// Whether this machine lets a process start others in a pid namespace of their own.
bool pidNamespaces() { return qt::run("/usr/bin/unshare", {"--pid", "--fork", "--kill-child", "/bin/true"}).exitCode == 0; }

TEST(AroundSaves, TwoWritersOfOneSceneInSeparatePidNamespacesEachLeaveItWhole) {
    if (!qt::fileExists(qt::bin("qndlpro.so"))) GTEST_SKIP() << "qndlpro.so is not built";
    if (!pidNamespaces()) GTEST_SKIP() << "unshare --pid --fork is not allowed here (it needs CAP_SYS_ADMIN or user namespaces)";
    std::string dir = qt::scratchDir(), scene = dir + "/big.lws";
    // 3 000 positions: a scene of about a megabyte, so the two writes overlap.
    std::vector<std::array<double, 3>> sets;
    for (int i = 0; i < 3000; ++i) sets.push_back({double(i), 0.25 * i, -double(i)});
    qt::writeFile(dir + "/p.qdl", qt::projectFile(sets, dir + "/p"));
    fs::copy_file(qt::objectFile("LWS_simple_cube.lwo"), dir + "/p.lwo");
    const std::string main = "Quendal3DPro Layout Plug-in (V1.0)";
    for (int ending : {60, 90}) {
        Json dialogs = Json::array(
            {{{"title", main}, {"set", {{"Project File:", dir + "/p"}, {"", "Load"}}}},
             {{"title", main}, {"set", {{"", "Configure"}}}},
             {{"title", "Quendal3DPro Settings for *"},
              {"set", {{"Ending frame:", ending}, {"End Scaling (X,Y,Z):", {1, 1, 1}}, {"Scene File:", scene}}}},
             {{"title", main}, {"set", {{"", "Produce"}}}},
             {{"title", main}, {"set", {{"", "DONE"}}}}});
        qt::writeJson(dir + "/s" + std::to_string(ending) + ".json", Json{{"runs", Json::array({Json{{"dialogs", dialogs}}})}});
    }
    // Each host alone is pid 1 in its own namespace, as in two containers on one volume.
    auto writer = [&](int ending) {
        return start("/usr/bin/unshare", {"--pid", "--fork", "--kill-child", qt::bin("quendal-layout"), "--script",
                                          dir + "/s" + std::to_string(ending) + ".json"});
    };
    ASSERT_EQ(waitFor(writer(60)), 0);
    const std::string sixty = qt::readFile(scene);
    ASSERT_EQ(waitFor(writer(90)), 0);
    const std::string ninety = qt::readFile(scene);
    ASSERT_GT(sixty.size(), 500000u);
    ASSERT_NE(sixty, ninety);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE("run " + std::to_string(k));
        pid_t a = writer(60), b = writer(90);
        EXPECT_EQ(waitFor(a), 0);
        EXPECT_EQ(waitFor(b), 0);
        std::string now = qt::readFile(scene);
        EXPECT_TRUE(now == sixty || now == ninety) << now.size() << " bytes, a mix of the two";
        EXPECT_THAT(temporariesUnder(dir), ::testing::IsEmpty());
    }
}

TEST(AroundSaves, StaleTemporariesAreJudgedByTheFileSystemsClockWhateverTheProcessClockSays) {
    if (!qt::fileExists(qt::bin("qndlpro.so"))) GTEST_SKIP() << "qndlpro.so is not built";
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/p.qdl", qt::projectFile({{1, 2, 3}}, dir + "/p"));
    const std::string main = "Quendal3DPro Layout Plug-in (V1.0)";
    Json dialogs = Json::array({{{"title", main}, {"set", {{"Project File:", dir + "/p"}, {"", "Load"}}}},
                                {{"title", main}, {"set", {{"", "Save"}}}},
                                {{"title", main}, {"set", {{"", "DONE"}}}}});
    qt::writeJson(dir + "/s.json", Json{{"runs", Json::array({Json{{"dialogs", dialogs}}})}});
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitFor(gone);
    const std::string old = ".p.qdl." + std::to_string(gone) + ".0123456789abcdef.tmp";
    const std::string recent = ".p.qdl." + std::to_string(gone) + ".fedcba9876543210.tmp";
    // A stopped clock years before the file system's, and one years after it.
    for (const std::string clock : {"2001-01-01 00:00:00", "2061-01-01 00:00:00"}) {
        SCOPED_TRACE(clock);
        qt::writeFile(dir + "/" + old, "left");
        qt::writeFile(dir + "/" + recent, "left");
        ASSERT_EQ(qt::run("/usr/bin/touch", {"-d", "1 hour ago", dir + "/" + old}).exitCode, 0);
        ASSERT_EQ(qt::run("/usr/bin/touch", {"-d", "1 minute ago", dir + "/" + recent}).exitCode, 0);
        qt::RunResult r = qt::run("/usr/bin/faketime", {"-f", clock, qt::bin("quendal-layout"), "--script", dir + "/s.json"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("info: Project has been saved!"));
        EXPECT_FALSE(qt::fileExists(dir + "/" + old));
        EXPECT_TRUE(qt::fileExists(dir + "/" + recent));
    }
}

}  // namespace
