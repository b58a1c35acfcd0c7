// The Layout plug-in's failure lines (its failure handling and its refusals), which make the
// Layout host exit 5.  Everything else it shows is information: "Project has been loaded (N
// Coordinates Sets)!", "Project has been saved!", "Target has been loaded!", "Scene NAME is
// being produced..." and "Scene Production completed!".
#include "failure_lines.h"

namespace ql {

const std::vector<std::string> &failureLines() {
    static const std::vector<std::string> lines = {
        // Load and Save of the project
        "Invalid Quendal3DPro Project file!",
        "No Project file name given!",
        "Cannot create project file *!",
        "Cannot write project file *!",
        // production's refusals
        "No Coordinates Sets to produce a scene from!",
        "Ending frame must not be 0!",
        "Ending frame must not be before Starting frame!",
        "Transition value must not be negative!",
        "Transition value is larger than the frame range!",
        "No Object file name given!",
        "Invalid Object file name!",
        "Invalid Morph object file name!",
        "Invalid Placement option!",
        "Invalid Transition option!",
        "Invalid Distribution mode!",
        // the target of "Transform"
        "Cannot open Target file *!",
        "Not enough memory for Target file *!",
        "Invalid Target file *!",
        "No Target Coordinates Sets for the Transform placement!",
        // the scene file
        "No Scene file name given!",
        "Cannot create Scene file *!",
        "Cannot write Scene file *!",
        "Scene values out of range!",
        // the motion and envelope files (the scene is written without their keys)
        "Invalid Motion file!",
        "Invalid Envelope file!",
    };
    return lines;
}

namespace {

// `pattern` with one "*" standing for any text (at least one character).
bool matches(const std::string &pattern, const std::string &text) {
    size_t star = pattern.find('*');
    if (star == std::string::npos) return pattern == text;
    size_t tail = pattern.size() - star - 1;
    return text.size() > pattern.size() - 1 && text.compare(0, star, pattern, 0, star) == 0 &&
           text.compare(text.size() - tail, tail, pattern, star + 1, tail) == 0;
}

}  // namespace

bool isFailureLine(const std::string &text) {
    for (const std::string &line : failureLines())
        if (matches(line, text)) return true;
    return false;
}

}  // namespace ql
