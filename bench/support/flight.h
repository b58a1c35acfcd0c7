// What the benchmarks of the scene's outside formats share (gltf_bench, page_bench): the switch
// to the small sizes CI runs, the timing helpers, and the example's flight at scale, made by the
// real hosts.  Header-only; a benchmark that includes it defines QDL_BIN_DIR and QDL_SOURCE_DIR.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb {

// QDL_BENCH_SMALL=1: each benchmark once, at a fifth of its size (CI keeps them running).
inline bool small() {
    const char *s = std::getenv("QDL_BENCH_SMALL");
    return s && s[0] == '1';
}
inline int rounds() { return small() ? 1 : 5; }
inline int copiesFor(int large) { return small() ? large / 5 : large; }

inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ends the benchmark with one line naming it: its inputs could not be made.
[[noreturn]] inline void fail(const char *program, const std::string &why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    std::exit(1);
}

// The folder of the example's flight at `copies` copies, made once per process by the real
// hosts and removed at exit: the example's Modeler run with that many copies, then its
// layout.json without the morph, the motion file and "Orientation:" (or, with
// `variedOrientation`, with the motion file and "Orientation:" on).  It holds the project saved
// with its scene settings, the object file and the scene.
inline std::string exampleFlight(const char *program, int copies, bool variedOrientation) {
    static std::vector<std::string> folders;
    std::string dir = (std::filesystem::temp_directory_path() /
                       (std::string("qdl-") + program + "-" + std::to_string(getpid()) + "-" +
                        std::to_string(copies) + (variedOrientation ? "-varied" : "")))
                          .string();
    if (std::find(folders.begin(), folders.end(), dir) != folders.end()) return dir;
    std::filesystem::create_directories(dir);
    if (folders.empty())
        std::atexit([] {
            for (const auto &d : folders) std::filesystem::remove_all(d);
        });
    folders.push_back(dir);

    const std::string examples = std::string(QDL_SOURCE_DIR) + "/examples";
    nlohmann::ordered_json modeler = nlohmann::ordered_json::parse(std::ifstream(examples + "/modeler.json"));
    modeler["runs"][0]["dialogs"][1]["set"]["Number Of Copies:"] = copies;
    nlohmann::ordered_json layout = nlohmann::ordered_json::parse(std::ifstream(examples + "/layout.json"));
    auto &settings = layout["runs"][0]["dialogs"][2]["set"];
    settings["Morph Obj.:"] = "";
    settings["Morph Env.:"] = "";
    settings["Motion File:"] = variedOrientation ? "swoop.mot" : "";
    settings["Orientation:"] = variedOrientation;
    std::ofstream(dir + "/modeler.json") << modeler.dump();
    std::ofstream(dir + "/layout.json") << layout.dump();
    std::filesystem::copy_file(examples + "/swoop.mot", dir + "/swoop.mot",
                               std::filesystem::copy_options::overwrite_existing);

    const std::string bin = QDL_BIN_DIR;
    std::string command = "cd '" + dir + "' && '" + bin + "/quendal-modeler' --template '" + examples +
                          "/terrain.obj' --clipboard '" + examples + "/rock.obj' --script modeler.json >/dev/null && '" +
                          bin + "/quendal-layout' --script layout.json >/dev/null";
    if (std::system(command.c_str()) != 0) fail(program, "the hosts could not make the inputs in " + dir);
    return dir;
}

}  // namespace qb
