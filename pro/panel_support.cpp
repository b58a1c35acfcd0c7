// Control descriptions, value exchange, positions and centring on host panels.
#include "pro/panel_support.h"

#include <string.h>

#include "pro/state.h"

namespace qpro {

namespace {

// The empty list of lines a text control shows: only its label.
const char *const kNoLines[] = {nullptr};

// Clears the whole value before setting type and integer, so the words an integer does not use
// reach the host as zero. The readers below also start from it, so a host that writes nothing back
// yields 0.
PanelValue integerValue(int32_t v) {
    PanelValue value;
    memset(&value, 0, sizeof value);
    value.type = QDL_TYPE_INTEGER;
    value.integer = v;
    return value;
}

}  // namespace

void showPanelError(MessageFuncs *messages, const char *text, const char *second) {
    // Both the service table and its error entry are checked; if either is null the message is
    // dropped silently.
    if (messages && messages->error) messages->error(text, second);
}

PanelControl *addFileControl(PanelServices *ps, Panel *panel, const char *label) {
    ControlDescription d = {};
    d.type = QDL_TYPE_TEXT;
    d.data.width = 25;
    return ps->addControl(panel, QDL_CONTROL_FILE, &d, label);
}

PanelControl *addChoiceControl(PanelServices *ps, Panel *panel, const char *label,
                               const char *const *items) {
    ControlDescription d = {};
    d.type = QDL_TYPE_CHOICE;
    d.data.items = items;
    return ps->addControl(panel, QDL_CONTROL_CHOICE, &d, label);
}

PanelControl *addTextControl(PanelServices *ps, Panel *panel, const char *label) {
    ControlDescription d = {};
    d.type = QDL_TYPE_TEXTLINES;
    d.data.items = kNoLines;
    return ps->addControl(panel, QDL_CONTROL_TEXT, &d, label);
}

PanelControl *addPlainControl(PanelServices *ps, Panel *panel, const char *typeName, int32_t code,
                              const char *label) {
    ControlDescription d = {};
    d.type = code;
    return ps->addControl(panel, typeName, &d, label);
}

void writeTextControl(PanelControl *control, char *buffer) {
    PanelValue v = textValue(buffer);
    control->setControlValue(control, QDL_CONTROL_VALUE, &v);
}

// The buffer must hold at least kNameLength + 1 bytes, because the last line writes at index
// kNameLength however short the text is.
void readTextControl(PanelControl *control, char *buffer) {
    PanelValue v = textValue(buffer);
    control->getControlValue(control, QDL_CONTROL_VALUE, &v);
    // A host may answer with a reference to its own copy instead of filling the buffer.
    const char *answer = tvText(&v);
    // A null answer leaves the buffer as the host left it, and an answer that is the buffer itself
    // needs no copy.
    if (answer && answer != buffer) copyName(buffer, answer);
    buffer[kNameLength] = '\0';
}

int32_t readIntegerControl(PanelControl *control) {
    // The result 0 can mean either a real 0 or a host that left the value untouched.
    PanelValue v = integerValue(0);
    control->getControlValue(control, QDL_CONTROL_VALUE, &v);
    return v.integer;
}

void controlPosition(PanelControl *control, int32_t *x, int32_t *y) {
    PanelValue v = integerValue(0);
    control->getControlValue(control, QDL_CONTROL_Y, &v);
    *y = v.integer;
    // Starts again from 0, so that y cannot pass for x if the host leaves the value unwritten.
    v = integerValue(0);
    control->getControlValue(control, QDL_CONTROL_X, &v);
    *x = v.integer;
}

void moveControl(PanelControl *control, int32_t x, int32_t y) {
    PanelValue v = integerValue(x);
    control->setControlValue(control, QDL_CONTROL_X, &v);
    v = integerValue(y);
    control->setControlValue(control, QDL_CONTROL_Y, &v);
}

// The size is read at the call, so a later change of size needs another call. A display 1920 wide
// and a panel 400 wide give x = 760; a panel of 901 on a display of 800 gives -101 / 2 = -50, so
// it overhangs both sides.
int32_t centrePanel(PanelServices *ps, Panel *panel) {
    int32_t displayWidth = 0, displayHeight = 0;
    ps->displayMetrics(&displayWidth, &displayHeight);
    int32_t width = ps->getPanelAttribute(panel, QDL_PANEL_WIDTH);
    int32_t height = ps->getPanelAttribute(panel, QDL_PANEL_HEIGHT);
    ps->setPanelAttribute(panel, QDL_PANEL_X, (displayWidth - width) / 2);
    ps->setPanelAttribute(panel, QDL_PANEL_Y, (displayHeight - height) / 2);
    return height;
}

}  // namespace qpro
