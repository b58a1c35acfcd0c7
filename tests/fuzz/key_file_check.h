// The check the motion and envelope targets share: a production that uses the fuzzed file
// either writes a scene the Layout host reads back or writes nothing, the previous scene left as
// it was.
#pragma once

#include <cstdio>
#include <string>

#include "headless/layout/scene_reader.h"
#include "pro/plugin.h"
#include "tests/fuzz/fuzz_support.h"

namespace qf {

inline void produceAndReadBack(const std::string &scene) {
    writeFile(scene, "previous", 8);
    if (qpro::produceScene() == 1) {
        ql::SceneInfo info;
        std::string error;
        if (!ql::readSceneFile(scene.c_str(), info, error, true)) {
            std::fprintf(stderr, "the produced scene does not read back: %s\n", error.c_str());
            assert(!"a produced scene reads back");
        }
    } else {
        assert(readFile(scene) == "previous");
    }
}

}  // namespace qf
