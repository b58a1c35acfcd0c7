// Reads a PNG back for the tests, through an independent decoder (stb_image).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pvt {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows of RGB bytes, top row first

    bool empty() const { return rgb.empty(); }
    const uint8_t *at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The picture, or an empty one when the file does not decode.
Picture readPng(const std::string &path);

// Counts the pixels of a region [x0, x1) x [y0, y1) that a test classifies: the object colour
// (warm: red well above blue) and the template tint (green well above red and blue).
bool isObjectPixel(const uint8_t *p);
bool isTemplatePixel(const uint8_t *p);
long countPixels(const Picture &picture, bool (*kind)(const uint8_t *), int x0, int y0, int x1,
                 int y1);

}  // namespace pvt
