// The rasterizer on tiny pictures: which pixels a triangle covers, the depth test, the camera's
// orientation and framing, shading, text, supersampling and the PNG written.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "headless/preview/raster.h"
#include "png_read.h"
#include "base/files.h"
#include "tests/support/test_support.h"

namespace {

using qp::Canvas;
using qp::Rgb;
using qp::ScreenVertex;

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// The canvas as rows of '#' (not black) and '.' (black).
std::vector<std::string> coverage(const Canvas &c) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.height(); ++y) {
        std::string row;
        for (int x = 0; x < c.width(); ++x) row += c.pixel(x, y) == kBlack ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

TEST(Raster, TriangleCoversThePixelsWhoseCentresLieInside) {
    // Right angle at the origin, legs 4.2: centre (i + 0.5, j + 0.5) is inside when i + j <= 3.
    const std::vector<std::string> expected = {"####..", "###...", "##....", "#.....", "......"};
    ScreenVertex a{0, 0, 1}, b{4.2, 0, 1}, c{0, 4.2, 1};
    for (bool reversed : {false, true}) {
        Canvas canvas(6, 5);
        ScreenVertex tri[3] = {a, reversed ? c : b, reversed ? b : c};
        EXPECT_EQ(qp::rasterTriangle(canvas, tri, kRed), 10);
        EXPECT_EQ(coverage(canvas), expected) << (reversed ? "reversed" : "as given");
        EXPECT_EQ(canvas.pixel(0, 0), kRed);
    }
}

TEST(Raster, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    // A 4 x 4 square split along its diagonal, which runs through four pixel centres; and the
    // same square split along the other diagonal.
    struct Split {
        ScreenVertex t1[3], t2[3];
    };
    const Split splits[] = {
        {{{0, 0, 1}, {4, 0, 1}, {4, 4, 1}}, {{0, 0, 1}, {4, 4, 1}, {0, 4, 1}}},
        {{{4, 0, 1}, {0, 4, 1}, {0, 0, 1}}, {{4, 0, 1}, {4, 4, 1}, {0, 4, 1}}},
    };
    for (const Split &s : splits) {
        Canvas first(4, 4), second(4, 4);
        long n1 = qp::rasterTriangle(first, s.t1, kRed);
        long n2 = qp::rasterTriangle(second, s.t2, kRed);
        EXPECT_EQ(n1 + n2, 16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_NE(first.pixel(x, y) == kRed, second.pixel(x, y) == kRed) << x << "," << y;
    }
}

TEST(Raster, AVertexFarOffTheCanvasStillDrawsTheVisiblePart) {
    // A sliver reaching 1e12 pixels to the right: only the canvas' part of it is visited.
    Canvas canvas(4, 4);
    ScreenVertex far[3] = {{0, 0, 1}, {1e12, 0, 1}, {0, 4, 1}};
    EXPECT_EQ(qp::rasterTriangle(canvas, far, kRed), 16);
}

TEST(Raster, DegenerateAndOffCanvasTrianglesDrawNothing) {
    Canvas canvas(4, 4);
    ScreenVertex line[3] = {{0, 0, 1}, {2, 2, 1}, {4, 4, 1}};
    ScreenVertex outside[3] = {{-9, -9, 1}, {-5, -9, 1}, {-9, -5, 1}};
    const double inf = std::numeric_limits<double>::infinity();
    ScreenVertex endless[3] = {{0, 0, 1}, {inf, 0, 1}, {0, 4, 1}};
    ScreenVertex notANumber[3] = {{0, 0, 1}, {4, 0, 1}, {0, std::nan(""), 1}};
    EXPECT_EQ(qp::rasterTriangle(canvas, line, kRed), 0);
    EXPECT_EQ(qp::rasterTriangle(canvas, outside, kRed), 0);
    EXPECT_EQ(qp::rasterTriangle(canvas, endless, kRed), 0);
    EXPECT_EQ(qp::rasterTriangle(canvas, notANumber, kRed), 0);
    EXPECT_EQ(coverage(canvas), (std::vector<std::string>{"....", "....", "....", "...."}));
}

// A camera at the origin looking along +Z with a 90 degree view: on a 20 x 20 canvas the
// focal length is 10 pixels.
qp::Camera straightAhead() {
    qp::Camera camera;
    camera.verticalFov = 90;
    camera.lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    return camera;
}

TEST(Raster, TheNearerTriangleWinsWhicheverIsDrawnFirst) {
    qp::Camera camera = straightAhead();
    auto draw = [&](Canvas &c, double z, Rgb color) {
        qp::drawTriangle(c, camera, {-z, -z, z}, {z, -z, z}, {0, z, z}, color);
    };
    for (bool nearFirst : {true, false}) {
        Canvas canvas(20, 20);
        if (nearFirst) {
            draw(canvas, 5, kRed);
            draw(canvas, 10, kBlue);
        } else {
            draw(canvas, 10, kBlue);
            draw(canvas, 5, kRed);
        }
        EXPECT_EQ(canvas.pixel(10, 10), kRed);
        EXPECT_FLOAT_EQ(canvas.depth(10, 10), 1.0f / 5);
    }
}

TEST(Raster, DrawKeysSettleTiesAsTheirOrderWould) {
    // Two triangles over the same pixels at the same depth: drawn one after the other the first
    // keeps every pixel; drawn in the other order under keys, the one of the smaller key does.
    ScreenVertex tri[3] = {{0, 0, 0.5}, {8, 0, 0.5}, {0, 8, 0.5}};
    ScreenVertex nearer[3] = {{0, 0, 0.75}, {8, 0, 0.75}, {0, 8, 0.75}};
    Canvas inOrder(8, 8), keyed(8, 8);
    qp::rasterTriangle(inOrder, tri, kRed);
    qp::rasterTriangle(inOrder, tri, kBlue);
    qp::setDrawKey(2);
    qp::rasterTriangle(keyed, tri, kBlue);
    qp::setDrawKey(1);
    qp::rasterTriangle(keyed, tri, kRed);
    EXPECT_EQ(keyed.pixel(1, 1), kRed);
    EXPECT_EQ(keyed.rgb(), inOrder.rgb());
    // Nearer still wins, whatever its key; splats take keys alike.
    qp::setDrawKey(7);
    qp::rasterTriangle(keyed, nearer, kBlue);
    EXPECT_EQ(keyed.pixel(1, 1), kBlue);
    qp::setDrawKey(3);
    EXPECT_EQ(qp::splat(keyed, 1.5, 1.5, 0.5, 0.75f, kRed), 1);
    EXPECT_EQ(keyed.pixel(1, 1), kRed);
    qp::setDrawKey(0);
}

TEST(Raster, ABoxIsHiddenOnlyWhereEveryPixelHoldsSomethingNearer) {
    // Random triangles, and after each one random boxes and depths: a box said to be hidden
    // holds, at every pixel, a depth strictly nearer than the one asked about (the squares'
    // bounds lag behind the drawing, and must never run ahead of it).
    Canvas c(61, 45);
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 24);
    };
    long hidden = 0, asked = 0;
    for (int t = 0; t < 400; ++t) {
        ScreenVertex tri[3];
        double z = 0.1 + 0.9 * next();
        for (ScreenVertex &v : tri) v = {next() * 80 - 10, next() * 60 - 8, z + 0.05 * next()};
        qp::rasterTriangle(c, tri, kRed, t % 3 == 0 ? 2 : 1);
        for (int q = 0; q < 8; ++q) {
            int x0 = int(next() * 70) - 5, y0 = int(next() * 52) - 4;
            int x1 = x0 + int(next() * 20), y1 = y0 + int(next() * 20);
            float at = float(next());
            ++asked;
            if (!c.hides(x0, y0, x1, y1, at)) continue;
            ++hidden;
            for (int y = std::max(y0, 0); y <= std::min(y1, c.height() - 1); ++y)
                for (int x = std::max(x0, 0); x <= std::min(x1, c.width() - 1); ++x)
                    ASSERT_GT(c.depth(x, y), at) << "triangle " << t << " pixel " << x << "," << y;
        }
    }
    EXPECT_GT(hidden, asked / 10);  // the boxes were not all refused
    // The rows of a band are all a thread may look at; bands that split squares see nothing
    // hidden.  What is wholly outside the canvas or the band is hidden: nothing of it is drawn.
    Canvas full(16, 16);
    ScreenVertex cover1[3] = {{0, 0, 0.5}, {16, 0, 0.5}, {16, 16, 0.5}}, cover2[3] = {{0, 0, 0.5}, {16, 16, 0.5}, {0, 16, 0.5}};
    qp::rasterTriangle(full, cover1, kRed);
    qp::rasterTriangle(full, cover2, kRed);
    EXPECT_TRUE(full.hides(0, 0, 15, 15, 0.25f));
    EXPECT_FALSE(full.hides(0, 0, 15, 15, 0.5f));  // as near is not hidden
    EXPECT_TRUE(full.hides(-20, -20, 40, 40, 0.25f));
    EXPECT_TRUE(full.hides(20, 0, 30, 10, 0.9f));
    qp::setDrawnRows(8, 16);
    EXPECT_TRUE(full.hides(0, 0, 15, 7, 0.9f));
    EXPECT_TRUE(full.hides(0, 0, 15, 15, 0.25f));
    qp::setDrawnRows(4, 16);
    EXPECT_FALSE(full.hides(0, 0, 15, 15, 0.25f));
    qp::setDrawnRows(0, INT_MAX);
    // A canvas filled again holds nothing.
    full.fillGradient(kBlack, kBlack);
    EXPECT_FALSE(full.hides(0, 0, 15, 15, 0.25f));
}

TEST(Raster, TheCameraShowsPlusXRightAndPlusYUp) {
    // The package's space is left-handed: looking along +Z, +X is to the right; nothing mirrors.
    qp::Camera camera = straightAhead();
    Canvas canvas(20, 20);
    // A small triangle around (0.5, 0.5, 1): upper right quarter of the picture.
    qp::drawTriangle(canvas, camera, {0.3, 0.3, 1}, {0.7, 0.3, 1}, {0.5, 0.7, 1}, kRed);
    EXPECT_EQ(canvas.pixel(15, 5), kRed);
    EXPECT_EQ(canvas.pixel(5, 5), kBlack);
    EXPECT_EQ(canvas.pixel(15, 15), kBlack);
}

TEST(Raster, ATriangleReachingBehindTheEyeIsClipped) {
    // A floor under the camera running from behind it to far ahead: only the part in front is
    // drawn, filling the lower half of the picture.
    qp::Camera camera = straightAhead();
    Canvas canvas(20, 20);
    qp::drawTriangle(canvas, camera, {-100, -1, -50}, {100, -1, -50}, {0, -1, 100}, kRed);
    EXPECT_EQ(canvas.pixel(10, 15), kRed);
    EXPECT_EQ(canvas.pixel(10, 5), kBlack);
}

TEST(Raster, FramingFitsEveryPointInsideThePicture) {
    std::vector<qp::Vec3> box;
    for (int c = 0; c < 8; ++c)
        box.push_back({c & 1 ? 40.0 : -40.0, c & 2 ? 6.0 : 0.0, c & 4 ? 40.0 : -40.0});
    const int w = 160, h = 100;
    qp::Camera camera = qp::frameCamera(box, qp::viewDirection(30, 35), 40, double(w) / h, 0.9);
    double f = camera.focal(h), loX = w, hiX = 0, loY = h, hiY = 0;
    for (const qp::Vec3 &p : box) {
        qp::Vec3 q = camera.toCamera(p);
        ASSERT_GT(q[2], 0);
        double x = w / 2.0 + q[0] * f / q[2], y = h / 2.0 - q[1] * f / q[2];
        loX = std::min(loX, x), hiX = std::max(hiX, x), loY = std::min(loY, y), hiY = std::max(hiY, y);
    }
    // Inside the 5% margins, filling one axis to them, centred on both.
    EXPECT_GE(loX, 0.05 * w - 1e-6);
    EXPECT_LE(hiX, 0.95 * w + 1e-6);
    EXPECT_GE(loY, 0.05 * h - 1e-6);
    EXPECT_LE(hiY, 0.95 * h + 1e-6);
    EXPECT_TRUE(hiX - loX > 0.89 * w || hiY - loY > 0.89 * h);
    EXPECT_NEAR((loX + hiX) / 2, w / 2.0, 0.5);
    EXPECT_NEAR((loY + hiY) / 2, h / 2.0, 0.5);
    // Seen from above: the eye is higher than everything.
    EXPECT_GT(camera.eye[1], 6);
}

TEST(Raster, ASplatFillsItsSquareWhereItIsNearer) {
    qp::Canvas c(10, 10);
    // Radius 1.5 about (5, 5): the pixels whose centres lie in [3.5, 6.5), three by three.
    EXPECT_EQ(qp::splat(c, 5, 5, 1.5, 0.5f, {200, 0, 0}), 9);
    EXPECT_EQ(c.pixel(3, 3), (qp::Rgb{200, 0, 0}));
    EXPECT_EQ(c.pixel(5, 5), (qp::Rgb{200, 0, 0}));
    EXPECT_EQ(c.pixel(6, 5), (qp::Rgb{0, 0, 0}));
    EXPECT_EQ(c.pixel(2, 4), (qp::Rgb{0, 0, 0}));
    // Tiny: the one pixel holding the centre.  Farther than what is there: nothing.
    EXPECT_EQ(qp::splat(c, 8.2, 1.7, 0.01, 0.5f, {0, 200, 0}), 1);
    EXPECT_EQ(c.pixel(8, 1), (qp::Rgb{0, 200, 0}));
    EXPECT_EQ(qp::splat(c, 5, 5, 1.5, 0.25f, {0, 0, 200}), 0);
    EXPECT_EQ(c.pixel(5, 5), (qp::Rgb{200, 0, 0}));
    // Off the canvas, or not finite: nothing.
    EXPECT_EQ(qp::splat(c, -50, 5, 1, 1.0f, {1, 1, 1}), 0);
    EXPECT_EQ(qp::splat(c, NAN, 5, 1, 1.0f, {1, 1, 1}), 0);
}

TEST(Raster, ShadingIsAmbientPlusOneLight) {
    const Rgb base{200, 100, 50};
    const qp::Vec3 up{0, 1, 0}, side{1, 0, 0};
    struct Case {
        qp::Vec3 normal, light;
        Rgb expected;
    };
    const Case cases[] = {
        {up, up, {200, 100, 50}},            // facing the light: full colour
        {up, side, {70, 35, 18}},            // edge-on: ambient 0.35 only
        {{0, -1, 0}, up, {200, 100, 50}},    // facing away from the viewer: lit from its other side
        {{0, 0.6, 0.8}, up, {148, 74, 37}},  // 0.35 + 0.65 x 0.6 = 0.74
    };
    for (const Case &c : cases) EXPECT_EQ(qp::shade(base, c.normal, c.light, up, 0.35), c.expected);
}

TEST(Raster, TextDrawsInsideItsBoxAndDigitsDiffer) {
    auto render = [](const std::string &text) {
        Canvas canvas(60, 30);
        int drawn = qp::drawText(canvas, 5, 5, text, 2, Rgb{255, 255, 255});
        EXPECT_EQ(drawn, qp::textWidth(text, 2));
        return canvas;
    };
    Canvas zero = render("0"), one = render("1");
    auto rows = coverage(zero);
    int lit = 0;
    for (int y = 0; y < zero.height(); ++y)
        for (int x = 0; x < zero.width(); ++x)
            if (rows[y][x] == '#') {
                ++lit;
                EXPECT_GE(x, 5);
                EXPECT_LT(x, 5 + qp::textWidth("0", 2));
                EXPECT_GE(y, 5);
                EXPECT_LT(y, 5 + qp::textHeight(2));
            }
    EXPECT_GT(lit, 20);
    EXPECT_NE(coverage(zero), coverage(one));
    EXPECT_GT(qp::textWidth("frame 120", 1), qp::textWidth("frame 12", 1));
}

TEST(Raster, DownsamplingAveragesEachBlock) {
    Canvas big(4, 2, kBlack);
    big.setPixel(0, 0, {255, 0, 0});
    big.setPixel(1, 1, {255, 0, 0});
    big.setPixel(2, 0, {10, 20, 30});
    big.setPixel(3, 0, {10, 20, 30});
    big.setPixel(2, 1, {10, 20, 30});
    big.setPixel(3, 1, {11, 20, 30});
    Canvas small = big.downsample(2);
    ASSERT_EQ(small.width(), 2);
    ASSERT_EQ(small.height(), 1);
    EXPECT_EQ(small.pixel(0, 0), (Rgb{128, 0, 0}));  // 510 / 4 = 127.5, rounded
    EXPECT_EQ(small.pixel(1, 0), (Rgb{10, 20, 30}));  // 41 / 4 = 10.25
}

TEST(Png, DecodesToTheSameSizeAndPixels) {
    std::string dir = qt::scratchDir();
    Canvas canvas(7, 5, Rgb{1, 2, 3});
    canvas.setPixel(0, 0, kRed);
    canvas.setPixel(6, 4, kBlue);
    canvas.setPixel(3, 2, Rgb{10, 200, 77});
    std::string error;
    ASSERT_TRUE(qp::writePng(dir + "/p.png", canvas, error)) << error;
    pvt::Picture back = pvt::readPng(dir + "/p.png");
    ASSERT_EQ(back.width, 7);
    ASSERT_EQ(back.height, 5);
    EXPECT_EQ(back.rgb, canvas.rgb());
    EXPECT_FALSE(qt::fileExists(dir + "/p.png.tmp"));
}

TEST(Png, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    std::string dir = qt::scratchDir();
    std::filesystem::create_directory(dir + "/folder");
    Canvas canvas(3, 3);
    struct Case {
        std::string path, says;
    };
    const Case cases[] = {
        {dir + "/missing/p.png", "No such file or directory"},
        {dir + "/folder", "Is a directory"},  // the name of a folder: the rename over it fails
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(qp::writePng(c.path, canvas, error)) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(qt::fileExists(c.path + ".tmp"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder"));
}

TEST(Png, AFailedWriteKeepsTheEarlierPicture) {
    std::string dir = qt::scratchDir();
    std::string error;
    ASSERT_TRUE(qp::writePng(dir + "/p.png", Canvas(2, 2, kRed), error));
    std::string before = qt::readFile(dir + "/p.png");
    // A temporary that cannot be created (the disk is full) stops the write.
    gFileOperations.create = [](const char *, unsigned) -> FILE * {
        errno = ENOSPC;
        return nullptr;
    };
    EXPECT_FALSE(qp::writePng(dir + "/p.png", Canvas(2, 2, kBlue), error));
    gFileOperations = kSystemFileOperations;
    EXPECT_EQ(error, "cannot write " + dir + "/p.png: No space left on device");
    EXPECT_EQ(qt::readFile(dir + "/p.png"), before);
}

TEST(Size, ParsesWidthByHeight) {
    struct Case {
        const char *text;
        bool ok;
        int w, h;
    };
    const Case cases[] = {
        {"1280x800", true, 1280, 800}, {"1x1", true, 1, 1},     {"8192x8192", true, 8192, 8192},
        {"0x10", false, 0, 0},         {"10x0", false, 0, 0},   {"8193x10", false, 0, 0},
        {"12", false, 0, 0},           {"10x", false, 0, 0},    {"x10", false, 0, 0},
        {"-5x10", false, 0, 0},        {"10x-5", false, 0, 0},  {"10X10", false, 0, 0},
        {"10x10 ", false, 0, 0},       {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        int w = -1, h = -1;
        EXPECT_EQ(qp::parseSize(c.text, w, h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

}  // namespace
