// The settings panel: 46 controls in a fixed order and arrangement, filled from the state and
// read back into it when the panel closes (or, the first time, without ever showing it).
#include <stdio.h>
#include <stdlib.h>

#include "pro/panel_support.h"
#include "pro/plugin.h"
#include "pro/settings.h"
#include "pro/state.h"

namespace qpro {

namespace {

// Choice item lists; module-level, so they outlive every panel.
const char *const kMorphBehaviorItems[] = {"Stop", "Repeat", "Reset", nullptr};
const char *const kYesNoItems[] = {"Yes", "No", nullptr};
const char *const kPlacementItems[] = {"Singular", "Scattered", "Random", "Transform", nullptr};
const char *const kTransitionItems[] = {"One by one", "All at once", "Random", "Chunks", nullptr};
const char *const kBalancingItems[] = {"ON", "OFF", nullptr};
const char *const kDistributionItems[] = {"Linear", "Variation", "Random", nullptr};
const char *const kHierarchyItems[] = {"None", "Basic", "Motion", "Random", nullptr};
const char *const kLinearItems[] = {"OFF", "ON", nullptr};
const char *const kFilterItems[] = {"X", "Y", "Z", "None", nullptr};
const char *const kDirectionItems[] = {"Negative", "Positive", nullptr};

enum ControlKind { FILE_FIELD, CHOICE, TEXT_LABEL, NUM, FLOAT, FVEC, BOOL };

// One control of the panel.  A placed control moves to (x of #xAnchor + dx, y of #yAnchor + dy)
// once control #moveAfter has been added; xAnchor 0 keeps the host's position.
struct ControlRow {
    int slot;
    ControlKind kind;
    const char *label;
    const char *const *items;
    int xAnchor, dx, yAnchor, dy, moveAfter;
};

constexpr int kControlCount = 46;
// The "Seeds :" label, whose position is read right after it is added.
constexpr int kSeedsLabel = 39;

const ControlRow kControls[kControlCount] = {
    {SLOT_OBJECT_FILE, FILE_FIELD, "Object File:", nullptr, 0, 0, 0, 0, 0},
    {SLOT_SCENE_FILE, FILE_FIELD, "Scene File:", nullptr, 1, 260, 1, 0, 2},
    {SLOT_TARGET_FILE, FILE_FIELD, "Target File:", nullptr, 0, 0, 0, 0, 0},
    {SLOT_MORPH_OBJECT, FILE_FIELD, "Morph Obj.:", nullptr, 0, 0, 0, 0, 0},
    {SLOT_MORPH_ENVELOPE, FILE_FIELD, "Morph Env.:", nullptr, 3, 260, 3, 0, 5},
    {SLOT_MORPH_BEHAVIOR, CHOICE, "Morph Behavior:", kMorphBehaviorItems, 4, 260, 4, 0, 6},
    {SLOT_MORPH_SURFACES, CHOICE, "Morph Surfaces:", kYesNoItems, 6, 250, 6, 0, 7},
    {SLOT_MORPH_PERCENT_LABEL, TEXT_LABEL, "Morph Percentages Vars.(Min, Max):", nullptr, 0, 0, 0, 0, 0},
    {SLOT_MORPH_PERCENT_MIN, FLOAT, " ", nullptr, 8, 190, 8, 0, 10},
    {SLOT_MORPH_PERCENT_MAX, FLOAT, " ", nullptr, 8, 260, 8, 0, 10},
    {SLOT_MORPH_FRAMES_LABEL, TEXT_LABEL, "Morph Frames Vars.(Min, Max):", nullptr, 8, 350, 8, 0, 11},
    {SLOT_MORPH_FRAMES_MIN, NUM, " ", nullptr, 11, 160, 11, 0, 13},
    {SLOT_MORPH_FRAMES_MAX, NUM, " ", nullptr, 11, 220, 11, 0, 13},
    {SLOT_MOTION_FILE, FILE_FIELD, "Motion File:", nullptr, 0, 0, 0, 0, 0},
    {SLOT_KEEP_MOTION, CHOICE, "Keep Motion Structure:", kYesNoItems, 14, 260, 14, 0, 15},
    {SLOT_PLACEMENT, CHOICE, "Placement option:", kPlacementItems, 0, 0, 0, 0, 0},
    {SLOT_TRANSITION, CHOICE, "Transition option:", kTransitionItems, 0, 0, 0, 0, 0},
    {SLOT_TRANSITION_VALUE, NUM, "Transition value:", nullptr, 0, 0, 0, 0, 0},
    {SLOT_START_FRAME, NUM, "Starting frame:   ", nullptr, 18, 180, 18, 0, 20},
    {SLOT_END_FRAME, NUM, "Ending frame:    ", nullptr, 18, 360, 18, 0, 20},
    {SLOT_BALANCING, CHOICE, "Transform Balancing mode:", kBalancingItems, 0, 0, 0, 0, 0},
    {SLOT_DISTRIBUTION, CHOICE, "Distribution mode:", kDistributionItems, 21, 260, 21, 0, 22},
    {SLOT_HIERARCHY, CHOICE, "Hierarchy mode:", kHierarchyItems, 0, 0, 0, 0, 0},
    {SLOT_START_COORD, FVEC, "Start Coord (X,Y,Z):  ", nullptr, 0, 0, 0, 0, 0},
    {SLOT_END_COORD, FVEC, "End Coord (X,Y,Z):    ", nullptr, 24, 340, 24, 0, 25},
    {SLOT_START_SCALING, FVEC, "Start Scaling (X,Y,Z):", nullptr, 0, 0, 0, 0, 0},
    {SLOT_END_SCALING, FVEC, "End Scaling (X,Y,Z):  ", nullptr, 26, 340, 26, 0, 27},
    {SLOT_START_ORIENT, FVEC, "Start Orient (H,P,B): ", nullptr, 0, 0, 0, 0, 0},
    {SLOT_END_ORIENT, FVEC, "End Orient (H,P,B):   ", nullptr, 28, 340, 28, 0, 29},
    {SLOT_START_VELOCITY, FVEC, "Start Velocity (T,C,B):", nullptr, 0, 0, 0, 0, 0},
    {SLOT_END_VELOCITY, FVEC, "End Velocity (T,C,B): ", nullptr, 30, 340, 30, 0, 31},
    {SLOT_LINEAR_VELOCITY, CHOICE, "Linear Velocity:", kLinearItems, 0, 0, 0, 0, 0},
    {SLOT_RANDOMIZE_LABEL, TEXT_LABEL, "Randomize :", nullptr, 0, 0, 0, 0, 0},
    {SLOT_RANDOMIZE_SCALING, BOOL, "Scaling:", nullptr, 33, 100, 33, -3, 38},
    {SLOT_RANDOMIZE_ORIENTATION, BOOL, "Orientation:", nullptr, 33, 200, 33, -3, 38},
    {SLOT_RANDOMIZE_POSITION, BOOL, "Position:", nullptr, 33, 310, 33, -3, 38},
    {SLOT_RANDOMIZE_VELOCITY, BOOL, "Velocity:", nullptr, 33, 400, 33, -3, 38},
    {SLOT_RANDOMIZE_MORPHING, BOOL, "Morphing:", nullptr, 33, 490, 33, -3, 38},
    {SLOT_SEEDS_LABEL, TEXT_LABEL, "Seeds :", nullptr, 0, 0, 0, 0, 0},
    {SLOT_SEED_SCALING, NUM, "", nullptr, 34, 0, kSeedsLabel, -3, 44},
    {SLOT_SEED_ORIENTATION, NUM, "", nullptr, 35, 0, kSeedsLabel, -3, 44},
    {SLOT_SEED_POSITION, NUM, "", nullptr, 36, 0, kSeedsLabel, -3, 44},
    {SLOT_SEED_VELOCITY, NUM, "", nullptr, 37, 0, kSeedsLabel, -3, 44},
    {SLOT_SEED_MORPHING, NUM, "", nullptr, 38, 0, kSeedsLabel, -3, 44},
    {SLOT_FILTER, CHOICE, "Filter Coordinates :", kFilterItems, 0, 0, 0, 0, 0},
    {SLOT_DIRECTION, CHOICE, "Filtering Direction :", kDirectionItems, 45, 300, 45, 0, 46},
};

// The six file fields in the order they are filled and read back, with their buffers.
const int kFileSlots[6] = {SLOT_TARGET_FILE, SLOT_OBJECT_FILE, SLOT_SCENE_FILE,
                           SLOT_MOTION_FILE, SLOT_MORPH_OBJECT, SLOT_MORPH_ENVELOPE};
char *fileBuffer(int slot) {
    switch (slot) {
        case SLOT_TARGET_FILE: return gPro.targetFileName;
        case SLOT_OBJECT_FILE: return gPro.objectFileName;
        case SLOT_SCENE_FILE: return gPro.sceneFileName;
        case SLOT_MOTION_FILE: return gPro.motionFileName;
        case SLOT_MORPH_OBJECT: return gPro.morphObjectFileName;
        default: return gPro.morphEnvelopeFileName;
    }
}

// Adds one control as its kind asks; value controls record their type code as the slot's kind.
PanelControl *addRowControl(PanelServices *ps, Panel *panel, const ControlRow &c) {
    struct Plain { const char *type; int32_t code; };
    static const Plain kPlain[] = {{nullptr, 0},
                                   {nullptr, 0},
                                   {nullptr, 0},
                                   {QDL_CONTROL_NUM, QDL_TYPE_INTEGER},
                                   {QDL_CONTROL_FLOAT, QDL_TYPE_FLOAT},
                                   {QDL_CONTROL_FVEC, QDL_TYPE_VECTOR},
                                   {QDL_CONTROL_BOOL, QDL_TYPE_BOOLEAN}};
    PanelControl *control;
    switch (c.kind) {
        case FILE_FIELD: return addFileControl(ps, panel, c.label);
        case TEXT_LABEL: return addTextControl(ps, panel, c.label);
        case CHOICE:
            control = addChoiceControl(ps, panel, c.label, c.items);
            if (control) gPro.settingKinds[c.slot] = QDL_TYPE_CHOICE;
            return control;
        default:
            control = addPlainControl(ps, panel, kPlain[c.kind].type, kPlain[c.kind].code, c.label);
            if (control) gPro.settingKinds[c.slot] = (unsigned char)kPlain[c.kind].code;
            return control;
    }
}

// Adds the 46 controls and places them, each group moved once its last member is added.
// PRO_OK, or PRO_NO_PANEL when the host refuses a control.
int buildControls(PanelServices *ps, Panel *panel, PanelControl *controls[kControlCount + 1]) {
    int32_t seedsX = 0, seedsY = 0;
    for (int n = 1; n <= kControlCount; ++n) {
        const ControlRow &c = kControls[n - 1];
        controls[n] = addRowControl(ps, panel, c);
        if (!controls[n]) return PRO_NO_PANEL;
        gPro.settingControls[c.slot] = controls[n];
        if (n == kSeedsLabel) controlPosition(controls[n], &seedsX, &seedsY);
        for (int m = 1; m <= n; ++m) {
            const ControlRow &placed = kControls[m - 1];
            if (placed.moveAfter != n) continue;
            // The anchor is read at the move, so an anchor moved before counts where it is now;
            // the seed fields take their y from the "Seeds :" label as it was when added.
            int32_t ax, ay;
            controlPosition(controls[placed.xAnchor], &ax, &ay);
            if (placed.yAnchor == kSeedsLabel) ay = seedsY;
            moveControl(controls[m], ax + placed.dx, ay + placed.dy);
        }
    }
    return PRO_OK;
}

// Writes every value slot that has a record into its control, its kind in the record's type.
void fillValueControls() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        PanelValue *v = gPro.settingValues[slot];
        PanelControl *control = gPro.settingControls[slot];
        if (gPro.settingKinds[slot] >= kKindNone || !v || !control) continue;
        v->type = gPro.settingKinds[slot];
        control->setControlValue(control, QDL_CONTROL_VALUE, v);
    }
}

// Copies every value control back into its slot's record, creating the record when needed.
void readValueControls() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        PanelControl *control = gPro.settingControls[slot];
        if (gPro.settingKinds[slot] >= kKindNone || !control) continue;
        if (!gPro.settingValues[slot])
            gPro.settingValues[slot] = (PanelValue *)calloc(1, sizeof(PanelValue));
        PanelValue *v = gPro.settingValues[slot];
        if (!v) continue;
        control->getControlValue(control, QDL_CONTROL_VALUE, v);
        v->type = gPro.settingKinds[slot];
    }
}

void updateMotionFileGiven() { gPro.motionFileGiven = gPro.motionFileName[0] != '\0' ? 1 : 0; }

// The panel's controls die with it: forget their references.
void forgetControls() {
    for (const ControlRow &c : kControls) gPro.settingControls[c.slot] = nullptr;
}

}  // namespace

int configurePanel(LookupServiceFunc lookupService, int firstTime) {
    PanelServices *ps = (PanelServices *)lookupService(QDL_SERVICE_PANELS, nullptr);
    MessageFuncs *messages = (MessageFuncs *)lookupService(QDL_SERVICE_MESSAGES, nullptr);
    char title[kNameBuffer + 64];
    snprintf(title, sizeof title, "Quendal3DPro Settings for %s", gPro.projectName);
    Panel *panel = ps ? ps->createPanel(title, ps) : nullptr;
    if (!panel) {
        showPanelError(messages, kNoPanelServices, kNoPanelServicesConsequence);
        return PRO_NO_PANEL;
    }
    PanelControl *controls[kControlCount + 1] = {};
    if (buildControls(ps, panel, controls) != PRO_OK) {
        showPanelError(messages, "Cannot create the Quendal3DPro settings panel!", nullptr);
        ps->destroyPanel(panel);
        forgetControls();
        return PRO_NO_PANEL;
    }
    int32_t height = centrePanel(ps, panel);
    ps->setPanelAttribute(panel, QDL_PANEL_HEIGHT, height - 100);

    fillValueControls();
    for (int slot : kFileSlots) writeTextControl(gPro.settingControls[slot], fileBuffer(slot));
    if (!firstTime) {
        ps->openPanel(panel, QDL_PANEL_BLOCKING);
        for (int slot : kFileSlots) readTextControl(gPro.settingControls[slot], fileBuffer(slot));
    }
    updateMotionFileGiven();
    readValueControls();
    ps->destroyPanel(panel);
    forgetControls();
    return PRO_OK;
}

}  // namespace qpro
