// The Layout plug-in's entry points and top-level operations.
#pragma once

#include <stdint.h>

#include "host/module.h"
#include "pro/messages.h"

extern "C" {
// Module start-up (returns QDL_STARTUP_OK) and shut-down.
int moduleStartup(void);
void moduleShutdown(void);
// The "Quendal3DPro" server: shows the main panel until DONE; always returns 0.
int layoutActivate(int32_t version, LookupServiceFunc lookupService, void *local, void *serverData);
}

namespace qpro {

// Builds the settings panel; with `firstTime` set it is never shown and only gives every value
// slot its control's initial value.  PRO_OK, or PRO_NO_PANEL after the panel's error line (the
// slots then keep what they held).
int configurePanel(LookupServiceFunc lookupService, int firstTime);

// Writes the scene file from the loaded project and the settings; PRO_OK when the scene was
// written.  Otherwise, after one message: PRO_REFUSED (the settings, or no target sets) or the
// target file's code before anything was written; PRO_CANNOT_CREATE, PRO_NO_MEMORY,
// PRO_CANNOT_WRITE or PRO_OUT_OF_RANGE when the scene file was not put in place (the previous
// one then stays as it was).
int produceScene();

}  // namespace qpro
