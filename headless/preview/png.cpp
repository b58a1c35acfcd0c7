// PNG output of the preview canvas: encoded in memory by stb_image_write, then written through the
// file table's replacement file (a temporary named for the target, renamed over it only when every
// byte is on disk), as every other writer of the hosts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "headless/preview/raster.h"
#include "base/files.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace qp {

namespace {

void append(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<unsigned char> *>(context);
    const auto *bytes = static_cast<const unsigned char *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::string reason(int code) { return code ? std::strerror(code) : "unknown error"; }

}  // namespace

bool writePng(const std::string &path, const Canvas &canvas, std::string &error) {
    if (canvas.width() < 1 || canvas.height() < 1) {
        error = "cannot write " + path + ": the picture is empty";
        return false;
    }
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(append, &png, canvas.width(), canvas.height(), 3,
                                canvas.rgb().data(), canvas.width() * 3) ||
        png.empty()) {
        error = "cannot encode the picture for " + path;
        return false;
    }
    const void *parts[] = {png.data()};
    const size_t sizes[] = {png.size()};
    if (replaceWholeFile(path.c_str(), 1, parts, sizes) != 0) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    return true;
}

}  // namespace qp
