// --save-model over the model as it lies: the same bytes as writing an exported copy, a layer
// too large for one layer of the file split across layers (with small limits injected), and a
// model the format cannot hold refused before anything is written.
#include <gtest/gtest.h>

#include <map>

#include "headless/modeler/model.h"
#include "headless/modeler/save_model.h"
#include "headless/objects/object_io.h"
#include "tests/support/test_support.h"

namespace {

using qm::Model;
using qm::Vec3;

// A cube of six quads, 8 points, its surface "Rock".
qh::ObjectData cube() {
    qh::ObjectData d;
    qh::ObjectLayer l;
    for (int i = 0; i < 8; ++i)
        l.points.push_back({i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5});
    l.polygons = {{{0, 2, 3, 1}, "Rock"}, {{4, 5, 7, 6}, "Rock"}, {{0, 1, 5, 4}, "Rock"},
                  {{2, 6, 7, 3}, "Rock"}, {{0, 4, 6, 2}, "Rock"}, {{1, 3, 7, 5}, "Rock"}};
    d.layers.push_back(l);
    return d;
}

// Six cubes pasted one after the other into layer 1, moved apart; a triangle in layer 3.
void build(Model &m) {
    m.setClipboard(cube());
    for (int c = 0; c < 6; ++c) {
        m.pasteClipboard(0);
        for (uint32_t i = 8 * c; i < 8u * (c + 1); ++i) {
            Vec3 p = m.layer(0).position(i);
            m.layer(0).setPosition(i, {p[0] + 2 * c, p[1], p[2]});
        }
    }
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}) m.addPoint(2, p);
    m.addPolygon(2, {0, 1, 2}, m.surfaceId(""));
}

// Every polygon of a file layer as the positions of its points, in order.
using Shape = std::vector<std::vector<std::array<double, 3>>>;
void appendShape(const qh::ObjectLayer &l, Shape &out) {
    for (const qh::ObjectPolygon &p : l.polygons) {
        std::vector<std::array<double, 3>> corners;
        for (uint32_t i : p.points) corners.push_back(l.points[i]);
        out.push_back(corners);
    }
}

struct Saved {
    bool ok = false;
    std::string error;
    std::vector<std::string> notes;
};

Saved save(const Model &m, const std::string &path, const qh::Lwo2Limits &limits = {}) {
    Saved s;
    s.ok = qm::saveModel(path, m, s.error, [&](const std::string &n) { s.notes.push_back(n); }, limits);
    return s;
}

TEST(SaveModel, WritesTheBytesOfTheExportedModel) {
    Model m;
    build(m);
    std::string dir = qt::scratchDir();
    Saved s = save(m, dir + "/model.lwo");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.notes.empty());
    std::string error;
    ASSERT_TRUE(qh::writeLwo2Layers(dir + "/copy.lwo", m.exportLayers(), error)) << error;
    EXPECT_EQ(qt::readFile(dir + "/model.lwo"), qt::readFile(dir + "/copy.lwo"));
    EXPECT_FALSE(qt::fileExists(dir + "/model.lwo.tmp"));
}

TEST(SaveModel, SplitsALayerTooLargeForOneLayerOfTheFile) {
    Model m;
    build(m);
    qh::Lwo2Limits limits;
    limits.layerPoints = 24;
    limits.layerPolygons = 10;
    std::string path = qt::scratchDir() + "/split.lwo";
    Saved s = save(m, path, limits);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0],
              "layer 1 holds 48 points and 36 polygons, more than a layer of the file can hold "
              "(24 points, 10 polygons): saved as 4 layers, numbered 0, 10, 11 and 12 "
              "(16 points repeated where polygons cross a split)");

    qh::ObjectData back;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(path, back, error)) << error;
    std::vector<int> numbers;
    for (const qh::ObjectLayer &l : back.layers) {
        numbers.push_back(l.number);
        EXPECT_LE(l.points.size(), 24u);
        EXPECT_LE(l.polygons.size(), 10u);
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 10, 11, 12, 2}));
    // Runs of 8, 16, 16 and 8 points; the first two repeat the points of the cube they share
    // with the next piece.
    std::vector<size_t> sizes;
    for (const qh::ObjectLayer &l : back.layers) sizes.push_back(l.points.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{16, 24, 16, 8, 3}));
    // The pieces hold layer 1's polygons in order, each on the right points and surface.
    Shape original, pieces;
    appendShape(m.exportMerged(1u), original);
    for (size_t k = 0; k < 4; ++k) appendShape(back.layers[k], pieces);
    EXPECT_EQ(pieces, original);
    for (size_t k = 0; k < 4; ++k)
        for (const qh::ObjectPolygon &p : back.layers[k].polygons) EXPECT_EQ(p.surface, "Rock");
    EXPECT_EQ(back.layers[4].polygons[0].surface, "Default");
}

TEST(SaveModel, PutsPointsNoPolygonUsesIntoLayersOfTheirOwn) {
    Model m;
    for (int i = 0; i < 50; ++i) m.addPoint(0, {double(i), 0, 0});
    qh::Lwo2Limits limits;
    limits.layerPoints = 20;
    std::string path = qt::scratchDir() + "/points.lwo";
    Saved s = save(m, path, limits);
    ASSERT_TRUE(s.ok) << s.error;
    qh::ObjectData back;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(path, back, error)) << error;
    std::vector<size_t> sizes;
    std::vector<double> xs;
    for (const qh::ObjectLayer &l : back.layers) {
        sizes.push_back(l.points.size());
        for (const auto &p : l.points) xs.push_back(p[0]);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 10}));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(xs[i], double(i));
}

// Refusals: nothing is written, not even a temporary file, and the message names the limit.
struct Refusal {
    const char *what;
    int corners;        // a polygon of this many corners in layer 1
    int formBytesLess;  // the FORM limit this many bytes below the file's need (-1: default)
    bool farApart;      // a layer whose one polygon spans more points than a layer holds
    const char *message;
};

class SaveModelRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(SaveModelRefuses, WritesNothing) {
    const Refusal &c = GetParam();
    Model m;
    std::vector<uint32_t> ring;
    for (int i = 0; i < c.corners; ++i) {
        double a = 6.283185307179586 * i / c.corners;
        ring.push_back(m.addPoint(0, {std::cos(a), 0, std::sin(a)}));
    }
    m.addPolygon(0, ring, m.surfaceId("Ring"));
    qh::Lwo2Limits limits;
    if (c.farApart) limits.layerPoints = limits.layerPolygons = 8;
    std::string dir = qt::scratchDir();
    if (c.formBytesLess >= 0) {
        std::string error;
        uint64_t need = 0;
        {
            // The size the model's file takes.
            ASSERT_TRUE(qm::saveModel(dir + "/probe.lwo", m, error, [](const std::string &) {}));
            need = qt::readFile(dir + "/probe.lwo").size();
            std::remove((dir + "/probe.lwo").c_str());
        }
        limits.formBytes = need - 8 - uint64_t(c.formBytesLess);
    }
    Saved s = save(m, dir + "/m.lwo", limits);
    if (c.message == nullptr) {
        EXPECT_TRUE(s.ok) << s.error;
        EXPECT_TRUE(qt::fileExists(dir + "/m.lwo"));
        return;
    }
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
    EXPECT_TRUE(s.notes.empty());
    EXPECT_FALSE(qt::fileExists(dir + "/m.lwo"));
    EXPECT_FALSE(qt::fileExists(dir + "/m.lwo.tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SaveModelRefuses,
    ::testing::Values(
        Refusal{"1023 corners fit", 1023, -1, false, nullptr},
        Refusal{"1024 corners", 1024, -1, false, "a polygon of 1024 points cannot be stored (at most 1023)"},
        Refusal{"file exactly at the limit", 5, 0, false, nullptr},
        Refusal{"file a byte over", 5, 1, false, "more than an LWO2 file can hold (4 GiB"},
        Refusal{"points too far apart", 12, -1, true,
                "layer 1 cannot be split into layers of at most 8 points"}),
    [](const auto &info) {
        std::string n = info.param.what;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// ---- weight maps ----------------------------------------------------------------------------

// Six cubes side by side as one object layer, with the weight map "paint" on every third point
// (weight i / 64 for point i) and the map "bare" without a weight.
qh::ObjectLayer paintedCubes() {
    qh::ObjectLayer l;
    qh::ObjectData one = cube();
    for (uint32_t c = 0; c < 6; ++c) {
        uint32_t base = uint32_t(l.points.size());
        for (auto p : one.layers[0].points) l.points.push_back({p[0] + 2 * c, p[1], p[2]});
        for (qh::ObjectPolygon pg : one.layers[0].polygons) {
            for (uint32_t &i : pg.points) i += base;
            l.polygons.push_back(pg);
        }
    }
    l.weightMaps = {{"paint", {}}, {"bare", {}}};
    for (uint32_t i = 0; i < l.points.size(); i += 3) l.weightMaps[0].entries.push_back({i, i / 64.0f});
    return l;
}

// The weight of each position a read layer's map holds.
std::map<std::array<double, 3>, float> weightsByPosition(const qh::ObjectLayer &l, const std::string &map) {
    std::map<std::array<double, 3>, float> out;
    for (const qh::ObjectWeightMap &m : l.weightMaps)
        if (m.name == map)
            for (const auto &[point, weight] : m.entries) out[l.points.at(point)] = weight;
    return out;
}

TEST(SaveModel, KeepsTheWeightMapsOfEveryLayer) {
    Model m;
    std::string error;
    ASSERT_TRUE(m.appendObject(1, paintedCubes(), error)) << error;
    std::string dir = qt::scratchDir();
    Saved s = save(m, dir + "/model.lwo");
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_TRUE(qh::writeLwo2Layers(dir + "/copy.lwo", m.exportLayers(), error)) << error;
    EXPECT_EQ(qt::readFile(dir + "/model.lwo"), qt::readFile(dir + "/copy.lwo"));
    qh::ObjectData back;
    ASSERT_TRUE(qh::readObjectFile(dir + "/model.lwo", back, error)) << error;
    ASSERT_EQ(back.layers.size(), 1u);
    const qh::ObjectLayer &l = back.layers[0];
    ASSERT_EQ(l.weightMaps.size(), 2u);
    EXPECT_EQ(l.weightMaps[0].name, "paint");
    EXPECT_EQ(l.weightMaps[0].entries, paintedCubes().weightMaps[0].entries);
    EXPECT_EQ(l.weightMaps[1].name, "bare");
    EXPECT_TRUE(l.weightMaps[1].entries.empty());
}

// Each piece of a split layer carries every map, with the weights of its own points and of the
// points it repeats.
TEST(SaveModel, SplitLayersKeepEachPointsWeight) {
    Model m;
    std::string error;
    ASSERT_TRUE(m.appendObject(0, paintedCubes(), error)) << error;
    qh::Lwo2Limits limits;
    limits.layerPoints = 24;
    limits.layerPolygons = 10;
    std::string path = qt::scratchDir() + "/split.lwo";
    Saved s = save(m, path, limits);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.notes.size(), 1u);
    qh::ObjectData back;
    ASSERT_TRUE(qh::readObjectFile(path, back, error)) << error;
    ASSERT_EQ(back.layers.size(), 4u);
    auto original = weightsByPosition(paintedCubes(), "paint");
    size_t held = 0;
    for (const qh::ObjectLayer &l : back.layers) {
        ASSERT_EQ(l.weightMaps.size(), 2u);
        EXPECT_TRUE(l.weightMaps[1].entries.empty());
        for (const auto &[at, weight] : weightsByPosition(l, "paint")) {
            EXPECT_EQ(original.at(at), weight);
            ++held;
        }
        for (const auto &p : l.points) EXPECT_EQ(original.count(p), weightsByPosition(l, "paint").count(p));
    }
    EXPECT_EQ(held, 16u + 6u) << "every painted point once, and those repeated across a split";
}

}  // namespace
