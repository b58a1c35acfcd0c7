// The command driver: the activation of "QuendalLite/Pro" and the helpers the other stages use.
#pragma once

#include "host/modeler_services.h"
#include "host/module.h"

// Result codes of the activation and of the stages.
enum LiteResult {
    LITE_OK = 0,
    LITE_WRONG_VERSION = 1,
    LITE_MISSING_SERVICE = 2,
    LITE_STOPPED = 4,
    LITE_TEMPLATE_OR_LAYER = 5,
    LITE_NO_CLIPBOARD_OBJECT = 6
};

// The activation: one whole generation from the settings dialogue to the surfacing template.
int activateQuendal(int32_t version, LookupServiceFunc lookupService, void *local,
                    void *serverData);

// One line through the message service's info or error operation.
void showInfo(const char *text);
void showError(const char *text);
// An error with a second line telling the consequence.
void showErrorLines(const char *text, const char *second);

// Fills the command-code table, in table order.
void lookupCommands(CommandSequence *cs);

// The copy count of this run: template points for "At Every Point", else "Number Of Copies:".
int countCopies(CommandSequence *cs);

// Sets the location count and runs the sampler of the "Locations:" mode; 0 or its error.
int gatherLocations(LookupServiceFunc lookupService, CommandSequence *cs);
