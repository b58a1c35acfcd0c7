// The settings dialogue: the main requester hub and the eight group requesters.
#pragma once

#include "host/modeler_services.h"
#include "host/module.h"

namespace qlite {

// Results of the main requester.
enum MainRequesterResult { MAIN_CANCELLED = 0, MAIN_SHOW_AGAIN = 1, MAIN_GENERATE = 2 };

int runMainRequester(LookupServiceFunc lookupService, CommandSequence *cs);

// Each group requester gives 0 when cancelled or not built, nonzero when accepted.
int editGlobalSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editScalingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editRotationSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editOffsetSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editBendingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editTwistingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editTaperingSettings(LookupServiceFunc lookupService, CommandSequence *cs);
int editJitterSettings(LookupServiceFunc lookupService, CommandSequence *cs);

// Takes a name into the project-name buffer; refuses (error line, name kept) one longer than
// the buffer holds.  0 when taken, -1 when refused.
int takeProjectName(const char *text, int32_t length);

}  // namespace qlite
