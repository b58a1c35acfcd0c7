// The Modeler plug-in's module-level state: everything that lives from loading to unloading,
// and the tables of the run in progress.  There is exactly one instance, `gLite`.
#pragma once

#include <stdint.h>

#include "base/random.h"
#include "host/modeler_services.h"
#include "host/values.h"
#include "lite/settings.h"

namespace qlite {

// Modeler commands in the order in which they are looked up at each activation.
enum CommandIndex {
    CMD_SEL_HIDE = 0,
    CMD_SEL_UNHIDE,
    CMD_PASTE,
    CMD_SCALE,
    CMD_ROTATE,
    CMD_JITTER,
    CMD_TRIPLE,
    CMD_MOVE,
    CMD_BEND,
    CMD_TWIST,
    CMD_TAPER,
    CMD_FIXEDFLEX,
    CMD_SAVE,
    COMMAND_COUNT
};

// Names of the commands, indexed by `CommandIndex`.
extern const char *const kCommandNames[COMMAND_COUNT];

// Bytes of the project-name buffer, terminator included, and the longest name it holds.
enum { PROJECT_NAME_BYTES = 288, PROJECT_NAME_MAX = PROJECT_NAME_BYTES - 1 };
// The object file name is built in 256 bytes: the longest name that still takes ".lwo".
enum { OBJECT_NAME_BYTES = 256, OBJECT_PROJECT_NAME_MAX = OBJECT_NAME_BYTES - 5 };
// Bytes of the density map name's buffer, terminator included, and the longest name it holds.
enum { DENSITY_MAP_NAME_BYTES = 256, DENSITY_MAP_NAME_MAX = DENSITY_MAP_NAME_BYTES - 1 };

struct LiteState {
    // Host records and codes, looked up afresh at each activation.
    MessageFuncs *messages;
    int commandCodes[COMMAND_COUNT];

    // Settings and the requester tables that describe them.
    RequestValue settings[SETTING_SLOT_COUNT];
    ControlDescription descriptions[SETTING_SLOT_COUNT];
    const char *choiceItems[16];  // the one item list all choices share, refilled per choice
    int controlHandles[SETTING_SLOT_COUNT];

    HostRandom random = {HOST_RANDOM_INITIAL_STATE};
    char projectName[PROJECT_NAME_BYTES];
    char densityMapName[DENSITY_MAP_NAME_BYTES];  // "" for none

    // The number of locations the sampler is asked for.
    int locationCount;
    // Set by the location stage when the minimum distance left room for fewer copies than were
    // asked for: the copy and surfacing stages then make `copiesFit` copies.  Cleared at the
    // start of each generation.
    bool copiesCut;
    int copiesFit;

    // Tables of one run, zero-filled when allocated and released when the run ends.
    int copyCount;
    CoordinateSet *copyLocations;
    CoordinateSet *copyNormals;
};

extern LiteState gLite;

// Puts the state back to how a freshly loaded module has it (all zero, generator at 1).
void resetLiteState();

// Allocates the two per-run tables for `count` copies; LITE_OK, or LITE_NO_MEMORY with nothing
// held (also for a count that is not positive, which no table holds).
int allocateCopyTables(int count);
// Releases the per-run tables (safe to call when none are held).
void releaseCopyTables();

}  // namespace qlite
