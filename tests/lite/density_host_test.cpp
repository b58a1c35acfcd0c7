// Density and spacing through the real plug-in inside the real Modeler host: copies kept apart
// (checked through cells, not all pairs), the copies that fit when the template has too little
// room and what every later stage and the Layout make of them, copies following a painted
// weight map (a half, a gradient by a chi-square test), the same copies from an OBJ file's
// vertex colours and an LWO2 VMAP, the failures, chains of runs, and the template's maps saved
// by --save-model.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <tuple>

#include "headless/objects/object_io.h"
#include "tests/support/test_support.h"

namespace {

using qt::Json;
using Strings = std::vector<std::string>;
using Point = std::array<double, 3>;

const char kMain[] = "QuendalLite/Pro";
const char kGlobal[] = "QuendalLite/Pro Global Settings";
const char kMapLabel[] = "Density Weight Map (Polygons only):";
const char kDistanceLabel[] = "Minimum Distance (Polygons only):";

// A flat grid of columns x rows unit squares, two triangles each, in OBJ: every vertex coloured
// grey at `weight(x, z)`, so its (r + g + b) / 3 is that weight.
std::string paintedGrid(int columns, int rows, const std::function<double(int, int)> &weight) {
    std::string text;
    char line[128];
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x) {
            double w = weight(x, z);
            snprintf(line, sizeof line, "v %d 0 %d %.17g %.17g %.17g\n", x, z, w, w, w);
            text += line;
        }
    auto at = [&](int x, int z) { return z * (columns + 1) + x + 1; };
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", at(x, z), at(x + 1, z), at(x, z + 1),
                     at(x + 1, z), at(x + 1, z + 1), at(x, z + 1));
            text += line;
        }
    return text;
}

std::string uniformGrid(int columns, int rows) {
    return paintedGrid(columns, rows, [](int, int) { return 1.0; });
}

// One host process over a scratch folder, with a template and a small clipboard object.
// `folder` (made if need be) for a second run beside the first; the test's scratch folder by
// default.
struct ModelerRun {
    std::string dir;
    std::string templateFile;
    std::string project;
    qt::RunResult result;
    std::vector<Json> log;

    explicit ModelerRun(const std::string &templateText = "", const std::string &folder = "")
        : dir(folder.empty() ? qt::scratchDir() : folder), templateFile(dir + "/template.obj"),
          project(dir + "/p") {
        std::filesystem::create_directories(dir);
        if (!templateText.empty()) qt::writeFile(templateFile, templateText);
        qt::writeFile(dir + "/clip.obj", "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nf 1 2 3\n");
    }
    void run(const Json &runs, std::vector<std::string> extra = {}) {
        qt::writeJson(dir + "/script.json", {{"runs", runs}});
        std::vector<std::string> args = {"--template", templateFile, "--clipboard", dir + "/clip.obj",
                                         "--script", dir + "/script.json", "--log", dir + "/log.jsonl"};
        args.insert(args.end(), extra.begin(), extra.end());
        result = qt::run("quendal-modeler", args);
        log = qt::readLog(dir + "/log.jsonl");
    }
    Strings messages() const {
        Strings out;
        for (const Json &m : qt::eventsOf(log, "message"))
            out.push_back(m["kind"].get<std::string>() + ": " + m["text"].get<std::string>());
        return out;
    }
    std::vector<int> results() const {
        std::vector<int> out;
        for (const Json &r : qt::eventsOf(log, "result")) out.push_back(r["code"]);
        return out;
    }
    long commands(const std::string &name) const {
        long n = 0;
        for (const Json &c : qt::eventsOf(log, "command")) n += c["name"] == name;
        return n;
    }
    // The project's coordinate sets.
    std::vector<Point> copies() const {
        std::string b = qt::readFile(project + ".qdl");
        std::vector<Point> out;
        if (b.size() < 4) return out;
        int32_t n;
        memcpy(&n, b.data(), 4);
        for (int32_t i = 0; i < n && 4 + 24 * size_t(i + 1) <= b.size(); ++i) {
            Point p;
            memcpy(p.data(), b.data() + 4 + 24 * i, 24);
            out.push_back(p);
        }
        return out;
    }
};

// A run that sets the Global requester (on polygons, seed kept) and saves the project.
Json generate(const std::string &project, int copies, Json global = Json::object(), uint32_t seed = 9) {
    global["Number Of Copies:"] = copies;
    global["Locations:"] = "On Polygons";
    global["Random Seed:"] = seed;
    global["Avoid random seed regeneration:"] = "Yes";
    return {{"dialogs", Json::array({{{"title", kMain}, {"set", {{"Settings:", "Global"}, {" ", "Continue"}}}},
                                     {{"title", kGlobal}, {"set", global}},
                                     {{"title", kMain},
                                      {"set", {{"Project filename:", project}, {"", "Save"}, {" ", "Completed"}}}}})}};
}

// Every pair of points at least `distance` apart, checked through cells of that side: a pair
// closer than the distance lies in the same or neighbouring cells.
void expectApart(const std::vector<Point> &points, double distance) {
    using Cell = std::tuple<long, long, long>;
    std::map<Cell, std::vector<size_t>> cells;
    auto cellOf = [&](const Point &p) {
        return Cell{long(std::floor(p[0] / distance)), long(std::floor(p[1] / distance)),
                    long(std::floor(p[2] / distance))};
    };
    for (size_t i = 0; i < points.size(); ++i) cells[cellOf(points[i])].push_back(i);
    size_t closest = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        auto [cx, cy, cz] = cellOf(points[i]);
        for (long x = cx - 1; x <= cx + 1; ++x)
            for (long y = cy - 1; y <= cy + 1; ++y)
                for (long z = cz - 1; z <= cz + 1; ++z) {
                    auto at = cells.find({x, y, z});
                    if (at == cells.end()) continue;
                    for (size_t j : at->second) {
                        if (j == i) continue;
                        double dx = points[i][0] - points[j][0], dy = points[i][1] - points[j][1],
                               dz = points[i][2] - points[j][2];
                        EXPECT_GE(dx * dx + dy * dy + dz * dz, distance * distance) << i << " and " << j;
                        ++closest;
                    }
                }
    }
    EXPECT_GT(closest, 0u) << "some pairs were near enough to be checked";
}

// ---- a minimum distance ---------------------------------------------------------------------

TEST(DensityHostRun, WithRoomEveryCopyIsMadeAtLeastTheDistanceApart) {
    ModelerRun m(uniformGrid(30, 30));
    m.run(Json::array({generate(m.project, 500, {{kDistanceLabel, 0.8}})}));
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.messages(), (Strings{"info: Project has been saved!"}));
    std::vector<Point> copies = m.copies();
    ASSERT_EQ(copies.size(), 500u);
    EXPECT_EQ(m.commands("MOVE"), 500);
    expectApart(copies, 0.8);
}

// Too little room: the message, then the project, the pastes, both monitors and the Layout
// all have the copies that fit; the same seed gives the same copies again.
TEST(DensityHostRun, WithoutRoomTheRunGoesOnWithTheCopiesThatFit) {
    ModelerRun m(uniformGrid(12, 12));
    Json run = generate(m.project, 400, {{kDistanceLabel, 1.0}, {"Create Surfacing Template:", "Yes"}});
    m.run(Json::array({run}));
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    Strings messages = m.messages();
    ASSERT_EQ(messages.size(), 2u);
    std::smatch fit;
    ASSERT_TRUE(std::regex_match(messages[0], fit,
                                 std::regex("info: Only ([0-9]+) of 400 copies fit at the minimum distance.")))
        << messages[0];
    int k = std::stoi(fit[1]);
    EXPECT_GT(k, 100);
    EXPECT_LT(k, 200);
    EXPECT_EQ(messages[1], "info: Project has been saved!");
    std::vector<Point> copies = m.copies();
    ASSERT_EQ(copies.size(), size_t(k));
    expectApart(copies, 1.0);
    EXPECT_EQ(m.commands("MOVE"), k);
    EXPECT_EQ(m.commands("PASTE"), 2 * k) << "the copies and the surfacing template's";
    Strings monitors;
    for (const Json &e : qt::eventsOf(m.log, "monitor")) {
        if (e["op"] == "create") monitors.push_back(e["title"]);
        if (e["op"] == "init") monitors.push_back(std::to_string(e["total"].get<int>()));
    }
    std::string n = std::to_string(k);
    EXPECT_EQ(monitors, (Strings{"Creating " + n + " copies...", n, "Creating " + n + " surfacing copies...", n}));

    std::string first = qt::readFile(m.project + ".qdl");
    m.run(Json::array({run}));
    EXPECT_EQ(qt::readFile(m.project + ".qdl"), first) << "the same seed, the same copies";

    if (!qt::fileExists(qt::bin("quendal-layout"))) return;
    const char *layout = "Quendal3DPro Layout Plug-in (V1.0)";
    qt::writeJson(m.dir + "/layout.json",
                  {{"runs", Json::array({{{"dialogs", Json::array({{{"title", layout},
                                                                     {"set", {{"Project File:", m.project}, {"", "Load"}}}},
                                                                    {{"title", layout}, {"set", {{"", "DONE"}}}}})}}})}});
    qt::RunResult l = qt::run("quendal-layout", {"--script", m.dir + "/layout.json", "--log", m.dir + "/layout.jsonl"});
    ASSERT_EQ(l.exitCode, 0) << l.err;
    auto loaded = qt::eventsOf(qt::readLog(m.dir + "/layout.jsonl"), "message");
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded[0]["text"], "Project has been loaded (" + n + " Coordinates Sets)!");
}

// ---- density from a weight map --------------------------------------------------------------

// 0 on the left half, 1 on the right: the triangles of the columns from x = 10 on have a corner
// of weight 1, the others none.
TEST(DensityHostRun, AHalfPaintedMapKeepsCopiesToTrianglesWithAWeightedCorner) {
    ModelerRun m(paintedGrid(20, 10, [](int x, int) { return x > 10 ? 1.0 : 0.0; }));
    m.run(Json::array({generate(m.project, 400, {{kMapLabel, "vertex-color"}})}));
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    std::vector<Point> copies = m.copies();
    ASSERT_EQ(copies.size(), 400u);
    int boundary = 0;
    for (const Point &p : copies) {
        EXPECT_GE(p[0], 10.0);
        boundary += p[0] < 11.0;
    }
    EXPECT_GT(boundary, 0) << "the column whose right corners weigh 1 gets copies too";
}

// Weight x / 10 across ten columns: a column's triangles have the mean weight (c + 0.5) / 10,
// so its share of the copies is (c + 0.5) / 50.
TEST(DensityHostRun, AGradientMapGivesEachColumnItsShareByAChiSquareTest) {
    ModelerRun m(paintedGrid(10, 10, [](int x, int) { return x / 10.0; }));
    const int n = 5000;
    m.run(Json::array({generate(m.project, n, {{kMapLabel, "vertex-color"}}, 2026)}));
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    std::vector<Point> copies = m.copies();
    ASSERT_EQ(copies.size(), size_t(n));
    std::vector<int> counts(10, 0);
    for (const Point &p : copies) ++counts[std::min(9, int(std::floor(p[0])))];
    double chi2 = 0;
    for (int c = 0; c < 10; ++c) {
        double expected = n * (c + 0.5) / 50;
        chi2 += (counts[c] - expected) * (counts[c] - expected) / expected;
    }
    // The 0.1 % point of the chi-square distribution with 9 degrees of freedom.
    EXPECT_LT(chi2, 27.877) << ::testing::PrintToString(counts);
    EXPECT_LT(counts[0], counts[9] / 10) << "the weakest column against the strongest";
}

// The same grid and weights as an OBJ file's vertex colours and as an LWO2 VMAP (written from
// what the OBJ reader gives, so the points are the same): the same copies, bit for bit.
TEST(DensityHostRun, VertexColoursAndAVmapOfTheSameWeightsGiveTheSameCopies) {
    ModelerRun obj(paintedGrid(8, 6, [](int x, int z) { return ((x * 3 + z * 5) % 9) / 8.0; }));
    qh::ObjectData data;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(obj.templateFile, data, error)) << error;
    ASSERT_EQ(data.layers.at(0).weightMaps.size(), 1u);
    data.layers[0].weightMaps[0].name = "meadow";
    ModelerRun lwo("", obj.dir + "/lwo");
    lwo.templateFile = lwo.dir + "/template.lwo";
    ASSERT_TRUE(qh::writeLwo2File(lwo.templateFile, data.layers[0], error)) << error;

    obj.run(Json::array({generate(obj.project, 60, {{kMapLabel, "vertex-color"}, {kDistanceLabel, 0.5}})}));
    lwo.run(Json::array({generate(lwo.project, 60, {{kMapLabel, "meadow"}, {kDistanceLabel, 0.5}})}));
    ASSERT_EQ(obj.result.exitCode, 0) << obj.result.err;
    ASSERT_EQ(lwo.result.exitCode, 0) << lwo.result.err;
    std::vector<Point> a = obj.copies(), b = lwo.copies();
    ASSERT_EQ(a.size(), 60u);
    ASSERT_EQ(b.size(), 60u);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(memcmp(a[i].data(), b[i].data(), 24), 0) << i;
}

struct Refusal {
    const char *name;
    std::function<double(int, int)> weight;
    const char *map;
    bool oldHost;
    int result;
    const char *message;
};

class DensityHostRefusals : public ::testing::TestWithParam<Refusal> {};

// Each shows its line and creates nothing: no project, no copy.
TEST_P(DensityHostRefusals, ShowTheirMessageAndCreateNothing) {
    const Refusal &c = GetParam();
    ModelerRun m(paintedGrid(4, 4, c.weight));
    std::vector<std::string> extra;
    if (c.oldHost) extra = {"--without", "Weight Maps"};
    m.run(Json::array({generate(m.project, 20, {{kMapLabel, c.map}, {kDistanceLabel, 0.5}})}), extra);
    EXPECT_EQ(m.result.exitCode, 5) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{c.result}));
    EXPECT_EQ(m.messages(), (Strings{std::string("error: ") + c.message}));
    EXPECT_EQ(m.commands("PASTE"), 0);
    EXPECT_FALSE(qt::fileExists(m.project + ".qdl"));
    EXPECT_FALSE(qt::fileExists(m.project + ".lwo"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DensityHostRefusals,
    ::testing::Values(
        Refusal{"UnknownName", [](int, int) { return 1.0; }, "meadow", false, 4,
                "The template has no weight map named \"meadow\"."},
        Refusal{"AllZero", [](int, int) { return 0.0; }, "vertex-color", false, 4,
                "The weight map \"vertex-color\" leaves no template triangle a share."},
        Refusal{"OldHost", [](int, int) { return 1.0; }, "vertex-color", true, 2,
                "This host cannot read weight maps."}),
    [](const auto &info) { return std::string(info.param.name); });

// A host without the service still runs everything else, the minimum distance included.
TEST(DensityHostRun, AnOldHostRunsEverythingButTheMap) {
    ModelerRun m(uniformGrid(6, 6));
    m.run(Json::array({generate(m.project, 20, {{kDistanceLabel, 0.5}})}), {"--without", "Weight Maps"});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.copies().size(), 20u);
}

// The settings carry over to the next activation like every other slot: a second run that
// only completes makes the same copies.
TEST(DensityHostRun, ChainedRunsKeepBothSettings) {
    ModelerRun m(paintedGrid(10, 10, [](int x, int) { return x / 10.0; }));
    Json second = {{"dialogs", Json::array({{{"title", kMain},
                                             {"set", {{"Project filename:", m.dir + "/q"}, {" ", "Completed"}}}}})}};
    m.run(Json::array({generate(m.project, 150, {{kMapLabel, "vertex-color"}, {kDistanceLabel, 0.4}}), second}));
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{0, 0}));
    std::string a = qt::readFile(m.project + ".qdl"), b = qt::readFile(m.dir + "/q.qdl");
    ASSERT_GT(a.size(), 4u + 24 * 150);
    EXPECT_EQ(a.substr(0, 4 + 24 * 150), b.substr(0, 4 + 24 * 150));
    auto dialogs = qt::eventsOf(m.log, "dialog");
    ASSERT_GE(dialogs.size(), 2u);
    const Json &global = dialogs[1];
    ASSERT_EQ(global["title"], kGlobal);
    EXPECT_EQ(global["controls"][13]["label"], kMapLabel);
    EXPECT_EQ(global["after"].back(), (Json{{"n", 15}, {"value", 0.4}}));
}

// The template's weight maps are part of the model: --save-model keeps them.
TEST(DensityHostRun, SaveModelKeepsTheTemplatesWeightMaps) {
    ModelerRun m(paintedGrid(3, 2, [](int x, int z) { return (x + z) / 8.0; }));
    m.run(Json::array({generate(m.project, 5, {{kMapLabel, "vertex-color"}})}), {"--save-model", m.dir + "/model.lwo"});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    qh::ObjectData in, saved;
    std::string error;
    ASSERT_TRUE(qh::readObjectFile(m.templateFile, in, error)) << error;
    ASSERT_TRUE(qh::readObjectFile(m.dir + "/model.lwo", saved, error)) << error;
    const qh::ObjectLayer *templateLayer = nullptr;
    for (const qh::ObjectLayer &l : saved.layers)
        if (l.number == 1) templateLayer = &l;
    ASSERT_NE(templateLayer, nullptr);
    ASSERT_EQ(templateLayer->weightMaps.size(), 1u);
    EXPECT_EQ(templateLayer->weightMaps[0].name, "vertex-color");
    EXPECT_EQ(templateLayer->weightMaps[0].entries, in.layers[0].weightMaps[0].entries);
    EXPECT_EQ(templateLayer->weightMaps[0].entries.size(), 12u);
}

}  // namespace
