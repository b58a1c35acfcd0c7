// Builds scene file texts line by line, as the Layout plug-in writes them (CR LF line ends), so
// the tests can state a scene compactly and then break it in one place.
#pragma once

#include <string>
#include <vector>

namespace lt {

struct SceneText {
    std::vector<std::string> lines;

    SceneText &line(const std::string &l) {
        lines.push_back(l);
        return *this;
    }

    SceneText &header(int first = 0, int last = 60) {
        return line("LWSC").line("1").line("FirstFrame " + std::to_string(first))
            .line("LastFrame " + std::to_string(last)).line("FrameStep 1").line("FramesPerSecond 30.000000");
    }

    // The hidden, keyless null block that parents the copies.
    SceneText &null() {
        return line("AddNullObject Null").line("ShowObject 0 0").line("ObjectMotion (unnamed)").line("9")
            .line("EndBehavior 1").line("ShadowOptions 7");
    }

    // A visible copy with keys at the given frames, parented to the null.
    SceneText &copy(const std::string &object, const std::vector<int> &frames, bool parent = true) {
        line("LoadObject " + object).line("ShowObject 7 7").line("ObjectMotion (unnamed)").line("9");
        line(std::to_string(frames.size()));
        for (int f : frames)
            line("1.000000 -2.500000 3.000000 0.000000 90.000000 0.000000")
                .line("1.000000 1.000000 1.000000 " + std::to_string(f) + " 0 0.000000 0.000000 0.000000");
        line("EndBehavior 1");
        if (parent) line("ParentObject 1");
        return line("ShadowOptions 7");
    }

    // A hidden, keyless block loading an object (the morph target, or a copy of it).
    SceneText &hidden(const std::string &object) {
        return line("LoadObject " + object).line("ShowObject 0 0").line("ObjectMotion (unnamed)").line("9")
            .line("EndBehavior 1").line("ParentObject 1").line("ShadowOptions 7");
    }

    // The morph section; `keys` < 0 leaves out the envelope body.
    SceneText &morph(int keys, int target = 2) {
        line("Metamorph (envelope)");
        if (keys >= 0) {
            line("1").line(" " + std::to_string(keys));
            for (int k = 0; k < keys; ++k) line("0.500000").line(" " + std::to_string(10 * k) + " 0 0.000000 0.000000 0.000000");
        }
        return line("EndBehavior 2").line("MorphTarget " + std::to_string(target)).line("MorphSurfaces 1");
    }

    std::string text(const char *end = "\r\n") const {
        std::string t;
        for (const auto &l : lines) t += l + end;
        return t;
    }
};

}  // namespace lt
