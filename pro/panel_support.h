// Small operations on host panels and controls that both of the plug-in's panels use.
#pragma once

#include <stdint.h>

#include "host/layout_services.h"

namespace qpro {

// The two lines a panel shows when the host gives no panel services.
constexpr const char kNoPanelServices[] = "Cannot access LightWave Panel Services Plug-in";
constexpr const char kNoPanelServicesConsequence[] = "to create interface!";

// An error through the message service `messages` (nothing without one), with a second line
// telling the consequence or none.
void showPanelError(MessageFuncs *messages, const char *text, const char *second);

// Adds a control with the description (type code, further word, 0) that its type asks for.
PanelControl *addFileControl(PanelServices *ps, Panel *panel, const char *label);
PanelControl *addChoiceControl(PanelServices *ps, Panel *panel, const char *label,
                               const char *const *items);
PanelControl *addTextControl(PanelServices *ps, Panel *panel, const char *label);
// Num, Float, FVec and Bool controls: the type code and no further words.
PanelControl *addPlainControl(PanelServices *ps, Panel *panel, const char *typeName, int32_t code,
                              const char *label);

// A file field's text to and from a name buffer (255 characters and the terminator).
void writeTextControl(PanelControl *control, char *buffer);
void readTextControl(PanelControl *control, char *buffer);

// A control's integer value (the choice index of the main panel's action).
int32_t readIntegerControl(PanelControl *control);

// A control's position: y is read before x.
void controlPosition(PanelControl *control, int32_t *x, int32_t *y);
// Moves a control: x first, then y.
void moveControl(PanelControl *control, int32_t x, int32_t y);

// Centres the panel on the display (signed divisions truncating toward zero) and answers the
// height the host computed for it.
int32_t centrePanel(PanelServices *ps, Panel *panel);

}  // namespace qpro
