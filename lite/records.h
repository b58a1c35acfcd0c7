// Builders for the value records passed to Modeler commands, and the one way commands are run.
#pragma once

#include <string.h>

#include "lite/state.h"

namespace qlite {

// A vector argument taken from a setting's three components, whatever its type code says.
inline RequestValue vectorOfSlot(int slot) {
    const RequestValue &s = gLite.settings[slot];
    return tvVector(s.vec[0], s.vec[1], s.vec[2]);
}

// A float argument taken from a setting's float field.
inline RequestValue floatOfSlot(int slot) { return tvFloat(gLite.settings[slot].vec[0]); }

// Index of a choice setting, the value of an integer setting.
inline int settingIndex(int slot) { return gLite.settings[slot].integer; }
inline double settingFloat(int slot) { return gLite.settings[slot].vec[0]; }
inline bool settingOn(int slot) { return gLite.settings[slot].integer == CHOICE_YES; }

// Runs one of the looked-up commands; 0 or the host's error code.
inline int runCommand(CommandSequence *cs, CommandIndex command, int argCount,
                      const RequestValue *args, int selectionMode, RequestValue *result) {
    return cs->executeCommand(cs->data, gLite.commandCodes[command], argCount, args,
                              selectionMode, result);
}

// Runs a command on the pasted copy (selection mode 1) with a scratch result record that
// nobody reads; 0 or the host's error code.
inline int runOnCopy(CommandSequence *cs, CommandIndex command, int argCount,
                     const RequestValue *args) {
    RequestValue scratch;
    memset(&scratch, 0, sizeof scratch);
    return runCommand(cs, command, argCount, args, QDL_SELECT_USER, &scratch);
}

}  // namespace qlite
