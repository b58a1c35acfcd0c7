// Copy placement: the copy stage and the surfacing stage.
#pragma once

#include <stdint.h>

#include "host/modeler_services.h"
#include "host/module.h"
#include "lite/messages.h"

namespace qlite {

// The copy stage: hides the model, writes the project file on "Save", makes every copy and
// shows the model again, also when it ends early.  LITE_OK, LITE_STOPPED when stopped (or the
// project file could not be written), LITE_MISSING_SERVICE without a monitor service, else the
// failing command's code.
int createCopies(LookupServiceFunc lookupService, CommandSequence *cs);

// Makes copy `index`: paste, transform, align, move, hide, step the monitor.  LITE_OK,
// LITE_STOPPED when the user stopped, else the failing command's code after its message.
int placeCopy(CommandSequence *cs, Monitor *monitor, int index, const RequestValue *location,
              const RequestValue *hideArgument);

// The surfacing stage: pastes into an empty layer and saves the project's object file.  LITE_OK,
// LITE_TEMPLATE_OR_LAYER without an empty layer (or for a name too long for the object file),
// LITE_NO_CLIPBOARD_OBJECT when the clipboard is empty, LITE_MISSING_SERVICE without a monitor
// service, LITE_STOPPED when stopped, else the failing PASTE's or SAVE's code; nothing is saved
// after a failure.
int createSurfacingTemplate(LookupServiceFunc lookupService, CommandSequence *cs);

// What `findEmptyLayer` found.
enum EmptyLayerResult {
    EMPTY_LAYER_FOUND = 0,
    EMPTY_LAYER_NONE = 1,
    EMPTY_LAYER_NO_STATE_QUERY = 2,
    EMPTY_LAYER_NO_SETLAYER = 3
};

// Looks for an empty layer just above the highest edited one, wrapping around, and makes it
// the edited layer; none when "setlayer" fails.  The chosen layer's mask goes to `mask` (0 when
// none).
int findEmptyLayer(LookupServiceFunc lookupService, CommandSequence *cs, uint32_t *mask);

}  // namespace qlite
