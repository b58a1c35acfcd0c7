// The two pictures drawn from small models and scenes: what is drawn, in which tint, where the
// scene's objects stand at each frame of the sheet, and how their keys place them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "headless/objects/object_io.h"
#include "headless/modeler/model_preview.h"
#include "headless/layout/scene_preview.h"
#include "png_read.h"
#include "tests/support/test_support.h"

namespace {

// A canvas as a picture the classifiers read.
pvt::Picture pictureOf(const qp::Canvas &c) {
    pvt::Picture p;
    p.width = c.width();
    p.height = c.height();
    p.rgb = c.rgb();
    return p;
}

// A cube of side 2 around `centre`, as quads.
qh::ObjectLayer cube(double size = 1, qp::Vec3 centre = {0, 0, 0}) {
    qh::ObjectLayer layer;
    for (int c = 0; c < 8; ++c)
        layer.points.push_back({centre[0] + (c & 1 ? size : -size), centre[1] + (c & 2 ? size : -size),
                                centre[2] + (c & 4 ? size : -size)});
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto &f : faces) layer.polygons.push_back({{f[0], f[1], f[2], f[3]}, "Rock"});
    return layer;
}

// A flat square of side 2 x half at height y.
qh::ObjectLayer ground(double half, double y) {
    qh::ObjectLayer layer;
    layer.points = {{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}};
    layer.polygons.push_back({{0, 1, 2, 3}, "Ground"});
    return layer;
}

// The mean position of the copy-coloured pixels.
std::array<double, 2> objectCentre(const pvt::Picture &p) {
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pvt::isObjectPixel(p.at(x, y))) sx += x, sy += y, ++n;
    return {n ? sx / n : -1, n ? sy / n : -1};
}

// A model of three layers: a flat ground in the template layer 2 and a cube in layer 1.
pvt::Picture groundAndCube(qp::Vec3 cubeAt, bool hideCube = false) {
    qm::Model model(3);
    std::string error;
    EXPECT_TRUE(model.appendObject(1, ground(10, 0), error));
    EXPECT_TRUE(model.appendObject(0, cube(1, cubeAt), error));
    if (hideCube) model.hideVisible(0, qm::Model::Which::All);
    return pictureOf(qp::renderModel(model, 160, 100));
}

TEST(ModelPicture, DrawsTheTemplateInItsTintAndTheCopies) {
    pvt::Picture p = groundAndCube({0, 1, 0});
    ASSERT_EQ(p.width, 160);
    ASSERT_EQ(p.height, 100);
    long templ = pvt::countPixels(p, pvt::isTemplatePixel, 0, 0, 160, 100);
    long object = pvt::countPixels(p, pvt::isObjectPixel, 0, 0, 160, 100);
    EXPECT_GT(templ, 4000);  // the ground fills much of the picture
    EXPECT_GT(object, 50);
    EXPECT_LT(object, 400);

    // Hidden elements are part of the model: a finished copy stays in the picture.
    EXPECT_EQ(groundAndCube({0, 1, 0}, true).rgb, p.rgb);

    // A template layer elsewhere takes the tint: the cube as template shows no copy colour.
    qm::Model swapped(3);
    std::string error;
    swapped.setTemplateMask(1u);
    ASSERT_TRUE(swapped.appendObject(0, cube(1, {0, 1, 0}), error));
    pvt::Picture t = pictureOf(qp::renderModel(swapped, 160, 100));
    EXPECT_EQ(pvt::countPixels(t, pvt::isObjectPixel, 0, 0, 160, 100), 0);
    EXPECT_GT(pvt::countPixels(t, pvt::isTemplatePixel, 0, 0, 160, 100), 1000);
}

TEST(ModelPicture, EveryFaceTurnedToTheEyeIsDrawn) {
    // A closed cube seen from above and in front shows its top, its front and a side, each in its
    // own shade: leaving out the faces turned away must not leave out the rest of the copy.
    qm::Model model(3);
    std::string error;
    ASSERT_TRUE(model.appendObject(1, ground(10, 0), error));
    ASSERT_TRUE(model.appendObject(0, cube(3, {0, 3, 0}), error));
    pvt::Picture p = pictureOf(qp::renderModel(model, 320, 200));
    std::map<std::array<uint8_t, 3>, long> shades;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pvt::isObjectPixel(p.at(x, y))) ++shades[{p.at(x, y)[0], p.at(x, y)[1], p.at(x, y)[2]}];
    long faces = 0;
    for (const auto &[shade, n] : shades) faces += n > 200;
    EXPECT_EQ(faces, 3);
}

TEST(ModelPicture, TheViewIsFromAboveAndInFront) {
    // The ground fixes the framing; the cube moves on it.  +X is to the right; +Z, away from the
    // viewer, is higher up in the picture.
    auto centre = objectCentre(groundAndCube({0, 1, 0}));
    auto right = objectCentre(groundAndCube({6, 1, 0}));
    auto away = objectCentre(groundAndCube({0, 1, 6}));
    EXPECT_GT(right[0], centre[0] + 10);
    EXPECT_LT(away[1], centre[1] - 5);
}

TEST(ModelPicture, AnAxisSignStandsInTheLowerLeftCorner) {
    // Light lines and letters in the corner only; the +X line points right and the +Y line up.
    qm::Model model;
    pvt::Picture p = pictureOf(qp::renderModel(model, 640, 400));
    auto light = [](const uint8_t *q) { return q[0] == 245 && q[1] == 245 && q[2] == 245; };
    long corner = 0, elsewhere = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) (x < 100 && y >= 300 ? corner : elsewhere) += light(p.at(x, y));
    EXPECT_GT(corner, 80);
    EXPECT_EQ(elsewhere, 0);
    // Too small a picture has none.
    pvt::Picture small = pictureOf(qp::renderModel(model, 160, 100));
    long any = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) any += light(small.at(x, y));
    EXPECT_EQ(any, 0);
}

TEST(ModelPicture, ACopyOfAFewPixelsIsASplatOfItsColour) {
    // A cube far smaller than a pixel on a wide ground still shows, as a spot of the copy colour.
    qm::Model model(3);
    std::string error;
    ASSERT_TRUE(model.appendObject(1, ground(100, 0), error));
    ASSERT_TRUE(model.appendObject(0, cube(0.01, {0, 0.01, 0}), error));
    pvt::Picture p = pictureOf(qp::renderModel(model, 160, 100));
    long object = pvt::countPixels(p, pvt::isObjectPixel, 0, 0, 160, 100);
    EXPECT_GE(object, 1);
    EXPECT_LE(object, 2);
}

TEST(ModelPicture, AnEmptyModelIsJustTheBackground) {
    qm::Model model;
    pvt::Picture p = pictureOf(qp::renderModel(model, 40, 30));
    EXPECT_EQ(pvt::countPixels(p, pvt::isObjectPixel, 0, 0, 40, 30), 0);
    EXPECT_EQ(pvt::countPixels(p, pvt::isTemplatePixel, 0, 0, 40, 30), 0);
}

// ---- scenes ---------------------------------------------------------------------------------

// Scene text, CR LF line ends, as the Layout plug-in writes it.
struct Scene {
    std::string text;
    Scene &line(const std::string &l) {
        text += l + "\r\n";
        return *this;
    }
    Scene &header(int first, int last) {
        return line("LWSC").line("1").line("FirstFrame " + std::to_string(first))
            .line("LastFrame " + std::to_string(last)).line("FrameStep 1").line("FramesPerSecond 30.000000");
    }
    Scene &null() {
        return line("AddNullObject Null").line("ShowObject 0 0").line("ObjectMotion (unnamed)").line("9")
            .line("EndBehavior 1").line("ShadowOptions 7");
    }
    Scene &hidden(const std::string &file) {
        return line("LoadObject " + file).line("ShowObject 0 0").line("ObjectMotion (unnamed)").line("9")
            .line("EndBehavior 1").line("ParentObject 1").line("ShadowOptions 7");
    }
    // A key: position and heading, pitch, bank; scale; frame, linear flag and tension.
    struct Key {
        std::string values, scale;
        int frame, linear = 0;
        std::string tcb = "0.000000 0.000000 0.000000";
    };
    Scene &object(const std::string &file, const std::vector<Key> &keys, int parent = 1) {
        line("LoadObject " + file).line("ShowObject 7 7").line("ObjectMotion (unnamed)").line("9");
        line(std::to_string(keys.size()));
        for (const Key &k : keys)
            line(k.values).line(k.scale + " " + std::to_string(k.frame) + " " +
                                std::to_string(k.linear) + " " + k.tcb);
        line("EndBehavior 1");
        if (parent) line("ParentObject " + std::to_string(parent));
        return line("ShadowOptions 7");
    }
};

ql::SceneInfo parse(const Scene &s) {
    ql::SceneInfo scene;
    std::string error;
    EXPECT_TRUE(ql::parseScene(s.text, scene, error, true)) << error;
    return scene;
}

TEST(ScenePicture, SixFramesFromFirstToLast) {
    EXPECT_EQ(qp::sheetFrames(0, 120), (std::vector<int>{0, 24, 48, 72, 96, 120}));
    EXPECT_EQ(qp::sheetFrames(0, 60), (std::vector<int>{0, 12, 24, 36, 48, 60}));
    EXPECT_EQ(qp::sheetFrames(5, 7), (std::vector<int>{5, 5, 6, 6, 7, 7}));
    EXPECT_EQ(qp::sheetFrames(10, 10), (std::vector<int>(6, 10)));
    EXPECT_EQ(qp::sheetFrames(0, 1), (std::vector<int>{0, 0, 0, 1, 1, 1}));
}

TEST(ScenePicture, TurnsAreBankThenPitchThenHeadingAfterTheScale) {
    struct Case {
        const char *what;
        qp::Vec3 hpb, scale, point, expected;
    };
    const Case cases[] = {
        {"heading turns +Z to +X", {90, 0, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}},
        {"pitch turns +Z to -Y", {0, 90, 0}, {1, 1, 1}, {0, 0, 1}, {0, -1, 0}},
        {"bank turns +X to +Y", {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        // Bank first: +X goes up and heading leaves it there (heading first would give -Z).
        {"bank before heading", {90, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        // Pitch before heading: +Z goes down and heading leaves it there.
        {"pitch before heading", {90, 90, 0}, {1, 1, 1}, {0, 0, 1}, {0, -1, 0}},
        // Bank before pitch: +X goes to +Y, which pitch turns to +Z.
        {"bank before pitch", {0, 90, 90}, {1, 1, 1}, {1, 0, 0}, {0, 0, 1}},
        // The scale applies along the object's own axes, before any turn.
        {"scale first", {90, 0, 0}, {2, 3, 5}, {1, 0, 0}, {0, 0, -2}},
    };
    const double position[3] = {10, 20, 30};
    for (const Case &c : cases) {
        qp::Transform t = qp::placement(position, c.hpb.data(), c.scale.data());
        qp::Vec3 p = t.apply(c.point);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], c.expected[k] + position[k], 1e-12) << c.what << " " << k;
    }
}

TEST(ScenePicture, ObjectsTakeTheirKeysValuesAndTheirParents) {
    Scene s;
    s.header(0, 40).null();
    // A parent moving +10 in X over frames 0 to 20, then a child 5 above it, turned by heading
    // 90 at frame 20 and scaled 2 to 4 from frame 0 to 40 (two keys: straight lines).
    s.object("a.lwo", {{"0 0 0 0 0 0", "1 1 1", 0}, {"10 0 0 0 0 0", "1 1 1", 20}});
    s.object("b.lwo", {{"0 5 0 0 0 0", "2 2 2", 0}, {"0 5 0 90 0 0", "4 4 4", 40}}, 2);
    ql::SceneInfo scene = parse(s);
    ASSERT_EQ(scene.objects.size(), 3u);
    ASSERT_EQ(scene.objects[2].motion.size(), 2u);
    EXPECT_DOUBLE_EQ(qp::channelValue(scene.objects[1].motion, 0, 10), 5);
    EXPECT_DOUBLE_EQ(qp::channelValue(scene.objects[1].motion, 0, 30), 10);   // held
    EXPECT_DOUBLE_EQ(qp::channelValue(scene.objects[2].motion, 3, 20), 45);   // heading
    EXPECT_DOUBLE_EQ(qp::channelValue(scene.objects[2].motion, 6, 20), 3);    // scale x

    std::vector<qp::Transform> world = qp::sceneTransforms(scene, 40);
    // The keyless null stays where it is; the child's point (1, 0, 0) is scaled by 4, turned to
    // -Z by heading 90, lifted 5 and carried with the parent to x = 10.
    qp::Vec3 origin = world[0].apply({1, 2, 3});
    EXPECT_EQ(origin, (qp::Vec3{1, 2, 3}));
    qp::Vec3 p = world[2].apply({1, 0, 0});
    EXPECT_NEAR(p[0], 10, 1e-12);
    EXPECT_NEAR(p[1], 5, 1e-12);
    EXPECT_NEAR(p[2], -4, 1e-12);
}

TEST(ScenePicture, KeysAreTakenInOrderOfTheirFrames) {
    // A production can write frames F, F + 1, F: the keys are used in order of frame.
    Scene s;
    s.header(0, 20).null().object("a.lwo", {{"0 0 0 0 0 0", "1 1 1", 0}, {"10 0 0 0 0 0", "1 1 1", 11},
                                          {"20 0 0 0 0 0", "1 1 1", 10}});
    ql::SceneInfo scene = parse(s);
    const auto &keys = scene.objects[1].motion;
    EXPECT_DOUBLE_EQ(qp::channelValue(keys, 0, 10), 20);
    EXPECT_DOUBLE_EQ(qp::channelValue(keys, 0, 11), 10);
    EXPECT_DOUBLE_EQ(qp::channelValue(keys, 0, 15), 10);
}

// From x = -10 at frame 0 to x = 10 at frame 50, linear keys.
const std::vector<Scene::Key> kFlight = {{"-10 0 0 0 0 0", "1 1 1", 0, 1},
                                         {"10 0 0 0 0 0", "1 1 1", 50, 1}};

class SceneSheet : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qt::scratchDir();
        std::string error;
        ASSERT_TRUE(qh::writeLwo2File(dir + "/cube.lwo", cube(1), error)) << error;
        ASSERT_TRUE(qh::writeLwo2File(dir + "/big.lwo", cube(30), error)) << error;
    }
    // A cube flying from x = -10 to x = 10 over frames 0 to 50, straight (linear keys).
    Scene flight() const {
        Scene s;
        s.header(0, 50).null();
        s.object(dir + "/cube.lwo", kFlight);
        return s;
    }
    static constexpr int kWidth = 330, kHeight = 220;
    // Tiles of a 330 x 220 sheet: a gap of 2, tiles of 107 x 107.
    static int tileX(int t) { return 2 + (t % 3) * 109; }
    static int tileY(int t) { return 2 + (t / 3) * 109; }

    pvt::Picture sheet(const Scene &s) {
        qp::Canvas out(0, 0);
        std::string error;
        EXPECT_TRUE(qp::renderSceneSheet(parse(s), kWidth, kHeight, out, error)) << error;
        return pictureOf(out);
    }
    // The mean x of the object's pixels in a tile, relative to the tile; -1 when none.
    static double objectX(const pvt::Picture &p, int t) {
        double sum = 0;
        long n = 0;
        for (int y = tileY(t); y < tileY(t) + 107; ++y)
            for (int x = tileX(t); x < tileX(t) + 107; ++x)
                if (pvt::isObjectPixel(p.at(x, y))) sum += x - tileX(t), ++n;
        return n ? sum / n : -1;
    }
    // The x of the rightmost object pixel in a tile, relative to the tile; -1 when none.
    static double objectRight(const pvt::Picture &p, int t) {
        int right = -1;
        for (int y = tileY(t); y < tileY(t) + 107; ++y)
            for (int x = tileX(t); x < tileX(t) + 107; ++x)
                if (pvt::isObjectPixel(p.at(x, y))) right = std::max(right, x - tileX(t));
        return right;
    }
    static long objectPixels(const pvt::Picture &p) {
        return pvt::countPixels(p, pvt::isObjectPixel, 0, 0, p.width, p.height);
    }

    std::string dir;
};

TEST_F(SceneSheet, TheObjectMovesAcrossTheTilesFrameByFrame) {
    // The camera frames where the objects land: a second cube resting where the flight starts
    // keeps the whole flight in view.
    Scene s = flight();
    s.object(dir + "/cube.lwo", {{"-10 0 0 0 0 0", "1 1 1", 0}});
    pvt::Picture p = sheet(s);
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    // +X is to the right in the view, so the flying cube's right edge, the rightmost of the
    // object's pixels, moves right from tile to tile.
    double previous = -1;
    for (int t = 0; t < 6; ++t) {
        double x = objectRight(p, t);
        ASSERT_GE(x, 0) << "no object in tile " << t;
        EXPECT_GT(x, previous + 5) << "tile " << t;
        previous = x;
    }
    EXPECT_LT(objectRight(p, 0), 107 / 3.0);
    EXPECT_GT(objectRight(p, 5), 2 * 107 / 3.0);
}

TEST_F(SceneSheet, TheCameraFramesWhereTheObjectsLand) {
    // The flight ends at x = 10: the last tile shows the cube large and in the middle, and the
    // first tile, at x = -10, shows nothing of it.
    pvt::Picture p = sheet(flight());
    auto pixels = [&](int t) {
        return pvt::countPixels(p, pvt::isObjectPixel, tileX(t), tileY(t), tileX(t) + 107, tileY(t) + 107);
    };
    EXPECT_EQ(pixels(0), 0);
    EXPECT_GT(pixels(5), 107 * 107 / 4);
    EXPECT_NEAR(objectX(p, 5), 107 / 2.0, 4);
}

TEST_F(SceneSheet, TheFramesCanBeChosen) {
    EXPECT_EQ(qp::sheetFrames(0, 120), (std::vector<int>{0, 24, 48, 72, 96, 120}));
    std::vector<int> frames;
    EXPECT_TRUE(qp::parseFrameList("0,40,80,120", frames));
    EXPECT_EQ(frames, (std::vector<int>{0, 40, 80, 120}));
    EXPECT_TRUE(qp::parseFrameList("-5", frames));
    EXPECT_EQ(frames, (std::vector<int>{-5}));
    for (const char *bad : {"", ",", "1,", ",1", "1,,2", "a", "1.5", "1 2", "+1", "99999999999",
                            "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24"})
        EXPECT_FALSE(qp::parseFrameList(bad, frames)) << bad;
    // The grid: six tiles in three columns, four in two by two, one alone.
    struct Grid {
        size_t count;
        int columns, rows;
    };
    for (const Grid &g : {Grid{6, 3, 2}, Grid{4, 2, 2}, Grid{1, 1, 1}, Grid{2, 2, 1}, Grid{3, 2, 2}, Grid{9, 3, 3},
                          Grid{24, 5, 5}}) {
        int columns = 0, rows = 0;
        qp::sheetGrid(g.count, 1280, 800, columns, rows);
        EXPECT_EQ(columns, g.columns) << g.count;
        EXPECT_EQ(rows, g.rows) << g.count;
    }
    // One frame: the whole sheet is one picture of the cube where it lands, far larger than in
    // a tile of six.
    qp::Canvas out(0, 0);
    std::string error;
    ASSERT_TRUE(qp::renderSceneSheet(parse(flight()), kWidth, kHeight, out, error, nullptr, {50})) << error;
    pvt::Picture one = pictureOf(out);
    long inside = pvt::countPixels(one, pvt::isObjectPixel, 0, 0, kWidth, kHeight);
    EXPECT_GT(inside, 4 * pvt::countPixels(sheet(flight()), pvt::isObjectPixel, tileX(5), tileY(5), tileX(5) + 107,
                                           tileY(5) + 107));
}

TEST_F(SceneSheet, EachTileIsLabelledWithItsFrame) {
    pvt::Picture p = sheet(flight());
    auto labelPixels = [&](int t) {
        long n = 0;
        for (int y = tileY(t); y < tileY(t) + 16; ++y)
            for (int x = tileX(t); x < tileX(t) + 60; ++x)
                if (p.at(x, y)[0] == 245 && p.at(x, y)[1] == 245 && p.at(x, y)[2] == 245) ++n;
        return n;
    };
    for (int t = 0; t < 6; ++t) EXPECT_GT(labelPixels(t), 30) << t;
    // "frame 0" and "frame 50" differ.
    EXPECT_NE(labelPixels(0), labelPixels(5));
}

TEST_F(SceneSheet, HiddenBlocksAreNotDrawn) {
    // A hidden morph target far bigger than the view adds nothing; neither does a hidden block
    // whose file does not exist (it is not even read).
    Scene with;
    with.header(0, 50).null().hidden(dir + "/big.lwo").hidden(dir + "/missing.lwo");
    with.object(dir + "/cube.lwo", kFlight);
    pvt::Picture plain = sheet(flight()), hidden = sheet(with);
    EXPECT_GT(objectPixels(plain), 0);
    EXPECT_EQ(hidden.rgb, plain.rgb);
}

TEST_F(SceneSheet, AnObjectFileThatCannotBeReadIsReported) {
    Scene s;
    s.header(0, 10).null().object(dir + "/missing.lwo", {{"0 0 0 0 0 0", "1 1 1", 0}});
    qp::Canvas out(0, 0);
    std::string error;
    EXPECT_FALSE(qp::renderSceneSheet(parse(s), kWidth, kHeight, out, error));
    EXPECT_NE(error.find(dir + "/missing.lwo"), std::string::npos) << error;
}

TEST_F(SceneSheet, RealObjectFilesAreDrawn) {
    // Files other programs wrote: several layers, subdivision patches, the older format.
    for (const char *file : {"LWO2_hierarchy.lwo", "LWO2_Subdivision.lwo",
                             "LWO2_concave_polygon.lwo", "LWOB_sphere_with_mat_gloss_10pc.lwo",
                             "LWS_simple_cube.lwo"}) {
        Scene s;
        s.header(0, 10).null();
        s.object(qt::objectFile(file), {{"0 0 0 0 0 0", "1 1 1", 0}});
        pvt::Picture p = sheet(s);
        for (int t = 0; t < 6; ++t) {
            long n = pvt::countPixels(p, pvt::isObjectPixel, tileX(t), tileY(t), tileX(t) + 107,
                                      tileY(t) + 107);
            EXPECT_GT(n, 1000) << file << " tile " << t;
        }
    }
}

TEST_F(SceneSheet, APileOfCopiesLooksAsDrawnOneAfterAnotherInTheScenesOrder) {
    // 240 cubes that start at one place (identical poses), fly through one another and land in
    // rows where neighbours overlap with faces in one plane (ties of depth), over the plain
    // ground with their shadows.  The sheet draws nearest first and leaves out what is hidden; its
    // bytes are pinned to those of the sheet drawn one object after another in the scene's order,
    // the order that settles every tie, so neither may change a pixel.
    Scene s;
    s.header(0, 50).null();
    for (int k = 0; k < 240; ++k) {
        auto at = [](double x, double y, double z, double heading) {
            return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                   std::to_string(heading) + " 0 0";
        };
        s.object(dir + "/cube.lwo", {{at(0, 20, 0, 0), "1 1 1", 0},
                                     {at(k * 37 % 41 - 20, 5 + k * 13 % 7, k * 29 % 31 - 15, k * 7 % 90), "1 1 1", 25},
                                     {at(k % 16 - 8, 0, k / 16 * 1.5 - 10, 0), "1 1 1", 50}});
    }
    pvt::Picture p = sheet(s);
    uint64_t digest = 14695981039346656037ull;
    for (uint8_t b : p.rgb) digest = (digest ^ b) * 1099511628211ull;
    EXPECT_GT(objectPixels(p), 5000);
    EXPECT_EQ(digest, 0xe3c775d20fa99b03ull);
}

TEST_F(SceneSheet, AnEmptySceneIsSixEmptyTiles) {
    Scene s;
    s.header(0, 10).null();
    pvt::Picture p = sheet(s);
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(objectPixels(p), 0);
}

}  // namespace
