// The command driver: checks the host, runs the settings dialogue, gathers the locations and
// hands over to the copy and surfacing stages, turning their outcomes into one result code.
#include "lite/driver.h"

#include <stdio.h>
#include <string.h>

#include "lite/placement.h"
#include "lite/records.h"
#include "lite/requesters.h"
#include "lite/locations.h"
#include "lite/state.h"

namespace qlite {

namespace {

// The two-line message for a copy stage that stopped on an error code.
void showInternalError(int code) {
    char second[64];
    snprintf(second, sizeof second, "Error Code: %g", (double)code);
    showErrorLines("QuendalLite Plug-in Internal Error", second);
}

// Runs the main requester until it is accepted with "Completed" (true) or cancelled (false).
bool runSettingsDialogue(LookupServiceFunc lookupService, CommandSequence *cs) {
    for (;;) {
        int r = runMainRequester(lookupService, cs);
        if (r == MAIN_SHOW_AGAIN) continue;
        return r == MAIN_GENERATE;
    }
}

// Generates the copies once the settings have been accepted: fixes the copy count, allocates the
// tables, seeds the generator when the seed is kept, gathers the locations, makes the copies and
// then the surfacing template.  A stop or failure releases the tables and ends the run.
int generate(LookupServiceFunc lookupService, CommandSequence *cs) {
    int n = countCopies(cs);
    if (n <= 0) return LITE_OK;  // nothing to make: a quiet stop, negative counts included
    if (allocateCopyTables(n) != LITE_OK) {
        showError("Not enough memory for the copy tables.");
        return LITE_STOPPED;
    }
    if (settingOn(SLOT_KEEP_SEED))
        hostRandomSeed(&gLite.random, (uint32_t)settingIndex(SLOT_RANDOM_SEED));

    gLite.copiesCut = false;
    int gathered = gatherLocations(lookupService, cs);
    if (gathered != LITE_OK) {
        releaseCopyTables();
        // A host without the weight map service is a missing service; every other failure of
        // the stage stops the run.
        return gathered == LITE_MISSING_SERVICE ? LITE_MISSING_SERVICE : LITE_STOPPED;
    }
    int r = createCopies(lookupService, cs);
    if (r == LITE_STOPPED) {
        releaseCopyTables();
        return LITE_STOPPED;
    }
    if (r != LITE_OK) {
        showInternalError(r);
        releaseCopyTables();
        return r;
    }
    releaseCopyTables();
    return createSurfacingTemplate(lookupService, cs);
}

}  // namespace

int countPoints(CommandSequence *cs, int layers) {
    MeshEditSession *session = cs->beginMeshEdit(cs->data, QDL_MESH_EDIT_RESERVED,
                                                 QDL_MESH_EDIT_RESERVED, QDL_MESH_EDIT_READ);
    if (!session) return -1;
    int n = session->countPoints(session->state, layers, QDL_COUNT_ALL);
    session->endMeshEdit(session, 0, 0);
    return n;
}

void lookupCommands(CommandSequence *cs) {
    for (int i = 0; i < COMMAND_COUNT; ++i)
        gLite.commandCodes[i] = cs->lookupCommand(cs->data, kCommandNames[i]);
}

int countCopies(CommandSequence *cs) {
    int points = countPoints(cs, QDL_LAYERS_TEMPLATE);
    switch (settingIndex(SLOT_LOCATIONS)) {
        case LOCATIONS_AT_EVERY_POINT: return points < 0 ? 0 : points;
        case LOCATIONS_ON_POLYGONS:
        case LOCATIONS_ALONG_EDGES:
        case 3:
        case 4: return settingIndex(SLOT_COPY_COUNT);
        default: return 0;
    }
}

int activateQuendal(int32_t version, LookupServiceFunc lookupService, void *local,
                    void *serverData) {
    (void)serverData;
    if (version != QDL_HOST_VERSION) return LITE_WRONG_VERSION;
    gLite.messages = (MessageFuncs *)lookupService(QDL_SERVICE_MESSAGES, nullptr);
    if (!gLite.messages) return LITE_MISSING_SERVICE;
    CommandSequence *cs = (CommandSequence *)local;
    gLite.projectName[0] = '\0';

    int points = countPoints(cs, QDL_LAYERS_TEMPLATE);
    if (points < 0) {
        showError(kNoSession);
        return LITE_MISSING_SERVICE;
    }
    if (points == 0) {
        showError("No template object found.");
        return LITE_OK;
    }
    lookupCommands(cs);
    if (!runSettingsDialogue(lookupService, cs)) return LITE_OK;
    return generate(lookupService, cs);
}

}  // namespace qlite
