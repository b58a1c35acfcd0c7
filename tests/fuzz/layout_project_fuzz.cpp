// Fuzzes the Layout plug-in's project Load, settings into their records included: any bytes
// either load or change nothing at all; a loaded project shows in the settings panel, saves, and
// its save loads again and saves the same bytes; and the scene produced from it is either
// written whole, so the Layout host reads it back, or not written at all, the previous scene
// left as it was.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/key_file_check.h"
#include "tests/fuzz/layout_module.h"

#include <cmath>
#include <cstring>

#include "headless/layout/panels.h"
#include "headless/layout/scene_reader.h"
#include "pro/plugin.h"
#include "pro/project_operations.h"
#include "pro/state.h"

using qpro::gPro;

namespace {

// Everything a Load may change, as bytes.
std::string snapshot() {
    std::string s;
    auto add = [&](const void *p, size_t n) { s.append(static_cast<const char *>(p), n); };
    add(&gPro.coordinateSetCount, sizeof gPro.coordinateSetCount);
    if (gPro.loadedSets) add(gPro.loadedSets, (size_t)gPro.coordinateSetCount * sizeof(CoordinateSet));
    for (int slot = 0; slot < qpro::kSlotCount; ++slot) {
        s.push_back(gPro.settingValues[slot] ? 1 : 0);
        if (gPro.settingValues[slot]) add(gPro.settingValues[slot], sizeof(PanelValue));
    }
    const char *names[] = {gPro.sceneFileName, gPro.objectFileName, gPro.targetFileName,
                           gPro.motionFileName, gPro.morphObjectFileName, gPro.morphEnvelopeFileName};
    for (const char *n : names) add(n, qpro::kNameBuffer);
    add(&gPro.motionFileGiven, sizeof gPro.motionFileGiven);
    return s;
}

void checkLoaded() {
    assert(gPro.coordinateSetCount >= 0);
    assert(gPro.coordinateSetCount == 0 || (gPro.loadedSets && gPro.workingSets));
    for (int32_t i = 0; i < gPro.coordinateSetCount; ++i) {
        const CoordinateSet &s = gPro.loadedSets[i];
        assert(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
    }
    const char *names[] = {gPro.sceneFileName, gPro.objectFileName, gPro.targetFileName,
                           gPro.motionFileName, gPro.morphObjectFileName, gPro.morphEnvelopeFileName};
    for (const char *n : names) assert(memchr(n, 0, qpro::kNameBuffer) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qf::layoutHost();
    qf::InScratch here;
    const std::string base = qf::scratchPath("project");
    qf::writeInput("project.qdl", data, size);
    qf::freshModule(base);

    // A Load either takes the whole file or changes nothing.
    qpro::copyName(gPro.sceneFileName, "kept.lws");
    std::string before = snapshot();
    if (qpro::loadProject() != qpro::PRO_OK) {
        assert(snapshot() == before);
        return 0;
    }
    checkLoaded();

    // What loads, saves; the save loads again and saves the same bytes.
    assert(qpro::saveProject() == qpro::PRO_OK);
    std::string saved = qf::readFile(base + ".qdl");
    qf::freshModule(base);
    assert(qpro::loadProject() == qpro::PRO_OK);
    checkLoaded();
    assert(qpro::saveProject() == qpro::PRO_OK);
    assert(qf::readFile(base + ".qdl") == saved);

    // The settings panel shows the loaded values and takes them back.
    qh::ScriptRun panel;
    panel.dialogs.emplace_back().title = "Quendal3DPro Settings for " + base;
    qf::startRun(&panel);
    try {
        qpro::configurePanel(qh::lookupService, 0);
    } catch (const qf::HostExit &e) {
        std::fprintf(stderr, "the settings panel made the host give up: %s\n", e.text.c_str());
        assert(!"the settings panel of a loaded project is refused");
    }
    ql::destroyAllPanels();

    // Production: the scene is written whole or not at all.  It goes to the scratch folder
    // whatever the project names, and a Transform's target is the project itself.
    const std::string scene = qf::scratchPath("scene.lws");
    qpro::copyName(gPro.sceneFileName, scene.c_str());
    qpro::copyName(gPro.targetFileName, base.c_str());
    qpro::copyName(gPro.motionFileName, "");
    qpro::copyName(gPro.morphEnvelopeFileName, "");
    gPro.motionFileGiven = 0;
    gPro.projectLoaded = 1;
    ql::SceneInfo info;
    if (qf::produceAndReadBack(scene, info)) assert(info.objects.size() >= (size_t)gPro.coordinateSetCount);
    qpro::resetProState();
    return 0;
}
