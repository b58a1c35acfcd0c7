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
// slot its control's initial value.  Always returns 0.
int configurePanel(LookupServiceFunc lookupService, int firstTime);

// Writes the scene file from the loaded project and the settings; 1 when the scene was written,
// 0 when production stopped (with one message) before writing anything or the write failed.
int produceScene();

}  // namespace qpro
