/*
 * Decodes a PNG into RGB rows and counts the pixels of a region that a colour test accepts. The
 * stb_image implementation is compiled here, so no other source of the same program may define
 * STB_IMAGE_IMPLEMENTATION.
 */
#include "png_read.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace pvt {

Picture readPng(const std::string &path) {
    Picture picture;
    int w = 0, h = 0, channels = 0;
    unsigned char *data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!data) return picture;
    picture.width = w;
    picture.height = h;
    picture.rgb.assign(data, data + size_t(w) * h * 3);
    stbi_image_free(data);
    return picture;
}

// Warm: red at least 15% and 9 levels above blue, and not below green.
bool isObjectPixel(const uint8_t *p) {
    // The fixed margin matters in dark pixels: red 12 over blue 10 passes the ratio, 1200 > 1150,
    // but fails 12 > 18.
    return p[0] * 100 > p[2] * 115 && p[0] > p[2] + 8 && p[0] >= p[1];
}
// Green at least 15% and 9 levels above both red and blue.
bool isTemplatePixel(const uint8_t *p) {
    return p[1] * 100 > p[0] * 115 && p[1] * 100 > p[2] * 115 && p[1] > p[0] + 8 && p[1] > p[2] + 8;
}

long countPixels(const Picture &picture, bool (*kind)(const uint8_t *), int x0, int y0, int x1,
                 int y1) {
    long n = 0;
    // Only the right and bottom edges are clipped, so x0 and y0 must not be negative.
    for (int y = y0; y < y1 && y < picture.height; ++y)
        for (int x = x0; x < x1 && x < picture.width; ++x)
            if (kind(picture.at(x, y))) ++n;
    return n;
}

}  // namespace pvt
