// PNG output of the preview canvas: encoded in memory by stb_image_write, then written through a
// temporary file that is renamed over the target only when every byte is on disk.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "headless/preview/raster.h"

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
    std::string temporary = path + ".tmp";
    std::FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    int code = ok ? 0 : errno;
    if (ok && std::fflush(f) != 0) {
        ok = false;
        code = errno;
    }
#if !defined(_WIN32)
    if (ok && fsync(fileno(f)) != 0) {
        ok = false;
        code = errno;
    }
#endif
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok) {
#if defined(_WIN32)
        std::remove(path.c_str());
#endif
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            ok = false;
            code = errno;
        }
    }
    if (!ok) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + reason(code);
        return false;
    }
    return true;
}

}  // namespace qp
