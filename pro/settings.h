// Slot numbers of the Layout plug-in's scene settings.
//
// Every setting lives in one numbered slot of the state's `settingValues`; the slot number is
// also the record's position in a project file, so these numbers never change.  Slots that are
// not listed hold no value (kind 200).
#pragma once

namespace qpro {

enum SettingSlot {
    SLOT_PROJECT_FILE = 2,      // main panel "Project File:" (`projectName`)
    SLOT_TARGET_FILE = 4,       // "Target File:" (`targetFileName`)
    SLOT_OBJECT_FILE = 5,       // "Object File:" (`objectFileName`)
    SLOT_SCENE_FILE = 6,        // "Scene File:" (`sceneFileName`)
    SLOT_ACTION = 7,            // main panel action choice
    SLOT_PLACEMENT = 9,         // "Placement option:"
    SLOT_TRANSITION = 11,       // "Transition option:"
    SLOT_MOTION_FILE = 12,      // "Motion File:" (`motionFileName`)
    SLOT_START_FRAME = 13,      // "Starting frame:   "
    SLOT_END_FRAME = 14,        // "Ending frame:    "
    SLOT_TRANSITION_VALUE = 15, // "Transition value:"
    SLOT_BALANCING = 16,        // "Transform Balancing mode:"
    SLOT_RANDOMIZE_SCALING = 17,     // "Scaling:"
    SLOT_RANDOMIZE_ORIENTATION = 18, // "Orientation:"
    SLOT_RANDOMIZE_POSITION = 19,    // "Position:"
    SLOT_RANDOMIZE_VELOCITY = 20,    // "Velocity:"
    SLOT_RANDOMIZE_MORPHING = 21,    // "Morphing:"
    SLOT_SEED_SCALING = 22,
    SLOT_SEED_ORIENTATION = 23,
    SLOT_SEED_POSITION = 24,
    SLOT_SEED_VELOCITY = 25,
    SLOT_SEED_MORPHING = 26,    // shown, saved and loaded; production never reads it
    SLOT_MORPH_OBJECT = 27,     // "Morph Obj.:" (`morphObjectFileName`)
    SLOT_MORPH_ENVELOPE = 28,   // "Morph Env.:" (`morphEnvelopeFileName`)
    SLOT_MORPH_BEHAVIOR = 29,   // "Morph Behavior:"
    SLOT_MORPH_SURFACES = 30,   // "Morph Surfaces:"
    SLOT_MORPH_PERCENT_MIN = 31,
    SLOT_MORPH_PERCENT_MAX = 32,
    SLOT_MORPH_FRAMES_MIN = 33,
    SLOT_MORPH_FRAMES_MAX = 34,
    SLOT_KEEP_MOTION = 35,      // "Keep Motion Structure:"
    SLOT_FILTER = 36,           // "Filter Coordinates :"
    SLOT_DIRECTION = 37,        // "Filtering Direction :"
    SLOT_HIERARCHY = 38,        // "Hierarchy mode:"
    SLOT_START_COORD = 39,      // "Start Coord (X,Y,Z):  "
    SLOT_END_COORD = 40,        // "End Coord (X,Y,Z):    "
    SLOT_START_SCALING = 41,    // "Start Scaling (X,Y,Z):"
    SLOT_END_SCALING = 42,      // "End Scaling (X,Y,Z):  "
    SLOT_START_ORIENT = 43,     // "Start Orient (H,P,B): "
    SLOT_END_ORIENT = 44,       // "End Orient (H,P,B):   "
    SLOT_START_VELOCITY = 45,   // "Start Velocity (T,C,B):"
    SLOT_END_VELOCITY = 46,     // "End Velocity (T,C,B): "
    SLOT_LINEAR_VELOCITY = 47,  // "Linear Velocity:"
    SLOT_RANDOMIZE_LABEL = 48,  // "Randomize :"
    SLOT_SEEDS_LABEL = 49,      // "Seeds :"
    SLOT_DISTRIBUTION = 50,     // "Distribution mode:"
    SLOT_MORPH_PERCENT_LABEL = 51,
    SLOT_MORPH_FRAMES_LABEL = 52
};

// Choice indexes, in the order of each choice's items.
enum PlacementOption { PLACEMENT_SINGULAR = 0, PLACEMENT_SCATTERED, PLACEMENT_RANDOM, PLACEMENT_TRANSFORM };
enum TransitionOption { TRANSITION_ONE_BY_ONE = 0, TRANSITION_ALL_AT_ONCE, TRANSITION_RANDOM, TRANSITION_CHUNKS };
enum BalancingMode { BALANCING_ON = 0, BALANCING_OFF = 1 };
enum FilterAxis { FILTER_X = 0, FILTER_Y, FILTER_Z, FILTER_NONE };
enum FilterDirection { DIRECTION_NEGATIVE = 0, DIRECTION_POSITIVE = 1 };
enum HierarchyMode { HIERARCHY_NONE = 0, HIERARCHY_BASIC, HIERARCHY_MOTION, HIERARCHY_RANDOM };
enum DistributionMode { DISTRIBUTION_LINEAR = 0, DISTRIBUTION_VARIATION, DISTRIBUTION_RANDOM };
enum MorphBehavior { MORPH_STOP = 0, MORPH_REPEAT, MORPH_RESET };
// The item indexes of the "Yes" / "No" popups ("Morph Surfaces:", "Keep Motion Structure:"):
// "Yes" is the first item.
enum YesNoItem { ITEM_YES = 0, ITEM_NO = 1 };
enum LinearVelocity { LINEAR_OFF = 0, LINEAR_ON = 1 };

// The main panel's actions.
enum MainAction { ACTION_LOAD = 0, ACTION_SAVE, ACTION_CONFIGURE, ACTION_PRODUCE, ACTION_DONE };

}  // namespace qpro
