// The copy stage pastes, transforms, aligns and moves one copy per location and hides each
// finished copy; the surfacing stage pastes the clipboard into an empty layer and saves it as
// the project's object file.  Both report progress through a monitor the user can stop, and
// both finish their monitor before any return.
#include "lite/placement.h"

#include <stdio.h>
#include <string.h>

#include "lite/driver.h"
#include "lite/records.h"
#include "lite/state.h"
#include "lite/transforms.h"
#include "lite/project_file.h"

namespace qlite {

namespace {

const char kPasteFailed[] = "QuendalLite/Pro Plug-in Error: PASTE";
const char kObjectNameTooLong[] =
    "Project filename is longer than 251 characters; no object file can be saved.";

// A monitor of the host's monitor service, or none.
struct Progress {
    DynamicMonitorFuncs *service;
    Monitor *monitor;
};

// Looks up the monitor service and opens a monitor over `total` steps; LITE_OK, or
// LITE_MISSING_SERVICE when the service is missing.  A host that gives no monitor still lets
// the stage run, without progress.
int openProgress(LookupServiceFunc lookupService, const char *title, int total, Progress *p) {
    p->service = (DynamicMonitorFuncs *)lookupService(QDL_SERVICE_MONITOR, nullptr);
    p->monitor = nullptr;
    if (!p->service) return LITE_MISSING_SERVICE;
    p->monitor = p->service->createMonitor(title, nullptr);
    if (p->monitor) p->monitor->initMonitor(p->monitor->data, total);
    return LITE_OK;
}

void closeProgress(Progress *p) {
    if (!p->monitor) return;
    p->monitor->doneMonitor(p->monitor->data);
    p->service->destroyMonitor(p->monitor);
    p->monitor = nullptr;
}

// One step; true when the user asked to stop.
bool stepProgress(Monitor *monitor) {
    return monitor && monitor->stepMonitor(monitor->data, 1) != 0;
}

// The copy count of this run as the location stage left it: the copies that fit at the
// minimum distance, when fewer than asked for did.
int copiesFitted(int n) { return gLite.copiesCut && gLite.copiesFit < n ? gLite.copiesFit : n; }

// The copy count of this stage, never more than the location table holds.
int copiesToMake(CommandSequence *cs) {
    int n = copiesFitted(countCopies(cs));
    return n > gLite.copyCount ? gLite.copyCount : n;
}

// Copies are aligned only where they have a surface normal: on polygons.
bool aligning() {
    return settingOn(SLOT_ALIGN) && settingIndex(SLOT_LOCATIONS) == LOCATIONS_ON_POLYGONS;
}

// Turns the copy onto its normal: about Z, then about X, both about the origin.
void alignCopy(CommandSequence *cs, int index) {
    const CoordinateSet &n = gLite.copyNormals[index];
    double angleX, angleZ;
    alignmentAngles(n.x, n.y, n.z, &angleX, &angleZ);
    RequestValue aboutZ[3] = {tvFloat(angleZ), tvString("Z", 0), tvVector(0, 0, 0)};
    runOnCopy(cs, CMD_ROTATE, 3, aboutZ);
    RequestValue aboutX[3] = {tvFloat(angleX), tvString("X", 0), tvVector(0, 0, 0)};
    runOnCopy(cs, CMD_ROTATE, 3, aboutX);
}

// Shows all geometry again; its result is not used.
void unhideAll(CommandSequence *cs, RequestValue *result) {
    runCommand(cs, CMD_SEL_UNHIDE, 0, nullptr, QDL_SELECT_GLOBAL, result);
}

// Hides everything there is, the unselected and then the selected geometry; LITE_OK or the code
// of the SEL_HIDE that failed.  Leaves `hide` holding "SELECTED", the argument that hides each
// finished copy.  When the second SEL_HIDE fails, the first is undone before the return.
int hideExistingGeometry(CommandSequence *cs, RequestValue *hide, RequestValue *result) {
    const char *const which[2] = {"UNSELECTED", "SELECTED"};
    for (int k = 0; k < 2; ++k) {
        *hide = tvString(which[k], 0);
        int r = runCommand(cs, CMD_SEL_HIDE, 1, hide, QDL_SELECT_GLOBAL, result);
        if (r != 0) {
            showError("QuendalLite Plug-in Error: HIDE");
            if (k > 0) unhideAll(cs, result);
            return r;
        }
    }
    return LITE_OK;
}

// Writes the project file on "Save", then makes the n copies; LITE_OK or the first failure
// (LITE_STOPPED when the project file could not be written: then no copy is made).
int makeCopies(CommandSequence *cs, int n, Monitor *monitor, const RequestValue *hide) {
    if (settingIndex(SLOT_PROJECT_ACTION) == ACTION_SAVE &&
        saveProjectFile(gLite.projectName, n) != LITE_OK)
        return LITE_STOPPED;
    for (int i = 0; i < n; ++i) {
        const CoordinateSet &at = gLite.copyLocations[i];
        RequestValue location = tvVector(at.x, at.y, at.z);
        int r = placeCopy(cs, monitor, i, &location, hide);
        if (r != LITE_OK) return r;
    }
    return LITE_OK;
}

// Pastes the surfacing copies, saving the object file after the first paste; with "Create
// Surfacing Template:" No the first pass is the only one.  Nothing is saved unless the first
// paste put the clipboard object into the empty layer.  LITE_OK or the first failure.
int pasteSurfacingCopies(CommandSequence *cs, int n, Monitor *monitor) {
    for (int i = 0; i < n; ++i) {
        int pasted = runOnCopy(cs, CMD_PASTE, 0, nullptr);
        if (pasted != 0) {
            showInfo(kPasteFailed);
            return pasted;
        }
        if (i == 0) {
            // An empty clipboard pastes nothing; saving that would replace a good object file
            // with an empty one.
            if (countPoints(cs, QDL_LAYERS_FIRST_EDITED) <= 0) {
                showError("No clipboard object found.");
                return LITE_NO_CLIPBOARD_OBJECT;
            }
            // The name's length was checked before the stage began; a cut name is never saved.
            char fileName[OBJECT_NAME_BYTES];
            int length = snprintf(fileName, sizeof fileName, "%s.lwo", gLite.projectName);
            if (length < 0 || length >= (int)sizeof fileName) {
                showError(kObjectNameTooLong);
                return LITE_TEMPLATE_OR_LAYER;
            }
            RequestValue arg = tvString(fileName, (int32_t)strlen(fileName));
            int saved = runOnCopy(cs, CMD_SAVE, 1, &arg);
            if (saved != 0) {
                // A run whose object file was not written must not end as a success.
                char message[OBJECT_NAME_BYTES + 64];
                snprintf(message, sizeof message, "Could not save the object file %s.", fileName);
                showError(message);
                return saved;
            }
            if (!settingOn(SLOT_SURFACING_TEMPLATE)) i = n;
        }
        if (stepProgress(monitor)) return LITE_STOPPED;
    }
    return LITE_OK;
}

}  // namespace

int placeCopy(CommandSequence *cs, Monitor *monitor, int index, const RequestValue *location,
              const RequestValue *hideArgument) {
    int r = runOnCopy(cs, CMD_PASTE, 0, nullptr);
    if (r != 0) {
        showError(kPasteFailed);
        return r;
    }
    applyCopyTransforms(cs, location);
    if (aligning()) alignCopy(cs, index);
    r = runOnCopy(cs, CMD_MOVE, 1, location);
    if (r != 0) {
        showError("QuendalLite/Pro Plug-in Error: MOVE");
        return r;
    }
    RequestValue scratch;
    memset(&scratch, 0, sizeof scratch);
    r = runCommand(cs, CMD_SEL_HIDE, 1, hideArgument, QDL_SELECT_GLOBAL, &scratch);
    if (r != 0) {
        showError("QuendalLite/Pro Plug-in Error: HIDE");
        return r;
    }
    if (stepProgress(monitor)) return LITE_STOPPED;
    return LITE_OK;
}

int createCopies(LookupServiceFunc lookupService, CommandSequence *cs) {
    int n = copiesToMake(cs);
    RequestValue result;
    memset(&result, 0, sizeof result);
    result.type = QDL_TYPE_INTEGER;
    result.integer = 0;
    RequestValue hide;
    int r = hideExistingGeometry(cs, &hide, &result);
    if (r != LITE_OK) return r;

    // From here on every return shows the user's model again, the copies made so far included.
    char title[64];
    snprintf(title, sizeof title, "Creating %d copies...", n);
    Progress progress;
    r = openProgress(lookupService, title, n, &progress);
    if (r != LITE_OK) {
        unhideAll(cs, &result);
        return r;
    }
    r = makeCopies(cs, n, progress.monitor, &hide);
    closeProgress(&progress);
    unhideAll(cs, &result);
    return r;
}

int findEmptyLayer(LookupServiceFunc lookupService, CommandSequence *cs, uint32_t *mask) {
    *mask = 0;
    StateQueryFuncs *query = (StateQueryFuncs *)lookupService(QDL_SERVICE_STATE_QUERY, nullptr);
    if (!query) return EMPTY_LAYER_NO_STATE_QUERY;
    int setlayer = cs->lookupCommand(cs->data, "setlayer");
    if (setlayer == 0) return EMPTY_LAYER_NO_SETLAYER;

    int layers = query->layerCount();
    if (layers > 32) layers = 32;  // masks have 32 bits
    uint32_t edited = query->layerMask(QDL_MASK_EDITED);
    uint32_t empty = query->layerMask(QDL_MASK_EMPTY);
    int top = -1;
    for (int b = 0; b < layers; ++b)
        if (edited & (1u << b)) top = b;
    for (int j = 0; j + 1 < layers; ++j) {
        int b = (top + j + 1) % layers;
        uint32_t bit = 1u << b;
        if (!(edited & bit) && (empty & bit)) {
            *mask = bit;
            break;
        }
    }
    if (*mask == 0) return EMPTY_LAYER_NONE;
    RequestValue arg = tvLayers(*mask);
    if (cs->executeCommand(cs->data, setlayer, 1, &arg, QDL_SELECT_GLOBAL, nullptr) != 0) {
        // Still in the layer of the copies: pasting and saving there would make the object
        // file hold every copy.
        *mask = 0;
        return EMPTY_LAYER_NONE;
    }
    return EMPTY_LAYER_FOUND;
}

int createSurfacingTemplate(LookupServiceFunc lookupService, CommandSequence *cs) {
    int n = copiesFitted(countCopies(cs));
    // The object file name must fit its buffer with ".lwo"; check before touching the model.
    if (strlen(gLite.projectName) > OBJECT_PROJECT_NAME_MAX) {
        showError(kObjectNameTooLong);
        return LITE_TEMPLATE_OR_LAYER;
    }
    uint32_t mask;
    if (findEmptyLayer(lookupService, cs, &mask) != EMPTY_LAYER_FOUND) {
        showErrorLines("Unable to find an empty layer for the surfacing template.",
                       "Aborting Quendal operation.");
        return LITE_TEMPLATE_OR_LAYER;
    }
    char title[64];
    snprintf(title, sizeof title, "Creating %d surfacing copies...", n);
    Progress progress;
    int r = openProgress(lookupService, title, n, &progress);
    if (r != LITE_OK) return r;
    r = pasteSurfacingCopies(cs, n, progress.monitor);
    closeProgress(&progress);
    return r;
}

}  // namespace qlite
