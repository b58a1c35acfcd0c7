// The Layout plug-in's core inside a fuzz target, served by the Layout host's own panels and
// messages: a fresh module as its first activation leaves it, and a small project set directly.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "headless/layout/panels.h"
#include "pro/plugin.h"
#include "pro/settings.h"
#include "pro/state.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_support.h"

namespace qf {

inline int64_t fixedClock() { return 1767225600; }  // 2026-01-01 00:00:00 UTC

// The host's services, offered once; the file operations quiet, in the scratch folder.
inline void layoutHost() {
    static bool offered = false;
    if (!offered) {
        qh::core().program = "quendal-layout";
        qh::core().offer(QDL_SERVICE_MESSAGES, qh::messageService());
        qh::core().offer(QDL_SERVICE_PANELS, ql::panelService());
        offered = true;
    }
    quietFileOperations();
}

// A fresh module after its first activation: every value slot holds its control's zero value,
// messages go to the host, the clock stands still and the project is `projectBase`.
inline void freshModule(const std::string &projectBase) {
    qpro::resetProState();
    ql::destroyAllPanels();
    qpro::gPro.clock = fixedClock;
    qpro::gPro.initialised = 1;
    for (int slot = 0; slot < qpro::kSlotCount; ++slot) qpro::gPro.settingKinds[slot] = qpro::kKindNone;
    static const qh::ScriptRun none;
    startRun(&none);
    qpro::configurePanel(qh::lookupService, 1);
    qpro::gPro.messages = qh::messageService();
    qpro::copyName(qpro::gPro.projectName, projectBase.c_str());
}

inline void setInteger(int slot, int32_t v) { qpro::gPro.settingValues[slot]->integer = v; }
inline void setFloat(int slot, double v) { qpro::gPro.settingValues[slot]->vec[0] = v; }
inline void setVector(int slot, double x, double y, double z) {
    double *vec = qpro::gPro.settingValues[slot]->vec;
    vec[0] = x;
    vec[1] = y;
    vec[2] = z;
}

// A loaded project of `sets`, producing over frames 0 to 60 into `scene`.
inline void smallProject(const std::vector<CoordinateSet> &sets, const std::string &scene) {
    using namespace qpro;
    size_t bytes = sets.size() * sizeof(CoordinateSet);
    gPro.loadedSets = (CoordinateSet *)malloc(bytes);
    gPro.workingSets = (CoordinateSet *)malloc(bytes);
    memcpy(gPro.loadedSets, sets.data(), bytes);
    gPro.coordinateSetCount = (int32_t)sets.size();
    gPro.projectLoaded = 1;
    copyName(gPro.sceneFileName, scene.c_str());
    copyName(gPro.objectFileName, "rock.lwo");
    setInteger(SLOT_START_FRAME, 0);
    setInteger(SLOT_END_FRAME, 60);
    setVector(SLOT_START_SCALING, 1, 1, 1);
    setVector(SLOT_END_SCALING, 1, 1, 1);
}

}  // namespace qf
