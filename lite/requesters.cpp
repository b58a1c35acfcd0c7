// The settings dialogue.  Every requester is built from a table of controls, shows the current
// contents of its slots and, when accepted, reads every slot back; cancelling changes nothing.
// The main requester adds the project name, the project action and the Continue/Completed hub.
#include "lite/requesters.h"

#include <string.h>

#include "lite/driver.h"
#include "lite/records.h"
#include "lite/state.h"
#include "lite/project_file.h"

namespace qlite {

namespace {

// One control of a requester: label, control type, the slot it shows (0 for blank lines) and,
// for a choice, its items.
struct ControlRow {
    const char *label;
    int type;
    int slot;
    const char *const *items;
};

// A requester: its title and its controls, in the order they are added.
struct RequesterLayout {
    const char *title;
    const ControlRow *controls;
    int count;
};

const char *const kNoLines[] = {nullptr};
const char *const kNoYes[] = {"No", "Yes", nullptr};
const char *const kVaryAxes[] = {"None", "X", "Y", "Z", nullptr};
const char *const kAxes[] = {"X", "Y", "Z", nullptr};
const char *const kGroups[] = {"Global",  "Scaling",  "Rotation", "Offset", "Bending",
                               "Twisting", "Tapering", "Jitter",   nullptr};
const char *const kActions[] = {"New", "Load", "Save", "Browse", nullptr};
const char *const kHub[] = {"Continue", "Completed", nullptr};
const char *const kLocations[] = {"On Polygons", "Along Edges", "At Every Point", nullptr};
const char *const kJitterTypes[] = {"Gaussian", "Uniform", "Normal", "Radial", nullptr};

const int kTextFieldWidth = 48;

#define BLANK {"", QDL_TYPE_TEXTLINES, 0, nullptr}
#define CHOICE(label, slot, items) {label, QDL_TYPE_CHOICE, slot, items}
#define INTEGER(label, slot) {label, QDL_TYPE_INTEGER, slot, nullptr}
#define FLOAT(label, slot) {label, QDL_TYPE_FLOAT, slot, nullptr}
#define VECTOR(label, slot) {label, QDL_TYPE_VECTOR, slot, nullptr}
// The four distance settings every transform group ends with.
#define DISTANCE_GROUP(vary, variation)                                        \
    CHOICE("Vary With Distance Along:", vary, kVaryAxes),                      \
        FLOAT("Min. Value Distance:", (vary) + 1),                             \
        FLOAT("Max. Value Distance:", (vary) + 2), FLOAT("% Variation:", variation)

const ControlRow kMainControls[] = {
    BLANK,
    CHOICE("Settings:", SLOT_SETTINGS_GROUP, kGroups),
    {"Project filename:", QDL_TYPE_TEXT, SLOT_PROJECT_NAME, nullptr},
    CHOICE("", SLOT_PROJECT_ACTION, kActions),
    BLANK,
    CHOICE(" ", SLOT_CONTINUE, kHub),
    BLANK,
};

const ControlRow kGlobalControls[] = {
    BLANK,
    INTEGER("Number Of Copies:", SLOT_COPY_COUNT),
    CHOICE("Locations:", SLOT_LOCATIONS, kLocations),
    CHOICE("Align To Surface (Polygons only):", SLOT_ALIGN, kNoYes),
    CHOICE("Angle Dependent Distribution (Polygons only):", SLOT_ANGLE_DEPENDENT, kNoYes),
    FLOAT("Angle Dependent Limit Angle:", SLOT_ANGLE_LIMIT),
    BLANK,
    CHOICE("Triple Polygons:", SLOT_TRIPLE, kNoYes),
    INTEGER("Random Seed:", SLOT_RANDOM_SEED),
    CHOICE("Avoid random seed regeneration:", SLOT_KEEP_SEED, kNoYes),
    BLANK,
    CHOICE("Create Surfacing Template:", SLOT_SURFACING_TEMPLATE, kNoYes),
    BLANK,
    {"Density Weight Map (Polygons only):", QDL_TYPE_TEXT, SLOT_DENSITY_MAP, nullptr},
    FLOAT("Minimum Distance (Polygons only):", SLOT_MIN_DISTANCE),
    BLANK,
};

const ControlRow kScalingControls[] = {
    BLANK,
    CHOICE("Scale:", SLOT_SCALE, kNoYes),
    CHOICE("Scale Uniformly (uses X value):", SLOT_SCALE_UNIFORM, kNoYes),
    VECTOR("Scale Min. Factor:", SLOT_SCALE_MIN),
    VECTOR("Scale Max. Factor:", SLOT_SCALE_MAX),
    VECTOR("Scale Center:", SLOT_SCALE_CENTER),
    BLANK,
    DISTANCE_GROUP(SLOT_SCALE_VARY, SLOT_SCALE_VARIATION),
    BLANK,
};

const ControlRow kRotationControls[] = {
    BLANK,
    CHOICE("Rotate:", SLOT_ROTATE, kNoYes),
    VECTOR("Rotate Min. Angles (X, Y, Z):", SLOT_ROTATE_MIN),
    VECTOR("Rotate Max. Angles (X, Y, Z):", SLOT_ROTATE_MAX),
    VECTOR("Rotation Center:", SLOT_ROTATE_CENTER),
    BLANK,
    DISTANCE_GROUP(SLOT_ROTATE_VARY, SLOT_ROTATE_VARIATION),
    BLANK,
};

const ControlRow kOffsetControls[] = {
    BLANK,
    CHOICE("Offset:", SLOT_OFFSET, kNoYes),
    VECTOR("Offset Min. Factor:", SLOT_OFFSET_MIN),
    VECTOR("Offset Max. Factor:", SLOT_OFFSET_MAX),
    BLANK,
    DISTANCE_GROUP(SLOT_OFFSET_VARY, SLOT_OFFSET_VARIATION),
    BLANK,
};

const ControlRow kBendingControls[] = {
    BLANK,
    CHOICE("Bend:", SLOT_BEND, kNoYes),
    CHOICE("Bend Axis:", SLOT_BEND_AXIS, kAxes),
    FLOAT("Bend Start Dist.:", SLOT_BEND_START),
    FLOAT("Bend End Dist.:", SLOT_BEND_END),
    FLOAT("Bend Min. Angle:", SLOT_BEND_MIN),
    FLOAT("Bend Max. Angle:", SLOT_BEND_MAX),
    FLOAT("Bend Direction:", SLOT_BEND_DIRECTION),
    VECTOR("Bend Center:", SLOT_BEND_CENTER),
    BLANK,
    DISTANCE_GROUP(SLOT_BEND_VARY, SLOT_BEND_VARIATION),
    BLANK,
};

const ControlRow kTwistingControls[] = {
    BLANK,
    CHOICE("Twist:", SLOT_TWIST, kNoYes),
    CHOICE("Twist Axis:", SLOT_TWIST_AXIS, kAxes),
    FLOAT("Twist Start Dist.:", SLOT_TWIST_START),
    FLOAT("Twist End Dist.:", SLOT_TWIST_END),
    FLOAT("Twist Min. Angle:", SLOT_TWIST_MIN),
    FLOAT("Twist Max. Angle:", SLOT_TWIST_MAX),
    VECTOR("Twist Center:", SLOT_TWIST_CENTER),
    BLANK,
    DISTANCE_GROUP(SLOT_TWIST_VARY, SLOT_TWIST_VARIATION),
    BLANK,
};

const ControlRow kTaperingControls[] = {
    BLANK,
    CHOICE("Taper:", SLOT_TAPER, kNoYes),
    CHOICE("Taper Axis:", SLOT_TAPER_AXIS, kAxes),
    FLOAT("Taper Start Dist.:", SLOT_TAPER_START),
    FLOAT("Taper End Dist.:", SLOT_TAPER_END),
    VECTOR("Taper Min. Factor:", SLOT_TAPER_MIN),
    VECTOR("Taper Max. Factor:", SLOT_TAPER_MAX),
    VECTOR("Taper Center:", SLOT_TAPER_CENTER),
    BLANK,
    DISTANCE_GROUP(SLOT_TAPER_VARY, SLOT_TAPER_VARIATION),
    BLANK,
};

const ControlRow kJitterControls[] = {
    BLANK,
    CHOICE("Jitter Points:", SLOT_JITTER, kNoYes),
    VECTOR("Jitter Min. Radius:", SLOT_JITTER_MIN),
    VECTOR("Jitter Max. Radius:", SLOT_JITTER_MAX),
    CHOICE("Jitter Type:", SLOT_JITTER_TYPE, kJitterTypes),
    VECTOR("Jitter Center:", SLOT_JITTER_CENTER),
    BLANK,
    DISTANCE_GROUP(SLOT_JITTER_VARY, SLOT_JITTER_VARIATION),
    BLANK,
};

#define REQUESTER(title, controls) {title, controls, (int)(sizeof controls / sizeof controls[0])}

const RequesterLayout kMainRequester = REQUESTER("QuendalLite/Pro", kMainControls);

// The group requesters, one row per item of "Settings:", in the order of its items.  Bending,
// Twisting and Tapering share the Offset requester's title.
const RequesterLayout kGroupRequesters[GROUP_COUNT] = {
    REQUESTER("QuendalLite/Pro Global Settings", kGlobalControls),
    REQUESTER("QuendalLite/Pro Scaling Settings", kScalingControls),
    REQUESTER("QuendalLite/Pro Rotation Settings", kRotationControls),
    REQUESTER("QuendalLite/Pro Offset Settings", kOffsetControls),
    REQUESTER("QuendalLite/Pro Offset Settings", kBendingControls),
    REQUESTER("QuendalLite/Pro Offset Settings", kTwistingControls),
    REQUESTER("QuendalLite/Pro Offset Settings", kTaperingControls),
    REQUESTER("QuendalLite/Pro Jitter Settings", kJitterControls),
};
static_assert(sizeof kGroups / sizeof kGroups[0] == GROUP_COUNT + 1,
              "one requester for every item of \"Settings:\"");

const char kDefaultProjectName[] = "c:\\default_project";
const char kCannotCreateRequester[] = "Could not create requester.";

// Fills the description of one control in the module's description table; every choice uses
// the one shared item list, which the host copies when the control is added.
const ControlDescription *describe(const ControlRow &c) {
    ControlDescription *d = &gLite.descriptions[c.slot];
    memset(d, 0, sizeof *d);
    d->type = c.type;
    if (c.type == QDL_TYPE_TEXTLINES) {
        d->data.items = kNoLines;
    } else if (c.type == QDL_TYPE_CHOICE) {
        int n = 0;
        for (; c.items[n]; ++n) gLite.choiceItems[n] = c.items[n];
        gLite.choiceItems[n] = nullptr;
        d->data.items = gLite.choiceItems;
        d->extra = 0;
    } else if (c.type == QDL_TYPE_TEXT) {
        d->data.width = kTextFieldWidth;
    }
    return d;
}

// The requester service, or null after telling the user it is missing.
DynamicRequestFuncs *requestService(LookupServiceFunc lookupService) {
    DynamicRequestFuncs *rq = (DynamicRequestFuncs *)lookupService(QDL_SERVICE_REQUEST, nullptr);
    if (!rq) showError(kCannotCreateRequester);
    return rq;
}

// Creates the requester and adds its controls, keeping each handle under its slot; null (after
// the message) when the host refuses the requester or a control.
Requester *buildRequester(DynamicRequestFuncs *rq, const RequesterLayout &layout) {
    Requester *req = rq->createRequester(layout.title);
    if (!req) {
        showError(kCannotCreateRequester);
        return nullptr;
    }
    for (int i = 0; i < layout.count; ++i) {
        const ControlRow &c = layout.controls[i];
        int handle = rq->addRequesterControl(req, c.label, describe(c));
        if (handle < 0) {
            rq->destroyRequester(req);
            showError("Could not add control.");
            return nullptr;
        }
        gLite.controlHandles[c.slot] = handle;
    }
    return req;
}

// The value slots of a requester in ascending slot order; returns how many.
int valueSlots(const RequesterLayout &layout, int *slots) {
    int n = 0;
    for (int i = 0; i < layout.count; ++i) {
        int s = layout.controls[i].slot;
        if (layout.controls[i].type == QDL_TYPE_TEXTLINES) continue;
        int at = n++;
        while (at > 0 && slots[at - 1] > s) {
            slots[at] = slots[at - 1];
            --at;
        }
        slots[at] = s;
    }
    return n;
}

// Shows the slots' current contents in the requester's controls.
void showSlots(DynamicRequestFuncs *rq, Requester *req, const RequesterLayout &layout) {
    int slots[SETTING_SLOT_COUNT];
    int n = valueSlots(layout, slots);
    for (int i = 0; i < n; ++i)
        rq->setRequesterValue(req, gLite.controlHandles[slots[i]], &gLite.settings[slots[i]]);
}

// Reads every control back into its slot.
void readSlots(DynamicRequestFuncs *rq, Requester *req, const RequesterLayout &layout) {
    int slots[SETTING_SLOT_COUNT];
    int n = valueSlots(layout, slots);
    for (int i = 0; i < n; ++i)
        rq->getRequesterValue(req, gLite.controlHandles[slots[i]], &gLite.settings[slots[i]]);
}

// Whether a requester shows "Density Weight Map (Polygons only):".
bool showsDensityMap(const RequesterLayout &layout) {
    for (int i = 0; i < layout.count; ++i)
        if (layout.controls[i].slot == SLOT_DENSITY_MAP) return true;
    return false;
}

// Points a text slot at a buffer of the module's own, which keeps the text from one showing and
// one activation to the next.
void pointTextSlot(int slot, char *buffer) {
    tvSetText(&gLite.settings[slot], buffer, (int32_t)strlen(buffer));
}

// Copies a text the host returned into `buffer` (room for `most` bytes and the zero).  One
// longer is refused after the error line `tooLong`, and the buffer kept: LITE_NAME_TOO_LONG;
// LITE_OK otherwise.
int takeText(char *buffer, int32_t most, const char *text, int32_t length, const char *tooLong) {
    if (length < 0 || length > most) {
        showError(tooLong);
        return LITE_NAME_TOO_LONG;
    }
    memmove(buffer, text, (size_t)length);
    buffer[length] = '\0';
    return LITE_OK;
}

// Takes the text a slot holds as the host returned it, while the host's copy still exists, into
// its buffer, then points the slot back at the buffer.
int adoptReturnedText(int slot, char *buffer, int32_t most, const char *tooLong) {
    const RequestValue *value = &gLite.settings[slot];
    const char *text = tvText(value);
    int taken = text ? takeText(buffer, most, text, tvTextLength(value), tooLong) : LITE_OK;
    pointTextSlot(slot, buffer);
    return taken;
}

const char kMapNameTooLong[] = "Density Weight Map is longer than 255 characters; the previous name is kept.";
const char kProjectNameTooLong[] = "Project filename is longer than 287 characters; the previous name is kept.";

// Shows a group requester and, when it is accepted, reads it back into the slots; the host's
// result of posting it, 0 when it was not built.
int runGroupRequester(LookupServiceFunc lookupService, const RequesterLayout &layout) {
    DynamicRequestFuncs *rq = requestService(lookupService);
    if (!rq) return 0;
    Requester *req = buildRequester(rq, layout);
    if (!req) return 0;
    bool mapShown = showsDensityMap(layout);
    if (mapShown) pointTextSlot(SLOT_DENSITY_MAP, gLite.densityMapName);
    showSlots(rq, req, layout);
    int posted = rq->postRequester(req);
    if (posted) {
        readSlots(rq, req, layout);
        if (mapShown)
            adoptReturnedText(SLOT_DENSITY_MAP, gLite.densityMapName, DENSITY_MAP_NAME_MAX, kMapNameTooLong);
    }
    rq->destroyRequester(req);
    return posted;
}

// "Project filename:" at its buffer, and its returned text taken into it (LITE_OK, or
// LITE_NAME_TOO_LONG when the name was refused and the previous one kept).
void pointNameSlotAtBuffer() { pointTextSlot(SLOT_PROJECT_NAME, gLite.projectName); }
int adoptReturnedName() {
    return adoptReturnedText(SLOT_PROJECT_NAME, gLite.projectName, PROJECT_NAME_MAX, kProjectNameTooLong);
}

// "Browse": asks the file requester for a name.  LITE_OK when one was chosen and taken;
// LITE_MISSING_SERVICE (after its message), LITE_CANCELLED or LITE_NAME_TOO_LONG otherwise.
int browseForProject(LookupServiceFunc lookupService) {
    FileRequestFunc fileRequest = (FileRequestFunc)lookupService(QDL_SERVICE_FILE_REQUEST, nullptr);
    if (!fileRequest) {
        showError("Could not open the file requester.");
        return LITE_MISSING_SERVICE;
    }
    char buffer[256];
    memset(buffer, 0, sizeof buffer);
    memset(buffer, ' ', 33);
    if (!fileRequest("QuendalLite Project Browser", "c:\\default", "c:\\", buffer,
                     (int)sizeof buffer))
        return LITE_CANCELLED;
    buffer[sizeof buffer - 1] = '\0';
    return takeProjectName(buffer, (int32_t)strlen(buffer));
}

}  // namespace

int editGroupSettings(int group, LookupServiceFunc lookupService) {
    if (group < 0 || group >= GROUP_COUNT) return 0;
    return runGroupRequester(lookupService, kGroupRequesters[group]);
}

int takeProjectName(const char *text, int32_t length) {
    return takeText(gLite.projectName, PROJECT_NAME_MAX, text, length, kProjectNameTooLong);
}

int runMainRequester(LookupServiceFunc lookupService, CommandSequence *) {
    DynamicRequestFuncs *rq = requestService(lookupService);
    if (!rq) return MAIN_CANCELLED;
    Requester *req = buildRequester(rq, kMainRequester);
    if (!req) return MAIN_CANCELLED;

    if (gLite.projectName[0] == '\0')
        memcpy(gLite.projectName, kDefaultProjectName, sizeof kDefaultProjectName);
    pointNameSlotAtBuffer();
    showSlots(rq, req, kMainRequester);
    if (!rq->postRequester(req)) {
        rq->destroyRequester(req);
        return MAIN_CANCELLED;
    }
    readSlots(rq, req, kMainRequester);
    int named = adoptReturnedName();
    rq->destroyRequester(req);
    // A refused name does nothing with the kept one: the user sees it again first.
    if (named != LITE_OK) return MAIN_SHOW_AGAIN;

    RequestValue *action = &gLite.settings[SLOT_PROJECT_ACTION];
    if (action->integer == ACTION_BROWSE) {
        // A cancelled or failed browse keeps the name and the action and loads nothing.
        if (browseForProject(lookupService) != LITE_OK) return MAIN_SHOW_AGAIN;
        action->integer = ACTION_LOAD;
    }
    if (action->integer == ACTION_LOAD) {
        readProjectFile(gLite.projectName);
        return MAIN_SHOW_AGAIN;
    }
    if (settingIndex(SLOT_CONTINUE) == MAIN_COMPLETED) return MAIN_GENERATE;
    // The group requester that "Settings:" names; whatever it gives, the main one comes back.
    editGroupSettings(settingIndex(SLOT_SETTINGS_GROUP), lookupService);
    return MAIN_SHOW_AGAIN;
}

int editGlobalSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_GLOBAL, lookupService);
}
int editScalingSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_SCALING, lookupService);
}
int editRotationSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_ROTATION, lookupService);
}
int editOffsetSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_OFFSET, lookupService);
}
int editBendingSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_BENDING, lookupService);
}
int editTwistingSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_TWISTING, lookupService);
}
int editTaperingSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_TAPERING, lookupService);
}
int editJitterSettings(LookupServiceFunc lookupService, CommandSequence *) {
    return editGroupSettings(GROUP_JITTER, lookupService);
}

}  // namespace qlite
