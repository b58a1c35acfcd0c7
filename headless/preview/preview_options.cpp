/*
 * Turns the picture options of a command line into a PreviewOptions and words the matching help
 * and failure text. The parser looks at one position per call, and its positive return value is
 * how far to move on, so 0 leaves the argument for another parser.
 */
#include "headless/preview/preview_options.h"

#include <cstdio>
#include <cstring>

namespace qp {

int parsePreviewOption(const char *program, int argc, char **argv, int at, PreviewOptions &options) {
    bool size = std::strcmp(argv[at], "--preview-size") == 0;
    if (!size && std::strcmp(argv[at], "--preview") != 0) return 0;
    if (at + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a value (see --help)\n", program, argv[at]);
        return -1;
    }
    if (!size) {
        options.file = argv[at + 1];
    } else if (!parseSize(argv[at + 1], options.width, options.height)) {
        // parseSize stores the two numbers only on success, so a refused size leaves the earlier
        // width and height in `options`.
        std::fprintf(stderr,
                     "%s: --preview-size takes WxH, two whole numbers from 1 to 8192, not \"%s\"\n",
                     program, argv[at + 1]);
        return -1;
    }
    return 2;
}

std::string previewUsage(const std::string &what) {
    return "  --preview FILE.png   " + what + "\n" +
           "  --preview-size WxH   size of the picture (default " + std::to_string(kDefaultWidth) +
           "x" + std::to_string(kDefaultHeight) + ")\n";
}

void reportPreviewFailure(const char *program, const std::string &reason) {
    std::fprintf(stderr, "%s: preview: %s\n", program, reason.c_str());
}

}  // namespace qp
