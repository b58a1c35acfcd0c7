/*
 * Starts real programs as child processes, and makes and reads the files that tests exchange with
 * them. Paths to built programs, sources and fixtures begin at three folders fixed by macros at
 * build time. runUnprivileged only lengthens the argument list and hands it to run, which spawns
 * the child, waits for it and collects its output through two files in the temp folder. A World
 * from stageWorld stays on disk until the caller gives it to removeWorld.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char **environ;

namespace qt {

namespace fs = std::filesystem;

std::string binDir() { return QDL_BIN_DIR; }
std::string sourceDir() { return QDL_SOURCE_DIR; }
std::string objectsDir() { return QDL_OBJECTS_DIR; }

std::string objectFile(const std::string &name) {
    std::string path = objectsDir() + "/" + name;
    if (!fs::is_regular_file(path)) throw std::runtime_error("missing test fixture " + path);
    return path;
}

// An empty file and one that cannot be opened give the same result; readLog relies on this to
// return no events for a missing log.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string &path) { return fs::exists(path); }

void writeFile(const std::string &path, const std::string &bytes) {
    fs::path p(path);
    // A bare file name has an empty parent path, so there is no folder to make.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeJson(const std::string &path, const Json &value) { writeFile(path, value.dump(2) + "\n"); }

// Integers and doubles go in as raw bytes in this machine's byte order, without padding. The
// stored length leaves out the final zero byte: one set and the name "ab" give 4 + 24 + 4 + 2 + 1
// = 35 bytes.
std::string projectFile(const std::vector<std::array<double, 3>> &sets, const std::string &name) {
    std::string bytes;
    auto put = [&](const void *p, size_t n) { bytes.append(static_cast<const char *>(p), n); };
    int32_t n = int32_t(sets.size());
    put(&n, 4);
    for (const auto &s : sets) put(s.data(), sizeof s);
    int32_t length = int32_t(name.size());
    put(&length, 4);
    bytes += name;
    bytes += '\0';
    return bytes;
}

// Blank lines are skipped, but a line that is not valid JSON throws, so a half-written log fails
// the test.
std::vector<Json> readLog(const std::string &path) {
    std::vector<Json> events;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) events.push_back(Json::parse(line));
    return events;
}

std::vector<Json> eventsOf(const std::vector<Json> &log, const std::string &ev) {
    std::vector<Json> out;
    for (const auto &e : log)
        if (e.value("ev", "") == ev) out.push_back(e);
    return out;
}

// The pid keeps test programs running side by side apart. Names of parameterized tests hold
// slashes, which would nest folders, so "A/B.C/0" becomes "A_B.C_0". A second call in the same
// test empties the folder the first one returned.
std::string scratchDir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    for (char &c : name)
        if (c == '/') c = '_';
    fs::path dir = fs::temp_directory_path() / ("qdl-test-" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

World stageWorld(const std::vector<std::string> &programs) {
    std::string pattern = (fs::temp_directory_path() / "qdl-world-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` is the folder's real path from here on.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in the temp folder");
    World w{pattern, pattern + "/bin", pattern + "/files"};
    fs::create_directories(w.bin);
    fs::create_directories(w.files);
    // mkdtemp gives access to the owner alone, and the umask trims the modes of new folders; chmod
    // is not subject to the umask.
    chmod(w.dir.c_str(), 0755);
    chmod(w.bin.c_str(), 0755);
    chmod(w.files.c_str(), 01777);
    for (const std::string &p : programs) {
        fs::copy_file(bin(p), w.bin + "/" + p, fs::copy_options::overwrite_existing);
        chmod((w.bin + "/" + p).c_str(), 0755);
    }
    return w;
}

void removeWorld(const World &world) {
    std::error_code ignored;
    if (!world.dir.empty()) fs::remove_all(world.dir, ignored);
}

RunResult runUnprivileged(const std::string &program, const std::vector<std::string> &args,
                          int timeoutSeconds) {
    // The list reads timeout's options, then setpriv when root, then the program. A program that
    // outlives the first signal is killed 5 seconds later. Since run sees only timeout's own path,
    // `program` is not looked up in the bin folder here.
    std::vector<std::string> all = {"-k", "5", std::to_string(timeoutSeconds)};
    if (geteuid() == 0)
        all.insert(all.end(), {"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534",
                               "--clear-groups", "--"});
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return run("/usr/bin/timeout", all);
}

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const std::vector<std::string> &extraEnv) {
    std::string path = program.find('/') == std::string::npos ? bin(program) : program;
    // These names differ between processes but not between calls, so calls to run within one
    // process must not overlap.
    std::string outPath = fs::temp_directory_path() / ("qdl-run-out-" + std::to_string(getpid()));
    std::string errPath = fs::temp_directory_path() / ("qdl-run-err-" + std::to_string(getpid()));

    std::vector<std::string> argStore;
    argStore.push_back(path);
    argStore.insert(argStore.end(), args.begin(), args.end());
    // The pointers lead into argStore's strings, which must stay unchanged until the spawn; the
    // null pointer ends the list.
    std::vector<char *> argv;
    for (auto &a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> envp;
    for (auto &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Output goes to files because the parent reads nothing until the child has ended, and a full
    // pipe would block both.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    RunResult r;
    pid_t pid;
    // posix_spawn returns an error number instead of setting errno. On failure exitCode keeps its
    // initial -1, which no finished child can give.
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        r.err = "cannot start " + path;
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

long deadPid() {
    pid_t child = fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    if (child == 0) _exit(0);
    int status;
    waitpid(child, &status, 0);
    return child;
}

void ageFile(const std::string &path, long seconds) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct timeval times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
    // A failed assertion returns from this function only; the calling test goes on unless it
    // checks.
    ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
}

}  // namespace qt
