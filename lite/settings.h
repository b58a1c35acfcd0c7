// Slot numbers of the settings table: 106 value records, one per requester control that holds a
// setting.  The numbers are fixed; every reader addresses a setting by its slot.
#pragma once

namespace qlite {

enum SettingSlot {
    // Scaling
    SLOT_SCALE = 1,
    SLOT_SCALE_MIN = 2,
    SLOT_SCALE_MAX = 3,
    SLOT_SCALE_UNIFORM = 4,
    SLOT_SCALE_CENTER = 5,
    SLOT_SCALE_VARY = 6,
    SLOT_SCALE_DIST_MIN = 7,
    SLOT_SCALE_DIST_MAX = 8,
    SLOT_SCALE_VARIATION = 83,  // "% Variation:" of the Scaling group, kept in a free slot
    // Rotation
    SLOT_ROTATE = 9,
    SLOT_ROTATE_MIN = 10,
    SLOT_ROTATE_MAX = 11,
    SLOT_ROTATE_CENTER = 12,
    SLOT_ROTATE_VARY = 13,
    SLOT_ROTATE_DIST_MIN = 14,
    SLOT_ROTATE_DIST_MAX = 15,
    SLOT_ROTATE_VARIATION = 16,
    // Offset
    SLOT_OFFSET = 17,
    SLOT_OFFSET_MIN = 18,
    SLOT_OFFSET_MAX = 19,
    SLOT_OFFSET_VARY = 20,
    SLOT_OFFSET_DIST_MIN = 21,
    SLOT_OFFSET_DIST_MAX = 22,
    SLOT_OFFSET_VARIATION = 23,
    // Jitter
    SLOT_JITTER = 24,
    SLOT_JITTER_MIN = 25,
    SLOT_JITTER_MAX = 26,
    SLOT_JITTER_TYPE = 27,
    SLOT_JITTER_CENTER = 28,
    SLOT_JITTER_VARY = 29,
    SLOT_JITTER_DIST_MIN = 30,
    SLOT_JITTER_DIST_MAX = 31,
    SLOT_JITTER_VARIATION = 32,
    // Main requester
    SLOT_SETTINGS_GROUP = 33,
    SLOT_PROJECT_NAME = 35,
    SLOT_PROJECT_ACTION = 36,
    SLOT_CONTINUE = 38,
    // Global
    SLOT_COPY_COUNT = 39,
    SLOT_LOCATIONS = 40,
    SLOT_ALIGN = 41,
    SLOT_ANGLE_DEPENDENT = 42,
    SLOT_ANGLE_LIMIT = 43,
    SLOT_TRIPLE = 44,
    SLOT_RANDOM_SEED = 45,
    SLOT_KEEP_SEED = 46,
    SLOT_SURFACING_TEMPLATE = 47,
    SLOT_DENSITY_MAP = 84,   // "Density Weight Map (Polygons only):", a text with its own buffer
    SLOT_MIN_DISTANCE = 85,  // "Minimum Distance (Polygons only):", 0 for none
    // Tapering
    SLOT_TAPER = 49,
    SLOT_TAPER_AXIS = 50,
    SLOT_TAPER_START = 51,
    SLOT_TAPER_END = 52,
    SLOT_TAPER_MIN = 53,
    SLOT_TAPER_MAX = 54,
    SLOT_TAPER_CENTER = 55,
    SLOT_TAPER_VARY = 56,
    SLOT_TAPER_DIST_MIN = 57,
    SLOT_TAPER_DIST_MAX = 58,
    SLOT_TAPER_VARIATION = 59,
    // Twisting
    SLOT_TWIST = 60,
    SLOT_TWIST_AXIS = 61,
    SLOT_TWIST_START = 62,
    SLOT_TWIST_END = 63,
    SLOT_TWIST_MIN = 64,
    SLOT_TWIST_MAX = 65,
    SLOT_TWIST_CENTER = 66,
    SLOT_TWIST_VARY = 67,
    SLOT_TWIST_DIST_MIN = 68,
    SLOT_TWIST_DIST_MAX = 69,
    SLOT_TWIST_VARIATION = 70,
    // Bending
    SLOT_BEND = 71,
    SLOT_BEND_AXIS = 72,
    SLOT_BEND_START = 73,
    SLOT_BEND_END = 74,
    SLOT_BEND_MIN = 75,
    SLOT_BEND_MAX = 76,
    SLOT_BEND_DIRECTION = 77,
    SLOT_BEND_CENTER = 78,
    SLOT_BEND_VARY = 79,
    SLOT_BEND_DIST_MIN = 80,
    SLOT_BEND_DIST_MAX = 81,
    SLOT_BEND_VARIATION = 82,

    SETTING_SLOT_COUNT = 106
};

// Choice indexes that readers compare against.
enum { CHOICE_NO = 0, CHOICE_YES = 1 };
enum { LOCATIONS_ON_POLYGONS = 0, LOCATIONS_ALONG_EDGES = 1, LOCATIONS_AT_EVERY_POINT = 2 };
enum { ACTION_NEW = 0, ACTION_LOAD = 1, ACTION_SAVE = 2, ACTION_BROWSE = 3 };
enum { MAIN_CONTINUE = 0, MAIN_COMPLETED = 1 };

}  // namespace qlite
