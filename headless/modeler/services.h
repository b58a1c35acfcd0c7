// The Modeler host's service records over its one model: the CommandSequence handed to each
// activation (commands and mesh-edit sessions), "LWM: Dynamic Request", "LWM: State Query",
// "File Request" and "Weight Maps".  The plug-in calls plain C functions without user data, so the records reach
// the model through the one bound here.
#pragma once

#include "host/modeler_services.h"
#include "model.h"

namespace qm {

// The model every service acts on; bound once before the plug-in is loaded.
void bindModel(Model *model);
Model &boundModel();

// The activation's local record.
CommandSequence *commandSequence();
// Sessions still open (the plug-in never ended them); `endOpenSessions` releases them.
size_t openSessionCount();
void endOpenSessions();

DynamicRequestFuncs *requestService();
StateQueryFuncs *stateQueryService();
WeightMapFuncs *weightMapService();
int fileRequest(const char *title, const char *name, const char *folder, char *buffer, int length);

// Binds the model and offers every service the Modeler host has, the shared "Info Messages"
// and "LWM: Dynamic Monitor" included.
void offerModelerServices(Model &model);

}  // namespace qm
