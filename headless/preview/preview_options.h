// The hosts' picture options: --preview FILE.png and --preview-size WxH.
#pragma once

#include <string>

#include "headless/preview/raster.h"

namespace qp {

struct PreviewOptions {
    std::string file;                // --preview FILE.png; empty: no picture
    int width = kDefaultWidth;       // --preview-size WxH
    int height = kDefaultHeight;

    bool requested() const { return !file.empty(); }
};

// Consumes `--preview FILE` or `--preview-size WxH` at argv[at]: returns 2, the arguments used;
// 0 when argv[at] is neither; -1 after printing why ("PROGRAM: ..." on standard error) for a
// missing or bad value.
int parsePreviewOption(const char *program, int argc, char **argv, int at, PreviewOptions &options);

// The two options' lines for --help; `what` says what the picture shows.
std::string previewUsage(const std::string &what);

// Says on standard error, as one line "PROGRAM: preview: REASON", why a picture was not written.
void reportPreviewFailure(const char *program, const std::string &reason);

}  // namespace qp
