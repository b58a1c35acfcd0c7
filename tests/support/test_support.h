// Helpers for tests that run the real hosts: start a program, capture its output and exit
// code, read files and JSON Lines logs, make scratch folders.
#pragma once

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

// The build's bin folder, the source tree, the shared object files.
std::string binDir();
std::string sourceDir();
std::string objectsDir();
inline std::string bin(const std::string &name) { return binDir() + "/" + name; }

// A fresh empty folder under the system temp folder, named after the current test.
std::string scratchDir();

std::string readFile(const std::string &path);          // whole file, "" when missing
bool fileExists(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
void writeJson(const std::string &path, const Json &value);

// Every line of a JSON Lines file.
std::vector<Json> readLog(const std::string &path);
// The events of a log whose "ev" equals `ev`.
std::vector<Json> eventsOf(const std::vector<Json> &log, const std::string &ev);

}  // namespace qt
