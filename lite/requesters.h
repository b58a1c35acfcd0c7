// The settings dialogue: the main requester hub and the eight group requesters.
#pragma once

#include "host/modeler_services.h"
#include "host/module.h"
#include "lite/messages.h"

namespace qlite {

// Results of the main requester.
enum MainRequesterResult { MAIN_CANCELLED = 0, MAIN_SHOW_AGAIN = 1, MAIN_GENERATE = 2 };

int runMainRequester(LookupServiceFunc lookupService, CommandSequence *cs);

// The groups of "Settings:", in the order of its items.
enum SettingsGroup {
    GROUP_GLOBAL = 0,
    GROUP_SCALING,
    GROUP_ROTATION,
    GROUP_OFFSET,
    GROUP_BENDING,
    GROUP_TWISTING,
    GROUP_TAPERING,
    GROUP_JITTER,
    GROUP_COUNT
};

// Shows the requester of `group` from the table of group requesters and, when it is accepted,
// reads its controls back into their slots (cancelling changes nothing).  The host's result of
// posting it: 0 when cancelled or not built, or for a `group` outside the table, which opens
// none; nonzero when accepted.
int editGroupSettings(int group, LookupServiceFunc lookupService);

// The eight group requesters by name, each `editGroupSettings` of its group; the command
// sequence is passed through and not used.  0 when cancelled or not built, nonzero when
// accepted.
int editGlobalSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editScalingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editRotationSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editOffsetSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editBendingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editTwistingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editTaperingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editJitterSettings(LookupServiceFunc lookupService, CommandSequence *cs);

// Takes a name into the project-name buffer; refuses (error line, name kept) one longer than
// the buffer holds.  LITE_OK when taken, LITE_NAME_TOO_LONG when refused.
int takeProjectName(const char *text, int32_t length);

}  // namespace qlite
