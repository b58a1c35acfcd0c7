// The command driver: the activation of "QuendalLite/Pro" and the helpers the other stages use.
#pragma once

#include "host/modeler_services.h"
#include "host/module.h"
#include "lite/messages.h"

namespace qlite {

// The activation: one whole generation from the settings dialogue to the surfacing template.
int activateQuendal(int32_t version, LookupServiceFunc lookupService, void *local,
                    void *serverData);

// Counts the points of the layers `layers` names (QDL_LAYERS_...) in a mesh-edit session of its
// own; -1 when the host gives no session.
int countPoints(CommandSequence *cs, int layers);

// Fills the command-code table, in table order.
void lookupCommands(CommandSequence *cs);

// The copy count of this run: template points for "At Every Point", else "Number Of Copies:".
int countCopies(CommandSequence *cs);

}  // namespace qlite
