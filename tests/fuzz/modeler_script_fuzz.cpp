// Fuzzes the Modeler host's scripts with their dialog values: the script loader, and every run
// of an accepted script played against the real Modeler plug-in's settings dialogue in process
// (the main requester, the eight group requesters, Load and Save), the script's values applied
// to the plug-in's controls by the host's own requester service.  A script that does not match
// the plug-in stops the run as the host would (exit 3); nothing may crash or read out of bounds
// on the way.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/script_check.h"

#include <cstring>
#include <memory>
#include <set>

#include "headless/modeler/model.h"
#include "headless/modeler/services.h"
#include "lite/driver.h"
#include "lite/requesters.h"
#include "lite/state.h"

using namespace qlite;

namespace {

// The host's requester service, through a record that remembers the requesters alive: when the
// host gives up in the middle of a dialogue (the real host exits there), the plug-in never
// destroys the requester it was showing, and the target does.
std::set<Requester *> gAlive;
Requester *createTracked(const char *title) {
    Requester *r = qm::requestService()->createRequester(title);
    if (r) gAlive.insert(r);
    return r;
}
void destroyTracked(Requester *r) {
    gAlive.erase(r);
    qm::requestService()->destroyRequester(r);
}
DynamicRequestFuncs gTracked;

void destroyLeftRequesters() {
    for (Requester *r : gAlive) qm::requestService()->destroyRequester(r);
    gAlive.clear();
}

qm::Model &model() {
    static std::unique_ptr<qm::Model> m = [] {
        auto made = std::make_unique<qm::Model>(qm::kDefaultLayers);
        qh::core().program = "quendal-modeler";
        qm::offerModelerServices(*made);
        gTracked = *qm::requestService();
        gTracked.createRequester = createTracked;
        gTracked.destroyRequester = destroyTracked;
        qh::core().offer(QDL_SERVICE_REQUEST, &gTracked);
        return made;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    model();
    qf::quietFileOperations();
    qf::InScratch here;
    qf::exampleFiles();
    std::optional<qh::Script> script = qf::loadFuzzedScript(data, size);
    if (!script) return 0;
    resetLiteState();
    CommandSequence *cs = qm::commandSequence();
    for (const qh::ScriptRun &run : script->runs) {
        qf::startRun(&run);
        gLite.messages = qh::messageService();
        gLite.projectName[0] = '\0';
        try {
            lookupCommands(cs);
            // The dialogue as the activation runs it; every showing takes a dialog entry or
            // ends it, so a run never shows more than its entries and one more.
            for (size_t shown = 0; shown <= run.dialogs.size(); ++shown)
                if (runMainRequester(qh::lookupService, cs) != MAIN_SHOW_AGAIN) break;
        } catch (const qf::HostExit &e) {
            assert(e.code == qh::kExitScriptMismatch && !e.text.empty());
            if (std::getenv("QDL_FUZZ_VERBOSE")) std::fprintf(stderr, "host gives up: %s\n", e.text.c_str());
            destroyLeftRequesters();
            break;  // the host ends here
        }
        assert(memchr(gLite.projectName, 0, PROJECT_NAME_BYTES) != nullptr);
        qm::endOpenSessions();
    }
    qf::startRun(nullptr);
    resetLiteState();
    return 0;
}
