// The plug-in's entry: start-up, shut-down, the "Quendal3DPro" activation with its main panel,
// and the one information line that every message of the plug-in goes through.
#include <stdio.h>
#include <string.h>

#include "pro/panel_support.h"
#include "pro/plugin.h"
#include "pro/settings.h"
#include "pro/state.h"
#include "pro/project_operations.h"

namespace qpro {

namespace {

const char kMainTitle[] = "Quendal3DPro Layout Plug-in (V1.0)";
const char *const kActionItems[] = {"Load", "Save", "Configure", "Produce", "DONE", nullptr};

// First activation after the module was loaded: empty slots, no kinds, empty names, then the
// unseen settings panel gives every value slot its control's initial value.
void firstTimeSetup(LookupServiceFunc lookupService) {
    gPro.initialised = 1;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        gPro.settingControls[slot] = nullptr;
        gPro.settingKinds[slot] = kKindNone;
    }
    char *names[] = {gPro.projectName, gPro.sceneFileName, gPro.objectFileName,
                     gPro.targetFileName, gPro.motionFileName, gPro.morphObjectFileName,
                     gPro.morphEnvelopeFileName};
    for (char *n : names) n[0] = '\0';
    configurePanel(lookupService, 1);
}

// `text` followed by `suffix` in a name buffer, cut to its 255 characters.
void deriveName(char *buffer, const char *text, const char *suffix) {
    char joined[kNameBuffer + 8];
    snprintf(joined, sizeof joined, "%s%s", text, suffix);
    copyName(buffer, joined);
}

// Load: the field's name, cut at its first ".qdl", gives the project, scene and object names.
void loadAction(PanelControl *projectField) {
    gPro.projectLoaded = 0;
    readTextControl(projectField, gPro.projectName);
    if (gPro.projectName[0] != '\0') {
        char *cut = strstr(gPro.projectName, ".qdl");
        if (cut) *cut = '\0';
        deriveName(gPro.sceneFileName, gPro.projectName, ".lws");
        deriveName(gPro.objectFileName, gPro.projectName, ".lwo");
        gPro.projectLoaded = loadProject() == PRO_OK ? 1 : 0;
    }
    if (!gPro.projectLoaded) showInfo("Invalid Quendal3DPro Project file!");
}

// Save: the field's name as typed (".qdl" is not cut); an empty field saves nothing and keeps
// the project's name.
void saveAction(PanelControl *projectField) {
    char typed[kNameBuffer] = "";
    readTextControl(projectField, typed);
    if (typed[0] == '\0') {
        showInfo("No Project file name given!");
        return;
    }
    copyName(gPro.projectName, typed);
    saveProject();
}

// Produce: write the scene, then have Layout load it when one was written.
void produceAction(GenericLayout *layout) {
    if (produceScene() != PRO_OK) return;
    if (gPro.sceneFileName[0] != '\0' && layout && layout->loadScene)
        layout->loadScene(layout->data, gPro.sceneFileName, gPro.sceneFileName);
}

// Runs the chosen action; false when it was DONE.
bool runAction(int32_t action, PanelControl *projectField, LookupServiceFunc lookupService,
               GenericLayout *layout) {
    switch (action) {
        case ACTION_LOAD: loadAction(projectField); break;
        case ACTION_SAVE:
            if (gPro.projectLoaded) saveAction(projectField);
            break;
        case ACTION_CONFIGURE:
            if (gPro.projectLoaded) configurePanel(lookupService, 0);
            break;
        case ACTION_PRODUCE:
            if (gPro.projectLoaded) produceAction(layout);
            break;
        case ACTION_DONE: return false;
        default: break;
    }
    return true;
}

}  // namespace

void showInfo(const char *text) {
    if (gPro.messages && gPro.messages->info) gPro.messages->info(text, nullptr);
}

}  // namespace qpro

using namespace qpro;

extern "C" int moduleStartup(void) { return QDL_STARTUP_OK; }

// The module is about to be unloaded: release what the state owns.
extern "C" void moduleShutdown(void) { resetProState(); }

extern "C" int layoutActivate(int32_t version, LookupServiceFunc lookupService, void *local,
                              void *serverData) {
    (void)version;
    (void)serverData;
    if (!gPro.initialised) firstTimeSetup(lookupService);

    PanelServices *ps = (PanelServices *)lookupService(QDL_SERVICE_PANELS, nullptr);
    gPro.messages = (MessageFuncs *)lookupService(QDL_SERVICE_MESSAGES, nullptr);
    Panel *panel = ps ? ps->createPanel(kMainTitle, ps) : nullptr;
    if (!panel) {
        showPanelError(gPro.messages, kNoPanelServices, kNoPanelServicesConsequence);
        return 0;
    }
    PanelControl *projectField = addFileControl(ps, panel, "Project File:");
    gPro.settingControls[SLOT_PROJECT_FILE] = projectField;
    if (projectField) writeTextControl(projectField, gPro.projectName);
    PanelControl *actionChoice = addChoiceControl(ps, panel, "", kActionItems);
    gPro.settingControls[SLOT_ACTION] = actionChoice;
    if (!projectField || !actionChoice) {
        showPanelError(gPro.messages, "Cannot create the Quendal3DPro main panel!", nullptr);
        ps->destroyPanel(panel);
        gPro.settingControls[SLOT_PROJECT_FILE] = gPro.settingControls[SLOT_ACTION] = nullptr;
        return 0;
    }
    centrePanel(ps, panel);

    GenericLayout *layout = (GenericLayout *)local;
    bool running = true;
    while (running) {
        writeTextControl(projectField, gPro.projectName);
        ps->openPanel(panel, QDL_PANEL_BLOCKING);
        running = runAction(readIntegerControl(actionChoice), projectField, lookupService, layout);
        ps->closePanel(panel);
    }
    ps->destroyPanel(panel);
    gPro.settingControls[SLOT_PROJECT_FILE] = gPro.settingControls[SLOT_ACTION] = nullptr;
    return 0;
}
