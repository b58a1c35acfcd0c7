// The check the fuzz targets that produce a scene share: a production either writes a scene the
// Layout host reads back or writes nothing, the previous scene left as it was.
#pragma once

#include <cstdio>
#include <string>

#include "headless/layout/scene_reader.h"
#include "pro/plugin.h"
#include "tests/fuzz/fuzz_support.h"

namespace qf {

// Produces into `scene`, which holds a previous scene first; true when the scene was written,
// `info` then what the host read back from it.
inline bool produceAndReadBack(const std::string &scene, ql::SceneInfo &info) {
    writeFile(scene, "previous", 8);
    if (qpro::produceScene() == qpro::PRO_OK) {
        std::string error;
        if (!ql::readSceneFile(scene.c_str(), info, error, true)) {
            std::fprintf(stderr, "the produced scene does not read back: %s\n", error.c_str());
            assert(!"a produced scene reads back");
        }
        return true;
    }
    assert(readFile(scene) == "previous");
    return false;
}

inline void produceAndReadBack(const std::string &scene) {
    ql::SceneInfo info;
    produceAndReadBack(scene, info);
}

}  // namespace qf
