// What the two script targets share: the fuzzed script loaded from its file as a host loads
// `--script`, and a small project, motion file and envelope file in the working folder, named as
// the bundled examples name them, so scripts made from the examples get past their Load.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "headless/objects/object_io.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_support.h"

namespace qf {

// The example files by name: projects of three sets, a motion file, envelopes and a triangle
// object under each name the examples' scenes load.
inline const std::map<std::string, std::string> &exampleContents() {
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> out;
        for (std::string name : {"rocks", "crowd", "gentle_rocks", "hillside_trees", "ring"}) {
            std::string project;
            auto int32 = [&](int32_t v) { project.append(reinterpret_cast<const char *>(&v), 4); };
            auto real = [&](double v) { project.append(reinterpret_cast<const char *>(&v), 8); };
            int32(3);
            for (double v : {0.0, 0.0, 0.0, 1.0, 2.0, 3.0, -4.0, 5.0, -6.0}) real(v);
            int32((int32_t)name.size());
            project.append(name.c_str(), name.size() + 1);
            out[name + ".qdl"] = project;
        }
        out["swoop.mot"] = "LWMO\n1\n9\n2\n0 0 0 0 0 0 1 1 1\n10 0 0 0 0\n1 2 3 0 0 0 1 1 1\n20 0 0 0 0\n";
        out["swell.env"] = out["wave.env"] = "LWEN\n1\n1\n2\n0\n0 0 0 0 0\n1\n30 0 0 0 0\n";
        qh::ObjectLayer triangle;
        triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        triangle.polygons.push_back(qh::ObjectPolygon{{0, 1, 2}, "Rock"});
        std::string error, path = scratchPath("triangle.lwo");
        if (!qh::writeLwo2File(path, triangle, error)) std::abort();
        std::string lwo = readFile(path);
        std::remove(path.c_str());
        for (const char *name : {"rocks.lwo", "crowd.lwo", "gentle_rocks.lwo", "hillside_trees.lwo",
                                 "ring.lwo", "rock_morph.obj", "figure_wave.obj"})
            out[name] = lwo;
        return out;
    }();
    return files;
}

// Puts the example files in the scratch folder as they were made (rewriting those an input
// changed) and removes everything else there, so no input sees what an earlier one saved: each
// input runs as it would on its own.
inline void exampleFiles() {
    const auto &files = exampleContents();
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(scratchDir(), ignored))
        if (!files.count(entry.path().filename().string()))
            std::filesystem::remove_all(entry.path(), ignored);
    for (const auto &[name, bytes] : files) {
        std::string path = scratchPath(name);
        bool exists = false;
        if (readFile(path, &exists) != bytes || !exists) writeFile(path, bytes.data(), bytes.size());
    }
}

// The script, or nullopt (after checking that the refusal gives a reason).
inline std::optional<qh::Script> loadFuzzedScript(const uint8_t *data, size_t size) {
    std::string path = writeInput("script.json", data, size);
    std::string error;
    std::optional<qh::Script> script = qh::loadScript(path, &error);
    if (!script) assert(!error.empty());
    return script;
}

}  // namespace qf
