// quendal-layout: the headless Layout host.  Loads a "LayoutGeneric" plug-in (by default the
// qndlpro.so built beside it) and activates it once per scripted run, offering "Info Messages",
// "LWPanelServices" and a generic-layout record whose `loadScene` reads and checks the scene.
// With --preview FILE.png it draws a contact sheet of the last scene loaded at exit, with
// --gltf FILE.glb it writes that scene as binary glTF, with --html FILE.html a page that plays it
// in a browser, and --ground FILE adds a terrain to all three.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headless/common/host_core.h"
#include "headless/common/platform.h"
#include "headless/layout/failure_lines.h"
#include "headless/layout/panels.h"
#include "headless/layout/scene_gltf.h"
#include "headless/layout/scene_html.h"
#include "headless/layout/scene_reader.h"
#include "headless/layout/scene_preview.h"
#include "headless/objects/object_io.h"
#include "host/layout_services.h"

namespace {

const char *const kProgram = "quendal-layout";

// Parses "WxH" with two positive sizes.
bool parseDisplaySize(const char *text, int32_t &width, int32_t &height) {
    char *end = nullptr;
    long long w = std::strtoll(text, &end, 10);
    if (end == text || *end != 'x') return false;
    const char *rest = end + 1;
    long long h = std::strtoll(rest, &end, 10);
    if (end == rest || *end != '\0') return false;
    if (w < 1 || h < 1 || w > 1000000 || h > 1000000) return false;
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

qp::ScenePreview gPreview;     // also keeps the last scene for the glTF
std::string gGltfFile;         // --gltf FILE.glb
std::string gHtmlFile;         // --html FILE.html
std::string gGroundFile;       // --ground FILE
qh::ObjectData gGround;
bool gRequireScene = false;  // --require-scene: a run that loads no scene is a failure
bool gSceneLoaded = false;   // a scene loaded in the current run

// `loadScene`, keeping the scene for the picture.  A scene the plug-in asked for that does not
// load is a failure of the run (the plug-in ignores the result; the exit status does not).
int loadSceneKept(void *, const char *file, const char *name) {
    // The glTF and the page need every key: the scene is then read once with its keys and kept,
    // and the picture's poses are worked out from them.  The picture alone keeps the scene
    // without its keys and takes the poses as the reader passes each block.
    bool picture = gPreview.options.requested(), gltf = !gGltfFile.empty() || !gHtmlFile.empty();
    int loaded = qh::guarded(0, [&] {
        ql::SceneInfo scene;
        if (gltf || !picture) {
            int read = ql::loadScene(file, name, gltf ? &scene : nullptr);
            if (read == 1 && gltf) gPreview.keep(std::move(scene));
            return read;
        }
        qp::ScenePoses poses(gPreview.frames);
        int read = ql::loadScene(file, name, &scene, &poses, false);
        if (read == 1) gPreview.keep(std::move(scene), std::move(poses));
        return read;
    });
    if (loaded == 1) gSceneLoaded = true;
    else qh::noteRunFailure();
    return loaded;
}

void afterRun() {
    if (gRequireScene && !gSceneLoaded) {
        qh::noteRunFailure();
        qh::hostLine(true, std::string(kProgram) + ": run " + std::to_string(qh::core().runIndex + 1) +
                               " loaded no scene (--require-scene)");
    }
    gSceneLoaded = false;
}

// --display WxH: what displayMetrics answers; --require-scene; and the picture's options.
int parseOption(int argc, char **argv, int at) {
    if (int used = qp::parsePreviewOption(kProgram, argc, argv, at, gPreview.options)) return used;
    if (std::strcmp(argv[at], "--preview-frames") == 0) {
        if (at + 1 >= argc || !qp::parseFrameList(argv[at + 1], gPreview.frames)) {
            std::fprintf(stderr,
                         "%s: --preview-frames takes 1 to %zu whole frames separated by commas, such as "
                         "0,40,80,120%s%s%s\n",
                         kProgram, qp::kMostSheetFrames, at + 1 < argc ? ", not \"" : "",
                         at + 1 < argc ? argv[at + 1] : "", at + 1 < argc ? "\"" : "");
            return -1;
        }
        return 2;
    }
    if (std::strcmp(argv[at], "--require-scene") == 0) {
        gRequireScene = true;
        return 1;
    }
    bool gltf = std::strcmp(argv[at], "--gltf") == 0, ground = std::strcmp(argv[at], "--ground") == 0;
    bool html = std::strcmp(argv[at], "--html") == 0;
    if (gltf || ground || html) {
        if (at + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value (see --help)\n", kProgram, argv[at]);
            return -1;
        }
        std::string why;
        if (html && !ql::pageAvailable(why)) {
            std::fprintf(stderr, "%s: --html: %s\n", kProgram, why.c_str());
            return -1;
        }
        (gltf ? gGltfFile : html ? gHtmlFile : gGroundFile) = argv[at + 1];
        return 2;
    }
    if (std::strcmp(argv[at], "--display") != 0) return 0;
    int32_t w = 0, h = 0;
    if (at + 1 >= argc || !parseDisplaySize(argv[at + 1], w, h)) {
        std::fprintf(stderr, "%s: --display needs a size WxH of two positive integers, e.g. 1600x1200\n",
                     kProgram);
        return -1;
    }
    ql::setDisplaySize(w, h);
    return 2;
}

// The files written at exit, checked at start-up (before the plug-in replaces a project or a
// scene).  Every output option of this host has its line here.
std::vector<qh::OutputFile> outputs() {
    const std::string &picture = gPreview.options.file;
    return {
        {"--preview", picture, ".png",
         [picture](const std::string &why) { return "preview: cannot write " + picture + ": " + why; }},
        {"--gltf", gGltfFile, "",
         [](const std::string &why) { return "gltf: cannot write " + gGltfFile + ": " + why; }},
        {"--html", gHtmlFile, "",
         [](const std::string &why) { return "html: cannot write " + gHtmlFile + ": " + why; }},
    };
}

GenericLayout gLayout = {nullptr, loadSceneKept};

}  // namespace

int main(int argc, char **argv) {
    qh::HostHooks hooks;
    hooks.program = kProgram;
    hooks.serverClass = QDL_CLASS_LAYOUT_GENERIC;
    hooks.defaultPlugin = std::string("qndlpro") + qh::kPluginSuffix;
    hooks.usage = "  --display WxH        display size that displayMetrics reports (default 1600x1200)\n"
                  "  --require-scene      a run in which no scene was loaded is a failure (exit 5)\n" +
                  qp::previewUsage("draw frames of the last scene loaded into a PNG (six by default)") +
                  "  --preview-frames LIST  the frames the picture shows, such as 0,40,80,120 (at most\n"
                  "                       24); one frame gives one large picture\n" +
                  "  --gltf FILE.glb      write the last scene loaded, animated, as binary glTF 2.0\n"
                  "                       at exit (z negated for glTF's right-handed axes)\n"
                  "  --html FILE.html     write the last scene loaded as one page that plays it in a\n"
                  "                       browser, offline (the glTF and the viewer inside)\n"
                  "  --ground FILE        a terrain (LWO2, LWOB or OBJ) under the scene, in the\n"
                  "                       picture, the glTF and the page\n";
    hooks.exitStatuses =
        "  5    the plug-in failed: a scene it asked for did not load, it showed a failure line\n"
        "       or an error, or (with --require-scene) a run loaded no scene; or a service of\n"
        "       the host ran out of memory\n";
    hooks.isFailureLine = ql::isFailureLine;
    hooks.afterRun = afterRun;
    hooks.parseOption = parseOption;
    hooks.outputs = outputs;
    hooks.prepare = [] {
        if (!gGroundFile.empty()) {
            std::string error;
            if (!qh::readObjectFile(gGroundFile, gGround, error)) {
                std::fprintf(stderr, "%s: cannot read the ground: %s\n", kProgram, error.c_str());
                return false;
            }
            gPreview.ground = &gGround;
        }
        qh::core().offer(QDL_SERVICE_MESSAGES, qh::messageService());
        qh::core().offer(QDL_SERVICE_PANELS, ql::panelService());
        return true;
    };
    hooks.localRecord = [] { return static_cast<void *>(&gLayout); };
    hooks.finish = [] {
        ql::destroyAllPanels();
        bool written = true;
        // The glTF and the page share one plan of the scene's file, worked out once.
        ql::ScenePlan planned;
        std::string planError;
        bool havePlan = (!gGltfFile.empty() || !gHtmlFile.empty()) && gPreview.loaded &&
                        ql::planSceneGltf(gPreview.last, gGroundFile.empty() ? nullptr : &gGround, gGroundFile,
                                          planned, planError);
        auto output = [&](const std::string &path, const char *what, auto write) {
            std::string error;
            if (havePlan && write(path, error)) return;
            if (!gPreview.loaded) error = "no scene was loaded";
            else if (!havePlan) error = "cannot write " + path + ": " + planError;
            std::fprintf(stderr, "%s: %s: %s\n", kProgram, what, error.c_str());
            written = false;
        };
        if (!gGltfFile.empty())
            output(gGltfFile, "gltf",
                   [&](const std::string &p, std::string &e) { return qg::writeGlb(p, planned.plan, e); });
        if (!gHtmlFile.empty())
            output(gHtmlFile, "html",
                   [&](const std::string &p, std::string &e) { return ql::writeScenePage(p, planned.plan, e); });
        if (!gPreview.finish(kProgram)) written = false;
        return written ? int(qh::kExitFinished) : 1;
    };
    return qh::runHost(argc, argv, hooks);
}
