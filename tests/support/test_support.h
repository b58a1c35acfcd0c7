// Helpers for tests that run the real hosts: start a program, capture its output and exit
// code, read files and JSON Lines logs, make scratch folders.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qt {

using Json = nlohmann::ordered_json;

struct RunResult {
    int exitCode = -1;   // the program's exit status; 128 + signal when it was killed
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs `program` (a path, or a name found in the build's bin folder) with `args`, standard input
// from /dev/null, optionally under an environment addition such as "TZ=UTC".
RunResult run(const std::string &program, const std::vector<std::string> &args,
              const std::vector<std::string> &extraEnv = {});

// A fresh folder under the system temp folder that every user may read and enter, for runs as an
// unprivileged user, who may not be allowed to look into the clone's own folders.  `bin` holds
// copies of the named programs and plug-ins of the build's bin folder (each host finds the
// plug-in beside it); `files` may be written by everyone (sticky, so what the tests put there
// stays theirs: a file the tests made read-only is read-only to that user).  Removed by
// `removeWorld`.
struct World {
    std::string dir, bin, files;
};
World stageWorld(const std::vector<std::string> &programs);
void removeWorld(const World &world);

// Runs `program` with `args` as an unprivileged user: user and group 65534 without
// supplementary groups (through setpriv) when the tests run as root, the current user
// otherwise, so that a file without write permission is read-only to the program in either
// case.  At most `timeoutSeconds` (then the exit code is 124), so a program that blocks fails the
// test instead of hanging it.
RunResult runUnprivileged(const std::string &program, const std::vector<std::string> &args,
                          int timeoutSeconds = 60);

// Whether a test may limit a child's address space (setrlimit RLIMIT_AS): not under the address
// sanitizer, whose shadow memory needs far more than any such limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimits = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimits = false;
#else
constexpr bool kAddressSpaceLimits = true;
#endif
#else
constexpr bool kAddressSpaceLimits = true;
#endif

// The build's bin folder, the source tree, and the folder of object files that other programs
// wrote (tests/data/objects).
std::string binDir();
std::string sourceDir();
std::string objectsDir();
// The path of the object file `name` in that folder.  A file that is not there throws, so the
// test fails with a line naming the missing fixture instead of reading nothing.
std::string objectFile(const std::string &name);
inline std::string bin(const std::string &name) { return binDir() + "/" + name; }

// A fresh empty folder under the system temp folder, named after the current test.
std::string scratchDir();

// The pid of a process that has ended and been waited for, so that no process has it now.
long deadPid();
// Sets the modification time of `path` (of a link itself, not what it names) `seconds` before
// now; after it, for a negative count.
void ageFile(const std::string &path, long seconds);

std::string readFile(const std::string &path);          // whole file, "" when missing
bool fileExists(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
void writeJson(const std::string &path, const Json &value);

// A project file as the Modeler plug-in writes it: the count of coordinate sets, each set's
// x, y and z, the length of `name`, `name` and a zero byte.
std::string projectFile(const std::vector<std::array<double, 3>> &sets, const std::string &name);

// Every line of a JSON Lines file.
std::vector<Json> readLog(const std::string &path);
// The events of a log whose "ev" equals `ev`.
std::vector<Json> eventsOf(const std::vector<Json> &log, const std::string &ev);

}  // namespace qt
