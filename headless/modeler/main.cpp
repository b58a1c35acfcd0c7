// quendal-modeler: the headless Modeler host.  Loads a "CommandSequence" plug-in (by default
// quendal.so beside this program), builds the model from the options and activates the plug-in
// once per scripted run; at exit it can save the whole model.
//
// Model options:
//   --layers L               layers in the model (1 to 32, default 10)
//   --edit-layers LIST       the edited layers, counted from 1 (default 1)
//   --template-layers LIST   the template layers (default 2)
//   --template FILE          loaded into the template layers: the file's first layer into the
//                            first template layer, its second into the second, and so on; layers
//                            beyond the last template layer are added to the last one
//   --triple-template        splits the template's polygons into triangles as it loads, by the
//                            same ear clipping as TRIPLE ("On Polygons" needs triangles)
//   --clipboard FILE         the clipboard's contents (all layers of the file together)
//   --host-seed N            seeds the host's own random source (JITTER), default 0
//   --save-model FILE        at exit writes one LWO2 with a LAYR per non-empty layer, numbered
//                            from 0 for layer 1
//   --preview FILE.png       at exit draws the whole model into a PNG (--preview-size WxH)
//   --gltf FILE.glb          at exit writes the whole model as binary glTF 2.0, static
#include <cerrno>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "commands.h"
#include "headless/common/host_core.h"
#include "headless/common/platform.h"
#include "headless/objects/object_io.h"
#include "headless/modeler/model_gltf.h"
#include "headless/modeler/model_preview.h"
#include "headless/preview/preview_options.h"
#include "model.h"
#include "save_model.h"
#include "services.h"

namespace {

struct Options {
    int layers = qm::kDefaultLayers;
    std::string editLayers = "1";
    std::string templateLayers = "2";
    std::string templateFile;
    bool tripleTemplate = false;
    std::string clipboardFile;
    uint64_t hostSeed = 0;
    std::string saveModel;
    std::string gltf;
    qp::PreviewOptions preview;
};

Options gOptions;
std::unique_ptr<qm::Model> gModel;
// The surface colours of the files loaded (template, then clipboard), for the glTF's materials.
std::vector<qh::ObjectSurface> gSurfaces;

void keepSurfaces(const qh::ObjectData &object) {
    for (const qh::ObjectSurface &s : object.surfaces) {
        bool have = false;
        for (const qh::ObjectSurface &k : gSurfaces) have = have || k.name == s.name;
        if (!have) gSurfaces.push_back(s);
    }
}

const char *kProgram = "quendal-modeler";

const std::string kUsage =
    "  --layers L           layers in the model, 1 to 32 (default 10)\n"
    "  --edit-layers LIST   edited layers, comma-separated, counted from 1 (default 1)\n"
    "  --template-layers LIST  template layers (default 2)\n"
    "  --template FILE      object loaded into the template layers (LWO2, LWOB or OBJ);\n"
    "                       its layers fill successive template layers, extra ones the last\n"
    "  --triple-template    split the template's polygons into triangles as it loads (the\n"
    "                       same ear clipping as TRIPLE; \"On Polygons\" needs triangles)\n"
    "  --clipboard FILE     object that fills the clipboard\n"
    "  --host-seed N        seed of the host's own random source (default 0)\n"
    "  --save-model FILE    write the whole model as LWO2 at exit (a layer per non-empty layer)\n"
    "  --gltf FILE.glb      write the whole model as binary glTF 2.0 at exit, a node per\n"
    "                       non-empty layer (z negated for glTF's right-handed axes)\n" +
    qp::previewUsage("draw the whole model into a PNG at exit");

void complain(const std::string &text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

bool parseUnsigned(const char *text, uint64_t &out) {
    if (!text || *text < '0' || *text > '9') return false;
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno || *end) return false;
    out = v;
    return true;
}

// Consumes one model option and its value; 0 for an option this host does not know.
int parseOption(int argc, char **argv, int at) {
    if (int used = qp::parsePreviewOption(kProgram, argc, argv, at, gOptions.preview)) return used;
    std::string name = argv[at];
    auto takes = [&](std::string &into) {
        if (at + 1 >= argc) {
            complain(name + " needs a value (see --help)");
            return -1;
        }
        into = argv[at + 1];
        return 2;
    };
    if (name == "--layers") {
        std::string v;
        if (takes(v) < 0) return -1;
        uint64_t n = 0;
        if (!parseUnsigned(v.c_str(), n) || n < 1 || n > qm::kMaxLayers) {
            complain("--layers takes a number from 1 to 32, not \"" + v + "\"");
            return -1;
        }
        gOptions.layers = static_cast<int>(n);
        return 2;
    }
    if (name == "--edit-layers") return takes(gOptions.editLayers);
    if (name == "--template-layers") return takes(gOptions.templateLayers);
    if (name == "--template") return takes(gOptions.templateFile);
    if (name == "--triple-template") {
        gOptions.tripleTemplate = true;
        return 1;
    }
    if (name == "--clipboard") return takes(gOptions.clipboardFile);
    if (name == "--save-model") return takes(gOptions.saveModel);
    if (name == "--gltf") return takes(gOptions.gltf);
    if (name == "--host-seed") {
        std::string v;
        if (takes(v) < 0) return -1;
        if (!parseUnsigned(v.c_str(), gOptions.hostSeed)) {
            complain("--host-seed takes a whole number from 0, not \"" + v + "\"");
            return -1;
        }
        return 2;
    }
    return 0;
}

// Loads the template file: file layer i into the i-th template layer, the rest into the last.
bool loadTemplate(qm::Model &model, const std::string &path) {
    std::vector<int> targets;
    for (int i = 0; i < model.layerCount(); ++i)
        if (model.templateMask() & (1u << i)) targets.push_back(i);
    qh::ObjectData object;
    std::string error;
    if (!qh::readObjectFile(path, object, error)) {
        complain("cannot read the template: " + error);
        return false;
    }
    keepSurfaces(object);
    for (size_t i = 0; i < object.layers.size(); ++i) {
        int layer = targets[std::min(i, targets.size() - 1)];
        if (!model.appendObject(layer, object.layers[i], error)) {
            complain("cannot load the template " + path + ": " + error);
            return false;
        }
    }
    if (gOptions.tripleTemplate) {
        // TRIPLE itself, on the template layers: the same triangles a plug-in's TRIPLE would make.
        uint32_t edited = model.editedMask();
        model.setEditedMask(model.templateMask());
        qm::triple(model, 0);
        model.setEditedMask(edited);
    }
    return true;
}

bool prepare() {
    gModel = std::make_unique<qm::Model>(gOptions.layers);
    qm::Model &model = *gModel;
    uint32_t mask = 0;
    std::string error;
    if (!qm::parseLayerList(gOptions.editLayers, model.layerCount(), mask, error)) {
        complain("--edit-layers: " + error);
        return false;
    }
    model.setEditedMask(mask);
    if (!qm::parseLayerList(gOptions.templateLayers, model.layerCount(), mask, error)) {
        complain("--template-layers: " + error);
        return false;
    }
    model.setTemplateMask(mask);
    if (!gOptions.templateFile.empty() && !loadTemplate(model, gOptions.templateFile)) return false;
    if (!gOptions.clipboardFile.empty()) {
        qh::ObjectData object;
        if (!qh::readObjectFile(gOptions.clipboardFile, object, error)) {
            complain("cannot read the clipboard: " + error);
            return false;
        }
        keepSurfaces(object);
        model.setClipboard(object);
    }
    model.random.seed(gOptions.hostSeed);
    qm::offerModelerServices(model);
    return true;
}

// Releases what the plug-in left open and saves the model when asked; a model that cannot be
// saved is an error (exit 1), never a silent loss.
int saveAtExit() {
    qm::endOpenSessions();
    if (gOptions.saveModel.empty()) return qh::kExitFinished;
    std::string error;
    auto note = [](const std::string &text) { std::printf("%s: %s\n", kProgram, text.c_str()); };
    if (!qm::saveModel(gOptions.saveModel, *gModel, error, note)) {
        complain("cannot save the model: " + error);
        return 1;
    }
    return qh::kExitFinished;
}

// After the save, writes the glTF and draws the model's picture when asked; a file that cannot
// be written is an error too (exit 1).
int finish() {
    int code = saveAtExit();
    std::string error;
    if (!gOptions.gltf.empty() && !qm::writeModelGltf(*gModel, gSurfaces, gOptions.gltf, error)) {
        complain("gltf: " + error);
        code = 1;
    }
    if (gOptions.preview.requested() &&
        !qp::writeModelPreview(*gModel, gOptions.preview.file, gOptions.preview.width,
                               gOptions.preview.height, error)) {
        qp::reportPreviewFailure(kProgram, error);
        return 1;
    }
    return code;
}

// The files written at exit, checked at start-up: a model that could not be saved at the end
// must not wait until the plug-in has replaced its project.
std::vector<qh::OutputFile> outputs() {
    const std::string &model = gOptions.saveModel, &gltf = gOptions.gltf, &picture = gOptions.preview.file;
    return {
        {"--save-model", model, "",
         [model](const std::string &why) { return "cannot save the model: cannot create " + model + " (" + why + ")"; }},
        {"--gltf", gltf, "", [gltf](const std::string &why) { return "gltf: cannot write " + gltf + ": " + why; }},
        {"--preview", picture, ".png",
         [picture](const std::string &why) { return "preview: cannot write " + picture + ": " + why; }},
    };
}

// What helps after the plug-in's messages about the template.
std::string hint(const std::string &text) {
    if (text == "Template object must be tripled.")
        return "--triple-template splits the template's polygons into triangles as it loads";
    if (text == "No template object found.")
        return "--template FILE loads an object (LWO2, LWOB or OBJ) into the template layers";
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    qh::HostHooks hooks;
    hooks.program = kProgram;
    hooks.serverClass = QDL_CLASS_COMMAND_SEQUENCE;
    hooks.defaultPlugin = std::string("quendal") + qh::kPluginSuffix;
    hooks.usage = kUsage;
    hooks.parseOption = parseOption;
    hooks.prepare = prepare;
    hooks.localRecord = [] { return static_cast<void *>(qm::commandSequence()); };
    hooks.finish = finish;
    hooks.resultIsFailure = true;
    hooks.outputs = outputs;
    hooks.hint = hint;
    hooks.exitStatuses =
        "  5    the plug-in failed: the activation returned anything but 0 or the plug-in showed\n"
        "       an error, unless the host answered \"stop\" to a monitor step; or a service of\n"
        "       the host ran out of memory\n";
    return qh::runHost(argc, argv, hooks);
}
