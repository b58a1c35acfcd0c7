// Fuzzes the Layout host's scripts with their dialog values: the script loader, and every run
// of an accepted script played against the real Layout plug-in in process (its main panel, the
// settings panel, Load, Save, Produce), the script's values applied to the plug-in's controls by
// the host's own panel service.  A script that does not match the plug-in stops the run as the
// host would (exit 3); nothing may crash or read out of bounds on the way.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/layout_module.h"
#include "tests/fuzz/script_check.h"

#include <cstring>

#include "headless/layout/scene_reader.h"
#include "pro/plugin.h"

using qpro::gPro;

namespace {

int loadScene(void *data, const char *file, const char *name) {
    return ql::loadSceneEntry(data, file, name);
}
GenericLayout gLayout = {nullptr, loadScene};

void checkNames() {
    const char *names[] = {gPro.projectName,    gPro.sceneFileName,       gPro.objectFileName,
                           gPro.targetFileName, gPro.motionFileName,      gPro.morphObjectFileName,
                           gPro.morphEnvelopeFileName};
    for (const char *n : names) assert(memchr(n, 0, qpro::kNameBuffer) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qf::layoutHost();
    qf::InScratch here;
    qf::exampleFiles();
    std::optional<qh::Script> script = qf::loadFuzzedScript(data, size);
    if (!script) return 0;
    qpro::resetProState();
    ql::destroyAllPanels();
    gPro.clock = qf::fixedClock;
    for (const qh::ScriptRun &run : script->runs) {
        qf::startRun(&run);
        try {
            layoutActivate(1, qh::lookupService, &gLayout, nullptr);
        } catch (const qf::HostExit &e) {
            assert(e.code == qh::kExitScriptMismatch && !e.text.empty());
            if (std::getenv("QDL_FUZZ_VERBOSE")) std::fprintf(stderr, "host gives up: %s\n", e.text.c_str());
            break;  // the host ends here
        }
        checkNames();
    }
    qf::startRun(nullptr);
    ql::destroyAllPanels();
    qpro::resetProState();
    return 0;
}
