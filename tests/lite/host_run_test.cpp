// The real plug-in inside the real Modeler host, driven by scripts: the command stream, the
// messages, the monitors, the result codes and the written project and object files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>

#include "headless/objects/object_io.h"
#include "host/module.h"

#include "tests/support/test_support.h"

namespace {

using qt::Json;
using Strings = std::vector<std::string>;

// A unit ground square of two triangles, and a one-triangle clipboard object.
const char kTemplateObj[] =
    "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\n"
    "f 1 3 2\nf 1 4 3\n";
const char kClipboardObj[] = "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nf 1 2 3\n";

Json dialog(const std::string &title, Json set = Json::object()) {
    return {{"title", title}, {"set", std::move(set)}};
}

const char kMain[] = "QuendalLite/Pro";
const char kGlobal[] = "QuendalLite/Pro Global Settings";

// One host process over a scratch folder.
struct ModelerRun {
    std::string dir = qt::scratchDir();
    qt::RunResult result;
    std::vector<Json> log;

    std::string templateFile = dir + "/template.obj", clipboardFile = dir + "/clip.obj";

    ModelerRun() {
        qt::writeFile(templateFile, kTemplateObj);
        qt::writeFile(clipboardFile, kClipboardObj);
    }
    void run(const Json &script, std::vector<std::string> extra = {}) {
        qt::writeJson(dir + "/script.json", script);
        // An empty clipboard file name runs the host with nothing on the clipboard.
        std::vector<std::string> args = {"--template", templateFile, "--script",
                                         dir + "/script.json", "--log", dir + "/log.jsonl"};
        if (!clipboardFile.empty()) {
            args.push_back("--clipboard");
            args.push_back(clipboardFile);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        result = qt::run("quendal-modeler", args);
        log = qt::readLog(dir + "/log.jsonl");
    }
    std::vector<Json> events(const std::string &ev) const { return qt::eventsOf(log, ev); }
    Strings commandNames() const {
        Strings out;
        for (const Json &c : events("command")) out.push_back(c["name"]);
        return out;
    }
    std::vector<int> results() const {
        std::vector<int> out;
        for (const Json &r : events("result")) out.push_back(r["code"]);
        return out;
    }
    Strings messages() const {
        Strings out;
        for (const Json &m : events("message")) {
            std::string line = m["kind"].get<std::string>() + ": " + m["text"].get<std::string>();
            if (!m["second"].is_null()) line += " / " + m["second"].get<std::string>();
            out.push_back(line);
        }
        return out;
    }
    Strings monitorOps() const {
        Strings out;
        for (const Json &m : events("monitor")) {
            std::string op = m["op"];
            if (op == "create") op += " " + m["title"].get<std::string>();
            if (op == "init") op += " " + std::to_string(m["total"].get<int>());
            out.push_back(op);
        }
        return out;
    }
};

// A run that makes `copies` copies on the ground square and saves the project as `name`.
Json generateRun(int copies, const std::string &name, Json global = Json::object()) {
    global["Number Of Copies:"] = copies;
    return {{"dialogs", Json::array({dialog(kMain, {{"Settings:", "Global"}, {" ", "Continue"}}),
                                     dialog(kGlobal, global),
                                     dialog(kMain, {{"Project filename:", name},
                                                    {"", "Save"},
                                                    {" ", "Completed"}})})}};
}

int32_t le32(const std::string &b, size_t at) {
    int32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
double le64(const std::string &b, size_t at) {
    double v;
    memcpy(&v, b.data() + at, 8);
    return v;
}

// The point count of an LWO2 file's first PNTS chunk.
int pointsOfObject(const std::string &lwo) {
    size_t at = lwo.find("PNTS");
    if (at == std::string::npos) return -1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(lwo.data() + at + 4);
    uint32_t size = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    return (int)(size / 12);
}

TEST(ModelerPlugin, ExportsOnlyItsDescriptorWithOneCommandSequenceServer) {
    void *lib = dlopen(qt::bin("quendal.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto *d = static_cast<const ModuleDescriptor *>(dlsym(lib, "_mod_descrip"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sync, 0x04121994u);
    EXPECT_EQ(d->moduleFormat, 2u);
    EXPECT_EQ(d->machine, 0x300u);
    EXPECT_EQ(d->startup(), 4);
    d->shutdown();
    EXPECT_STREQ(d->servers[0].className, "CommandSequence");
    EXPECT_STREQ(d->servers[0].serverName, "QuendalLite/Pro");
    EXPECT_NE(d->servers[0].activate, nullptr);
    EXPECT_EQ(d->servers[1].className, nullptr);
    EXPECT_EQ(d->servers[1].activate, nullptr);
    dlclose(lib);
}

TEST(ModelerHostRun, ThreeCopiesWithProjectFileAndObjectFile) {
    ModelerRun m;
    std::string name = m.dir + "/rocks";
    m.run({{"runs", Json::array({generateRun(3, name)})}});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{0}));
    EXPECT_EQ(m.commandNames(),
              (Strings{"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE", "PASTE", "MOVE",
                       "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE", "SEL_UNHIDE", "setlayer", "PASTE",
                       "SAVE"}));
    EXPECT_EQ(m.messages(), (Strings{"info: Project has been saved!"}));
    EXPECT_EQ(m.monitorOps(),
              (Strings{"create Creating 3 copies...", "init 3", "step", "step", "step", "done",
                       "destroy", "create Creating 3 surfacing copies...", "init 3", "step", "done",
                       "destroy"}));

    auto commands = m.events("command");
    EXPECT_EQ(commands[0]["args"], Json::parse(R"([["string","UNSELECTED"]])"));
    EXPECT_EQ(commands[1]["args"], Json::parse(R"([["string","SELECTED"]])"));
    EXPECT_EQ(commands[12]["args"], Json::parse(R"([["layers",4]])")) << "layer 3, above layer 1";
    EXPECT_EQ(commands[12]["mode"], 0);
    EXPECT_EQ(commands[14]["args"][0][1], name + ".lwo");

    // The project file holds the three locations the copies were moved to.
    std::string qdl = qt::readFile(name + ".qdl");
    ASSERT_EQ(qdl.size(), 4 + 72 + 4 + name.size() + 1);
    EXPECT_EQ(le32(qdl, 0), 3);
    EXPECT_EQ(le32(qdl, 76), (int32_t)name.size());
    EXPECT_EQ(qdl.substr(80), name + std::string(1, '\0'));
    for (int i = 0; i < 3; ++i) {
        const Json &move = commands[3 + 3 * i];
        ASSERT_EQ(move["name"], "MOVE");
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(move["args"][0][1][k].get<double>(), le64(qdl, 4 + 24 * i + 8 * k)) << i;
        EXPECT_EQ(le64(qdl, 4 + 24 * i + 8), 0.0) << "on the ground";
    }

    // The object file is the clipboard, once.
    std::string lwo = qt::readFile(name + ".lwo");
    ASSERT_GE(lwo.size(), 12u);
    EXPECT_EQ(lwo.substr(0, 4), "FORM");
    EXPECT_EQ(lwo.substr(8, 4), "LWO2");
    EXPECT_EQ(pointsOfObject(lwo), 3);
}

TEST(ModelerHostRun, SurfacingTemplateYesPastesEveryCopyIntoTheObjectLayer) {
    ModelerRun m;
    std::string name = m.dir + "/surf";
    m.run({{"runs", Json::array({generateRun(4, name, {{"Create Surfacing Template:", "Yes"}})})}});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{0}));
    Strings names = m.commandNames();
    Strings tail(names.end() - 6, names.end());
    EXPECT_EQ(tail, (Strings{"setlayer", "PASTE", "SAVE", "PASTE", "PASTE", "PASTE"}));
    // Saved after the first paste: one copy's points.
    EXPECT_EQ(pointsOfObject(qt::readFile(name + ".lwo")), 3);
}

TEST(ModelerHostRun, StopInTheCopyStageEndsWith4AndNoSurfacingStage) {
    ModelerRun m;
    Json run = generateRun(5, m.dir + "/stop");
    run["monitor"] = {{"stop_at_step", 2}};
    m.run({{"runs", Json::array({run})}});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{4}));
    EXPECT_EQ(m.commandNames(), (Strings{"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE",
                                         "PASTE", "MOVE", "SEL_HIDE", "SEL_UNHIDE"}));
    EXPECT_EQ(m.messages(), (Strings{"info: Project has been saved!"}));
    EXPECT_EQ(m.monitorOps().back(), "destroy") << "the monitor is finished before the stop";
    EXPECT_FALSE(qt::fileExists(m.dir + "/stop.lwo"));
    EXPECT_EQ(le32(qt::readFile(m.dir + "/stop.qdl"), 0), 5) << "written before the first copy";
}

TEST(ModelerHostRun, FailingPasteGivesTheInternalErrorAndItsCode) {
    ModelerRun m;
    Json run = generateRun(2, m.dir + "/fail");
    run["fail_command"] = {{"call", 2}, {"code", 7}};
    m.run({{"runs", Json::array({run})}});
    ASSERT_EQ(m.result.exitCode, 5) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{7}));
    EXPECT_EQ(m.messages(), (Strings{"info: Project has been saved!",
                                     "error: QuendalLite/Pro Plug-in Error: PASTE",
                                     "error: QuendalLite Plug-in Internal Error / Error Code: 7"}));
    EXPECT_EQ(m.commandNames(), (Strings{"SEL_HIDE", "SEL_HIDE", "PASTE", "SEL_UNHIDE"}));
}

TEST(ModelerHostRun, MissingStateQueryFailsTheSurfacingStageBeforeAnyPaste) {
    ModelerRun m;
    m.run({{"runs", Json::array({generateRun(1, m.dir + "/nolayer")})}},
          {"--without", "LWM: State Query"});
    ASSERT_EQ(m.result.exitCode, 5) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{5}));
    EXPECT_EQ(m.messages().back(),
              "error: Unable to find an empty layer for the surfacing template. / Aborting Quendal "
              "operation.");
    EXPECT_EQ(m.commandNames().back(), "SEL_UNHIDE");
    EXPECT_FALSE(qt::fileExists(m.dir + "/nolayer.lwo"));
}

TEST(ModelerHostRun, UnwritableProjectFileMakesNoCopy) {
    ModelerRun m;
    m.run({{"runs", Json::array({generateRun(2, "/nonexistent-folder/p")})}});
    ASSERT_EQ(m.result.exitCode, 5) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{4}));
    EXPECT_EQ(m.messages(),
              (Strings{"error: Could not write project file /nonexistent-folder/p.qdl."}));
    EXPECT_EQ(m.commandNames(), (Strings{"SEL_HIDE", "SEL_HIDE", "SEL_UNHIDE"}));
}

TEST(ModelerHostRun, AlongEdgesWithTheSeedKeptRepeatsAcrossRuns) {
    ModelerRun m;
    Json global = {{"Locations:", "Along Edges"},
                   {"Random Seed:", 5},
                   {"Avoid random seed regeneration:", "Yes"}};
    Json first = generateRun(3, m.dir + "/a", global);
    Json second = {{"dialogs", Json::array({dialog(kMain, {{"Project filename:", m.dir + "/b"}})})}};
    m.run({{"runs", Json::array({first, second})}});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{0, 0}));
    std::string a = qt::readFile(m.dir + "/a.qdl"), b = qt::readFile(m.dir + "/b.qdl");
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.substr(0, 76), b.substr(0, 76)) << "same seed, same locations";
    // Along the edges of the square every location lies on its border or its diagonal.
    for (int i = 0; i < 3; ++i) {
        double x = le64(a, 4 + 24 * i), z = le64(a, 4 + 24 * i + 16);
        bool border = x == 0 || x == 1 || z == 0 || z == -1;
        bool diagonal = std::abs(x + z) < 1e-12 || std::abs(x - z) < 1e-12;
        EXPECT_TRUE(border || diagonal) << x << " " << z;
    }
}

TEST(ModelerHostRun, BrowseLoadsTheChosenProjectAndCancelKeepsTheName) {
    ModelerRun m;
    std::string stored = m.dir + "/stored";
    Json make = generateRun(1, stored);
    Json browse = {
        {"dialogs", Json::array({dialog(kMain, {{"Project filename:", m.dir + "/typed"},
                                                {"", "Browse"}}),
                                 dialog(kMain, {{"", "Browse"}}),
                                 Json{{"title", kMain}, {"press", "cancel"}}})},
        {"files", Json::array({stored, nullptr})}};
    m.run({{"runs", Json::array({make, browse})}});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    auto files = m.events("file_request");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["title"], "QuendalLite Project Browser");
    EXPECT_EQ(files[0]["name"], "c:\\default");
    EXPECT_EQ(files[0]["folder"], "c:\\");
    Strings messages = m.messages();
    EXPECT_EQ(messages.back(), "info: Project has been loaded!");
    auto dialogs = m.events("dialog");
    // Run 2: the typed name, then the loaded project's stored name (action Load), then after
    // the cancelled browse the same name and the action still Browse.
    const Json &afterLoad = dialogs[dialogs.size() - 2];
    EXPECT_EQ(afterLoad["controls"][2]["value"], stored);
    EXPECT_EQ(afterLoad["controls"][3]["value"], 1);
    const Json &afterCancel = dialogs.back();
    EXPECT_EQ(afterCancel["controls"][2]["value"], stored);
    EXPECT_EQ(afterCancel["controls"][3]["value"], 3);
    EXPECT_EQ(m.results().back(), 0);
}

TEST(ModelerHostRun, OverlongProjectNameIsRefused) {
    ModelerRun m;
    std::string longName(300, 'q');
    Json run = {{"dialogs", Json::array({dialog(kMain, {{"Project filename:", m.dir + "/short"},
                                                         {"Settings:", "Jitter"}}),
                                         dialog(kMain, {{"Project filename:", longName},
                                                        {" ", "Completed"}}),
                                         dialog(kMain, Json::object())})}};
    // The first showing opens the Jitter requester, which the script leaves to a cancel.
    run["dialogs"].insert(run["dialogs"].begin() + 1,
                          Json{{"title", "QuendalLite/Pro Jitter Settings"}, {"press", "cancel"}});
    m.run({{"runs", Json::array({run})}});
    ASSERT_EQ(m.result.exitCode, 5) << m.result.err;  // the error shown is a failure
    EXPECT_EQ(m.messages(), (Strings{"error: Project filename is longer than 287 characters; the "
                                     "previous name is kept."}));
    auto dialogs = m.events("dialog");
    EXPECT_EQ(dialogs.back()["controls"][2]["value"], m.dir + "/short");
    EXPECT_TRUE(m.events("command").empty());
}


// ---- alignment to templates facing every way, read back from the saved model -------------------------

using Vec = std::array<double, 3>;

Vec sub(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec unit(const Vec &v) {
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
Vec cross(const Vec &a, const Vec &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Writes a one-polygon LWO2 object in the host's own space (no handedness conversion).
void writePolygonObject(const std::string &path, const std::vector<Vec> &points) {
    qh::ObjectLayer layer;
    layer.points = points;
    qh::ObjectPolygon polygon;
    for (uint32_t i = 0; i < points.size(); ++i) polygon.points.push_back(i);
    layer.polygons.push_back(polygon);
    std::string error;
    ASSERT_TRUE(qh::writeLwo2File(path, layer, error)) << error;
}

double dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A point turned about axis 0 (X), 1 (Y) or 2 (Z) through the origin by the host's left-handed
// matrices: about X y' = y cos + z sin, z' = -y sin + z cos; about Y z' = z cos + x sin,
// x' = -z sin + x cos; about Z x' = x cos + y sin, y' = -x sin + y cos.
Vec hostRotate(const Vec &q, int axis, double degrees) {
    double t = degrees * 3.14159265358979323846 / 180.0, c = std::cos(t), s = std::sin(t);
    if (axis == 0) return {q[0], q[1] * c + q[2] * s, -q[1] * s + q[2] * c};
    if (axis == 1) return {-q[2] * s + q[0] * c, q[1], q[2] * c + q[0] * s};
    return {q[0] * c + q[1] * s, -q[0] * s + q[1] * c, q[2]};
}

// A triangle P0 = 0, P1 = u, P2 = v whose normal normalize(u x v) is the unit vector `n`:
// u is perpendicular to n and v = n x u.
std::vector<Vec> triangleFacing(const Vec &n) {
    Vec helper = std::abs(n[1]) < 0.9 ? Vec{0, 1, 0} : Vec{1, 0, 0};
    Vec u = unit(cross(helper, n));
    return {{0, 0, 0}, u, cross(n, u)};
}

// The unit normal of a triangle as the host sees it: from its points as the object file keeps
// them, in 32-bit floats.
Vec savedNormal(const std::vector<Vec> &t) {
    std::vector<Vec> f;
    for (const Vec &p : t) f.push_back({(float)p[0], (float)p[1], (float)p[2]});
    return unit(cross(sub(f[1], f[0]), sub(f[2], f[0])));
}

// One copy of a thin post (base at the origin, top at +Y) on a single template triangle.
// Gives the two logged ROTATEs and the post's direction in the saved model.
struct AlignedPost {
    ModelerRun m;
    Vec direction{};
    std::vector<Json> rotates;

    AlignedPost(const std::vector<Vec> &triangle, Json global) {
        m.templateFile = m.dir + "/slope.lwo";
        m.clipboardFile = m.dir + "/post.lwo";
        writePolygonObject(m.templateFile, triangle);
        writePolygonObject(m.clipboardFile, {{0, 0, 0}, {0, 1, 0}, {0.01, 0, 0}});
        global["Align To Surface (Polygons only):"] = "Yes";
        Json script = {{"runs", Json::array({generateRun(1, m.dir + "/aligned", global)})}};
        m.run(script, {"--save-model", m.dir + "/model.lwo"});
        for (const Json &c : m.events("command"))
            if (c["name"] == "ROTATE") rotates.push_back(c);
        qh::ObjectData model;
        std::string error;
        if (!qh::readObjectFile(m.dir + "/model.lwo", model, error)) {
            ADD_FAILURE() << error;
            return;
        }
        // Layer 1, the edited layer, holds the copies: the first post's base and top come first.
        for (const qh::ObjectLayer &layer : model.layers)
            if (layer.number == 0 && layer.points.size() >= 3)
                direction = unit(sub(layer.points[1], layer.points[0]));
    }
};

struct FacingCase {
    const char *name;
    Vec normal;  // need not be of unit length
};

class AlignedCopies : public ::testing::TestWithParam<FacingCase> {};

// The two turns the plug-in logs, applied to the copy's +Y axis with the host's matrices, give
// the triangle's unit normal; the saved copy stands along it.
TEST_P(AlignedCopies, StandAlongTheNormalOfTheirTriangle) {
    Vec n = unit(GetParam().normal);
    std::vector<Vec> triangle = triangleFacing(n);
    Vec expected = savedNormal(triangle);
    ASSERT_GT(dot(expected, n), 0.999999);
    AlignedPost p(triangle, Json::object());
    ASSERT_EQ(p.m.result.exitCode, 0) << p.m.result.err;
    ASSERT_EQ(p.m.results(), (std::vector<int>{0}));
    ASSERT_EQ(p.rotates.size(), 2u);
    const Json &z = p.rotates[0]["args"], &x = p.rotates[1]["args"];
    EXPECT_EQ(z[1][1], "Z");
    EXPECT_EQ(x[1][1], "X");
    EXPECT_EQ(z[2], Json::parse(R"(["vector",[0,0,0]])"));
    EXPECT_EQ(x[2], Json::parse(R"(["vector",[0,0,0]])"));
    Vec up = hostRotate(hostRotate({0, 1, 0}, 2, z[0][1].get<double>()), 0, x[0][1].get<double>());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(up[k], expected[k], 1e-9) << "component " << k;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p.direction[k], expected[k], 1e-5) << "saved copy, component " << k;
}

const double kCos30 = 0.8660254037844386;

INSTANTIATE_TEST_SUITE_P(
    ManyDirections, AlignedCopies,
    ::testing::Values(FacingCase{"up", {0, 1, 0}}, FacingCase{"down", {0, -1, 0}},
                      FacingCase{"plusX", {1, 0, 0}}, FacingCase{"minusX", {-1, 0, 0}},
                      FacingCase{"plusZ", {0, 0, 1}}, FacingCase{"minusZ", {0, 0, -1}},
                      FacingCase{"slopeFacingPlusX", {0.5, kCos30, 0}},
                      FacingCase{"slopeFacingMinusX", {-0.5, kCos30, 0}},
                      FacingCase{"slopeFacingPlusZ", {0, kCos30, 0.5}},
                      FacingCase{"overhangFacingMinusX", {-0.5, -kCos30, 0}},
                      FacingCase{"diagonalUp", {1, 1, 1}}, FacingCase{"diagonalUpBack", {-1, 1, -1}},
                      FacingCase{"diagonalDown", {1, -1, 1}},
                      FacingCase{"diagonalDownBack", {-1, -1, -1}},
                      FacingCase{"steepTerrain", {0.48, 0.6, -0.64}},
                      FacingCase{"wallPlusXPlusZ", {1, 0, 1}}, FacingCase{"wallMinusXPlusZ", {-0.6, 0, 0.8}},
                      FacingCase{"wallPlusXMinusZ", {0.8, 0, -0.6}},
                      FacingCase{"almostFlat", {1e-6, 1, 0}}),
    [](const ::testing::TestParamInfo<FacingCase> &info) { return info.param.name; });

// The alignment belongs to "On Polygons": along edges and at the points the copies keep their
// orientation, and the command stream is PASTE, MOVE, SEL_HIDE as without alignment.
TEST(ModelerHostRun, AlignmentIsLeftOutAlongEdgesAndAtEveryPoint) {
    for (const char *mode : {"Along Edges", "At Every Point"}) {
        AlignedPost p(triangleFacing(unit({0.5, kCos30, 0})), {{"Locations:", mode}});
        ASSERT_EQ(p.m.result.exitCode, 0) << p.m.result.err;
        EXPECT_EQ(p.m.results(), (std::vector<int>{0}));
        EXPECT_TRUE(p.rotates.empty()) << mode;
        Strings names = p.m.commandNames();
        EXPECT_EQ(Strings(names.begin() + 2, names.begin() + 5),
                  (Strings{"PASTE", "MOVE", "SEL_HIDE"}))
            << mode;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.direction[k], k == 1 ? 1.0 : 0.0, 1e-6) << mode;
    }
}


// ---- repairs: Load, TWIST, the clipboard, the surfacing stage, the jitter centre, SEL_UNHIDE --

// The copies and the surfacing template of one layer file: the points of the layer that the
// saved model numbers `layer` (0 for layer 1).
std::vector<Vec> layerPoints(const std::string &modelFile, int layer) {
    qh::ObjectData model;
    std::string error;
    if (!qh::readObjectFile(modelFile, model, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    for (const qh::ObjectLayer &l : model.layers)
        if (l.number == layer) return l.points;
    return {};
}

// The location the copy was moved to: the argument of the last MOVE.
Vec lastMove(const ModelerRun &m) {
    Vec at{};
    for (const Json &c : m.events("command"))
        if (c["name"] == "MOVE")
            for (int k = 0; k < 3; ++k) at[k] = c["args"][0][1][k].get<double>();
    return at;
}

// A project saved as old/rocks, copied to new/rocks.qdl, loaded from there and saved with two
// copies: new/rocks.qdl and new/rocks.lwo are written, old/rocks is left alone.
TEST(ModelerRepairs, LoadKeepsTheNameItLoadedFromAndSavesBesideIt) {
    ModelerRun m;
    ASSERT_EQ(mkdir((m.dir + "/old").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m.dir + "/new").c_str(), 0755), 0);
    std::string oldName = m.dir + "/old/rocks", newName = m.dir + "/new/rocks";
    m.run({{"runs", Json::array({generateRun(5, oldName)})}});
    ASSERT_EQ(m.results(), (std::vector<int>{0}));
    std::string oldProject = qt::readFile(oldName + ".qdl");
    qt::writeFile(newName + ".qdl", oldProject);
    ASSERT_EQ(std::remove((oldName + ".lwo").c_str()), 0);

    Json load = {{"dialogs",
                  Json::array({dialog(kMain, {{"Project filename:", newName}, {"", "Load"}}),
                               dialog(kMain, {{"", "Save"}, {" ", "Continue"},
                                              {"Settings:", "Global"}}),
                               dialog(kGlobal, {{"Number Of Copies:", 2}}),
                               dialog(kMain, {{" ", "Completed"}})})}};
    m.run({{"runs", Json::array({load})}});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{0}));
    auto dialogs = m.events("dialog");
    ASSERT_GE(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1]["controls"][2]["value"], newName) << "shown after the Load";
    EXPECT_EQ(qt::readFile(oldName + ".qdl"), oldProject) << "the old project is untouched";
    EXPECT_FALSE(qt::fileExists(oldName + ".lwo"));
    std::string saved = qt::readFile(newName + ".qdl");
    EXPECT_EQ(le32(saved, 0), 2);
    EXPECT_EQ(saved.substr(4 + 48 + 4), newName + std::string(1, '\0'));
    EXPECT_EQ(pointsOfObject(qt::readFile(newName + ".lwo")), 3);
}

struct TwistCase {
    const char *axis;
    int index;
};

class TwistAxis : public ::testing::TestWithParam<TwistCase> {};

// A 10-unit rod along the twist axis, with a point one unit off its end: a quarter twist from 0
// (no turn) to 10 (the whole turn) leaves the rod where it is and turns that point about it.
TEST_P(TwistAxis, TwistTurnsAboutTheTwistAxis) {
    const TwistCase &c = GetParam();
    int a = c.index, next = (a + 1) % 3;
    Vec end{}, off{};
    end[a] = 10;
    off = end;
    off[next] = 1;
    ModelerRun m;
    m.clipboardFile = m.dir + "/rod.lwo";
    writePolygonObject(m.clipboardFile, {{0, 0, 0}, end, off});
    Json run = generateRun(1, m.dir + "/twist");
    Json twist = {{"Twist:", "Yes"},           {"Twist Axis:", c.axis},
                  {"Twist Start Dist.:", 0},   {"Twist End Dist.:", 10},
                  {"Twist Min. Angle:", 90},   {"Twist Max. Angle:", 90}};
    run["dialogs"].insert(run["dialogs"].begin(),
                          {dialog(kMain, {{"Settings:", "Twisting"}, {" ", "Continue"}}),
                           dialog("QuendalLite/Pro Offset Settings", twist)});
    m.run({{"runs", Json::array({run})}}, {"--save-model", m.dir + "/model.lwo"});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    ASSERT_EQ(m.results(), (std::vector<int>{0}));
    Json flex, turn;
    for (const Json &e : m.events("command")) {
        if (e["name"] == "FIXEDFLEX") flex = e;
        if (e["name"] == "TWIST") turn = e;
    }
    EXPECT_EQ(flex["args"][0][1], c.axis);
    EXPECT_EQ(turn["args"][1][1], c.axis) << "the same letter as the falloff";
    std::vector<Vec> points = layerPoints(m.dir + "/model.lwo", 0);
    ASSERT_EQ(points.size(), 3u);
    Vec at = lastMove(m);
    Vec expectedOff = hostRotate(off, a, 90);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(points[1][k] - at[k], end[k], 1e-5) << "the rod stays along its axis, " << k;
        EXPECT_NEAR(points[2][k] - at[k], expectedOff[k], 1e-5) << "turned about the rod, " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, TwistAxis,
                         ::testing::Values(TwistCase{"X", 0}, TwistCase{"Y", 1}, TwistCase{"Z", 2}),
                         [](const auto &info) { return std::string(info.param.axis); });

const char kSaveFailed[] = "error: Could not save the object file ";

// Runs of one copy whose surfacing stage must not replace the object file of an earlier run.
struct SurfacingCase {
    const char *name;
    bool emptyClipboard;
    int failCall;  // -1 none; the commands are SEL_HIDE SEL_HIDE PASTE MOVE SEL_HIDE SEL_UNHIDE
                   // setlayer PASTE SAVE
    int code;      // the activation's result
    Strings messages;
    Strings tail;  // the run's last commands, from setlayer on
};

class SurfacingFailures : public ::testing::TestWithParam<SurfacingCase> {};

TEST_P(SurfacingFailures, LeaveTheObjectFileAsItWas) {
    const SurfacingCase &c = GetParam();
    ModelerRun m;
    if (c.emptyClipboard) m.clipboardFile.clear();
    std::string name = m.dir + "/keep";
    qt::writeFile(name + ".lwo", "a good object file");
    Json run = generateRun(1, name);
    if (c.failCall >= 0) run["fail_command"] = {{"call", c.failCall}, {"code", 9}};
    m.run({{"runs", Json::array({run})}});
    EXPECT_EQ(m.results(), (std::vector<int>{c.code}));
    Strings messages = m.messages(), expected = c.messages;
    for (std::string &line : expected)
        if (line == kSaveFailed) line += name + ".lwo.";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "info: Project has been saved!");
    EXPECT_EQ(Strings(messages.begin() + 1, messages.end()), expected);
    Strings names = m.commandNames();
    ASSERT_GE(names.size(), 6u + c.tail.size());
    EXPECT_EQ(Strings(names.begin() + 6, names.end()), c.tail);
    EXPECT_EQ(qt::readFile(name + ".lwo"), "a good object file");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfacingFailures,
    ::testing::Values(
        SurfacingCase{"EmptyClipboard", true, -1, 6, {"error: No clipboard object found."},
                      {"setlayer", "PASTE"}},
        SurfacingCase{"FailedPaste", false, 7, 9, {"info: QuendalLite/Pro Plug-in Error: PASTE"},
                      {"setlayer", "PASTE"}},
        SurfacingCase{"FailedSetlayer", false, 6, 5,
                      {"error: Unable to find an empty layer for the surfacing template. / "
                       "Aborting Quendal operation."},
                      {"setlayer"}},
        SurfacingCase{"FailedSave", false, 8, 9, {kSaveFailed}, {"setlayer", "PASTE", "SAVE"}}),
    [](const auto &info) { return std::string(info.param.name); });

struct JitterCase {
    const char *name;
    bool offset;
    const char *type;
    Vec centre;          // "Jitter Center:"
    Vec loggedCentre;    // JITTER's third argument
};

class JitterCentre : public ::testing::TestWithParam<JitterCase> {};

// With an offset of (0, 100, 0) the radial jitter pushes each point outwards from the copy's
// own centre, along the direction from the offset centre.
TEST_P(JitterCentre, FollowsTheOffset) {
    const JitterCase &c = GetParam();
    const std::vector<Vec> clip = {{10, 1, 0}, {0, 5, 0}, {3, 0, 4}};
    ModelerRun m;
    m.clipboardFile = m.dir + "/clip.lwo";
    writePolygonObject(m.clipboardFile, clip);
    Json run = generateRun(1, m.dir + "/jitter");
    Json groups = Json::array();
    if (c.offset) {
        groups.push_back(dialog(kMain, {{"Settings:", "Offset"}, {" ", "Continue"}}));
        groups.push_back(dialog("QuendalLite/Pro Offset Settings",
                                {{"Offset:", "Yes"},
                                 {"Offset Min. Factor:", {0, 100, 0}},
                                 {"Offset Max. Factor:", {0, 100, 0}}}));
    }
    groups.push_back(dialog(kMain, {{"Settings:", "Jitter"}, {" ", "Continue"}}));
    groups.push_back(dialog("QuendalLite/Pro Jitter Settings",
                            {{"Jitter Points:", "Yes"},
                             {"Jitter Min. Radius:", {0.5, 0.5, 0.5}},
                             {"Jitter Max. Radius:", {0.5, 0.5, 0.5}},
                             {"Jitter Type:", c.type},
                             {"Jitter Center:", {c.centre[0], c.centre[1], c.centre[2]}}}));
    run["dialogs"].insert(run["dialogs"].begin(), groups.begin(), groups.end());
    m.run({{"runs", Json::array({run})}}, {"--save-model", m.dir + "/model.lwo"});
    ASSERT_EQ(m.result.exitCode, 0) << m.result.err;
    ASSERT_EQ(m.results(), (std::vector<int>{0}));
    Json jitter;
    for (const Json &e : m.events("command"))
        if (e["name"] == "JITTER") jitter = e;
    ASSERT_FALSE(jitter.is_null());
    EXPECT_EQ(jitter["args"][1][1], c.type == std::string("Radial") ? "RADIAL" : "UNIFORM");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(jitter["args"][2][1][k].get<double>(), c.loggedCentre[k]) << k;
    if (std::string(c.type) != "Radial") return;
    std::vector<Vec> points = layerPoints(m.dir + "/model.lwo", 0);
    ASSERT_EQ(points.size(), 3u);
    Vec at = lastMove(m);
    for (int i = 0; i < 3; ++i) {
        Vec before = clip[i];
        if (c.offset) before[1] += 100;
        Vec moved = sub(sub(points[i], at), before);
        Vec outwards = unit(sub(clip[i], c.centre));  // from the centre in the copy's own frame
        Vec across = cross(moved, outwards);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(across[k], 0.0, 1e-4) << "point " << i;
        EXPECT_GT(std::sqrt(dot(moved, moved)), 1e-3) << "point " << i << " moved";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JitterCentre,
    ::testing::Values(JitterCase{"RadialWithOffset", true, "Radial", {0, 0, 0}, {0, 100, 0}},
                      JitterCase{"RadialWithoutOffset", false, "Radial", {0, 0, 0}, {0, 0, 0}},
                      JitterCase{"UniformWithOffset", true, "Uniform", {1, 2, 3}, {1, 102, 3}},
                      JitterCase{"UniformWithoutOffset", false, "Uniform", {1, 2, 3}, {1, 2, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

struct EarlyEndCase {
    const char *name;
    int failCall;      // -1 none
    int stopAtStep;    // 0 none
    const char *without;
    const char *project;  // the project name, "" for the scratch folder
    int code;
    Strings commands;
};

class EarlyEnds : public ::testing::TestWithParam<EarlyEndCase> {};

// Every early end of the copy stage after the model was hidden shows it again, once, as the
// last command; a first SEL_HIDE that failed hid nothing.
TEST_P(EarlyEnds, ShowTheModelAgain) {
    const EarlyEndCase &c = GetParam();
    ModelerRun m;
    Json run = generateRun(2, *c.project ? std::string(c.project) : m.dir + "/early");
    if (c.failCall >= 0) run["fail_command"] = {{"call", c.failCall}, {"code", 7}};
    if (c.stopAtStep) run["monitor"] = {{"stop_at_step", c.stopAtStep}};
    std::vector<std::string> extra;
    if (c.without) extra = {"--without", c.without};
    m.run({{"runs", Json::array({run})}}, extra);
    // A stop the script asked for is no failure, whatever the result; any other early end is.
    ASSERT_EQ(m.result.exitCode, c.stopAtStep ? 0 : c.code != 0 ? 5 : 0) << m.result.err;
    EXPECT_EQ(m.results(), (std::vector<int>{c.code}));
    EXPECT_EQ(m.commandNames(), c.commands);
    const Json last = m.events("command").back();
    if (last["name"] == "SEL_UNHIDE") {
        EXPECT_EQ(last["mode"], 0);
        EXPECT_TRUE(last["args"].empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyEnds,
    ::testing::Values(
        EarlyEndCase{"FirstHideFails", 0, 0, nullptr, "", 7, {"SEL_HIDE"}},
        EarlyEndCase{"SecondHideFails", 1, 0, nullptr, "", 7, {"SEL_HIDE", "SEL_HIDE", "SEL_UNHIDE"}},
        EarlyEndCase{"PasteFails", 2, 0, nullptr, "", 7, {"SEL_HIDE", "SEL_HIDE", "PASTE", "SEL_UNHIDE"}},
        EarlyEndCase{"MoveFails", 3, 0, nullptr, "", 7,
                     {"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_UNHIDE"}},
        EarlyEndCase{"CopyHideFails", 4, 0, nullptr, "", 7,
                     {"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE", "SEL_UNHIDE"}},
        EarlyEndCase{"Stopped", -1, 1, nullptr, "", 4,
                     {"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE", "SEL_UNHIDE"}},
        EarlyEndCase{"NoMonitorService", -1, 0, "LWM: Dynamic Monitor", "", 2,
                     {"SEL_HIDE", "SEL_HIDE", "SEL_UNHIDE"}},
        EarlyEndCase{"UnwritableProject", -1, 0, nullptr, "/nonexistent-folder/p", 4,
                     {"SEL_HIDE", "SEL_HIDE", "SEL_UNHIDE"}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
