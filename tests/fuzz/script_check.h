// What the two script targets share: the fuzzed script loaded from its file as a host loads
// `--script`, and a small project, motion file and envelope file in the working folder, named as
// the bundled examples name them, so scripts made from the examples get past their Load.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "headless/objects/object_io.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_support.h"

namespace qf {

inline void exampleFiles() {
    static bool written = false;
    if (written) return;
    written = true;
    for (std::string name : {"rocks", "crowd", "gentle_rocks", "hillside_trees", "ring"}) {
        std::string project;
        auto int32 = [&](int32_t v) { project.append(reinterpret_cast<const char *>(&v), 4); };
        auto real = [&](double v) { project.append(reinterpret_cast<const char *>(&v), 8); };
        int32(3);
        for (double v : {0.0, 0.0, 0.0, 1.0, 2.0, 3.0, -4.0, 5.0, -6.0}) real(v);
        int32((int32_t)name.size());
        project.append(name.c_str(), name.size() + 1);
        writeFile(scratchPath(name + ".qdl"), project.data(), project.size());
    }
    const char motion[] = "LWMO\n1\n9\n2\n0 0 0 0 0 0 1 1 1\n10 0 0 0 0\n1 2 3 0 0 0 1 1 1\n20 0 0 0 0\n";
    writeFile(scratchPath("swoop.mot"), motion, sizeof motion - 1);
    const char envelope[] = "LWEN\n1\n1\n2\n0\n0 0 0 0 0\n1\n30 0 0 0 0\n";
    writeFile(scratchPath("swell.env"), envelope, sizeof envelope - 1);
    writeFile(scratchPath("wave.env"), envelope, sizeof envelope - 1);
    // The objects the examples' scenes load: a triangle each.
    qh::ObjectLayer triangle;
    triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.polygons.push_back(qh::ObjectPolygon{{0, 1, 2}, "Rock"});
    std::string error;
    for (const char *name : {"rocks.lwo", "crowd.lwo", "gentle_rocks.lwo", "hillside_trees.lwo",
                             "ring.lwo", "rock_morph.obj", "figure_wave.obj"})
        qh::writeLwo2File(scratchPath(name), triangle, error);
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
