// "LWPanelServices": panels, their controls, the values the controls hold and the modal showing.
//
// Every handle handed to the plug-in is checked against the live panels and controls before it
// is used, so a stale or foreign handle is ignored instead of touching freed memory.
#include "headless/layout/panels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "headless/common/host_core.h"

namespace ql::detail {
struct HostControl;
}

// The opaque panel of the C interface.
struct Panel {
    std::string title;
    std::vector<std::unique_ptr<ql::detail::HostControl>> controls;
    int additions = 0;          // addControl calls so far, refused ones included
    int failingAddition = 0;    // the 1-based addition that must fail (0: none)
    int32_t x = 0, y = 0;
    int32_t width = -1, height = -1;  // set by the plug-in; -1 while computed
    bool open = false;
};

namespace ql {
namespace detail {

// One control: the C record first, so the record the plug-in holds leads back to it.
struct HostControl {
    PanelControl record{};
    Panel *panel = nullptr;
    int type = 0;
    std::string label;
    std::vector<std::string> items;  // choices
    qh::DialogValue value;           // starts all zero: 0, 0.0, (0,0,0), off, item 0, ""
    int32_t x = 0, y = 0;
};

}  // namespace detail

namespace {

using detail::HostControl;

struct PanelState {
    std::set<Panel *> panels;          // alive, owned here
    std::set<PanelControl *> controls; // alive, owned by their panels
    int32_t displayWidth = kDefaultDisplayWidth;
    int32_t displayHeight = kDefaultDisplayHeight;
};

PanelState &state() {
    static PanelState s;
    return s;
}

bool isPanel(Panel *panel) { return panel && state().panels.count(panel); }

// The host control behind a record the plug-in passes back, or null for an unknown record.
HostControl *hostControl(PanelControl *control) {
    if (!control || !state().controls.count(control)) return nullptr;
    return static_cast<HostControl *>(control->data);
}

// A file field's text as stored: at most the field's length.
std::string clipFileText(const char *text, size_t limit) {
    return std::string(text, strnlen(text, std::min<size_t>(limit, QDL_FILE_FIELD_LENGTH)));
}

// ---- control values -------------------------------------------------------------------------

// Attribute 4 set: the part of the record that the control's kind of value lives in.  A file
// field takes its text only from a text record, whose buffer is then read no further than the
// record's length field says (and never beyond the field's 255 characters).
void setValue(HostControl &c, const PanelValue &v) {
    switch (c.type) {
    case QDL_TYPE_TEXT: {
        const char *text = tvText(&v);
        if (v.type != QDL_TYPE_TEXT || !text) return;
        int32_t length = tvTextLength(&v);
        c.value.text = clipFileText(text, length > 0 ? size_t(length) : QDL_FILE_FIELD_LENGTH);
        return;
    }
    case QDL_TYPE_INTEGER:
    case QDL_TYPE_CHOICE: c.value.integer = v.integer; return;
    case QDL_TYPE_BOOLEAN: c.value.integer = v.integer != 0; return;
    case QDL_TYPE_FLOAT: c.value.vec[0] = v.vec[0]; return;
    case QDL_TYPE_VECTOR: std::copy(v.vec, v.vec + 3, c.value.vec); return;
    default: return;  // a label holds no value
    }
}

// Attribute 4 get: fills the type code and the value's own fields and leaves every other byte
// alone (the plug-in stores these records raw).  A file field copies its text into the text
// record's buffer, cut to the record's length field, and terminates it.
void getValue(const HostControl &c, PanelValue &v) {
    switch (c.type) {
    case QDL_TYPE_TEXT: {
        char *buffer = tvText(&v);
        int32_t length = tvTextLength(&v);
        if (v.type != QDL_TYPE_TEXT || !buffer || length < 0) return;
        size_t n = std::min({c.value.text.size(), size_t(length), size_t(QDL_FILE_FIELD_LENGTH)});
        std::memcpy(buffer, c.value.text.data(), n);
        buffer[n] = '\0';
        return;
    }
    case QDL_TYPE_INTEGER:
    case QDL_TYPE_CHOICE:
    case QDL_TYPE_BOOLEAN:
        v.type = c.type;
        v.integer = c.value.integer;
        return;
    case QDL_TYPE_FLOAT:
        v.type = c.type;
        v.vec[0] = c.value.vec[0];
        return;
    case QDL_TYPE_VECTOR:
        v.type = c.type;
        std::copy(c.value.vec, c.value.vec + 3, v.vec);
        return;
    default: return;
    }
}

void getControlValue(PanelControl *control, int attribute, PanelValue *value) {
    HostControl *c = hostControl(control);
    if (!c || !value) return;
    if (attribute == QDL_CONTROL_X || attribute == QDL_CONTROL_Y) {
        value->type = QDL_TYPE_INTEGER;
        value->integer = attribute == QDL_CONTROL_X ? c->x : c->y;
    } else if (attribute == QDL_CONTROL_VALUE) {
        getValue(*c, *value);
    }
}

// A text that cannot be copied for want of memory leaves the field as it was.
void setControlValue(PanelControl *control, int attribute, const PanelValue *value) {
    HostControl *c = hostControl(control);
    if (!c || !value) return;
    if (attribute == QDL_CONTROL_X) c->x = value->integer;
    else if (attribute == QDL_CONTROL_Y) c->y = value->integer;
    else if (attribute == QDL_CONTROL_VALUE) qh::guarded([&] { setValue(*c, *value); });
}

// ---- panels ---------------------------------------------------------------------------------

// The computed size: the controls' right and bottom edges plus the margin, at least the minimum.
int32_t computedWidth(const Panel &p) {
    int32_t w = kPanelMinWidth;
    for (const auto &c : p.controls) w = std::max(w, c->x + controlWidth(c->type) + kPanelMargin);
    return w;
}

int32_t computedHeight(const Panel &p) {
    int32_t h = kPanelMinHeight;
    for (const auto &c : p.controls) h = std::max(h, c->y + kControlHeight + kPanelMargin);
    return h;
}

int32_t panelWidth(const Panel &p) { return p.width >= 0 ? p.width : computedWidth(p); }
int32_t panelHeight(const Panel &p) { return p.height >= 0 ? p.height : computedHeight(p); }

// Out of memory, each entry answers its failure result (see qh::guarded): no panel, no control,
// a panel not shown; nothing is left half made.
Panel *createPanel(const char *title, PanelServices *) {
    return qh::guarded<Panel *>(nullptr, [&]() -> Panel * {
        std::string t = title ? title : "";
        if (qh::takeCreateFailure(t)) return nullptr;
        auto panel = std::make_unique<Panel>();
        panel->title = t;
        panel->failingAddition = qh::takeAddControlFailure(t);
        state().panels.insert(panel.get());
        return panel.release();
    });
}

// Copies what the control needs from the description at once: the caller reuses the record
// and its item list right afterwards.
PanelControl *addControlUnguarded(Panel *panel, const char *typeName,
                                  const ControlDescription *description, const char *label) {
    if (!isPanel(panel)) return nullptr;
    panel->additions++;
    int type = controlTypeCode(typeName);
    if (type == 0 || panel->additions == panel->failingAddition) return nullptr;

    auto c = std::make_unique<HostControl>();
    c->panel = panel;
    c->type = type;
    c->label = label ? label : "";
    if (type == QDL_TYPE_CHOICE && description && description->data.items)
        for (const char *const *item = description->data.items; *item; ++item)
            c->items.emplace_back(*item);
    c->x = 10;
    c->y = 10 + 25 * int32_t(panel->controls.size());
    c->record.data = c.get();
    c->record.getControlValue = getControlValue;
    c->record.setControlValue = setControlValue;

    PanelControl *record = &c->record;
    // The panel's list has room before the record is known as alive, so a control is either in
    // both or in neither.
    panel->controls.reserve(panel->controls.size() + 1);
    state().controls.insert(record);
    panel->controls.push_back(std::move(c));
    return record;
}

PanelControl *addControl(Panel *panel, const char *typeName, const ControlDescription *description,
                         const char *label) {
    return qh::guarded<PanelControl *>(nullptr,
                                       [&] { return addControlUnguarded(panel, typeName, description, label); });
}

// The modal showing: the dialog machinery edits a copy of the controls, which is then taken
// over as the controls' values.  A panel has no cancel, so the answer is not examined.
int showPanel(Panel *panel) {
    std::vector<qh::DialogControl> shown;
    for (const auto &c : panel->controls) {
        qh::DialogControl d;
        d.label = c->label;
        d.type = c->type;
        d.items = c->items;
        d.value = c->value;
        d.valueControl = c->type != QDL_TYPE_TEXTLINES;
        d.maxText = c->type == QDL_TYPE_TEXT ? QDL_FILE_FIELD_LENGTH : 0;
        d.x = c->x;
        d.y = c->y;
        shown.push_back(std::move(d));
    }
    qh::PanelGeometry geometry{panel->x, panel->y, panelWidth(*panel), panelHeight(*panel)};
    panel->open = true;
    qh::showDialog(panel->title, shown, &geometry);
    panel->open = false;

    // Taken over without copying, so either every control gets its new value or none does.
    for (size_t i = 0; i < panel->controls.size() && i < shown.size(); ++i) {
        HostControl &c = *panel->controls[i];
        if (c.type == QDL_TYPE_TEXTLINES) continue;
        qh::DialogValue &v = shown[i].value;
        if (c.type == QDL_TYPE_TEXT)
            v.text.resize(strnlen(v.text.c_str(), std::min<size_t>(v.text.size(), QDL_FILE_FIELD_LENGTH)));
        c.value = std::move(v);
        if (c.type == QDL_TYPE_BOOLEAN) c.value.integer = c.value.integer != 0;
    }
    return 1;
}

int openPanel(Panel *panel, int) {
    if (!isPanel(panel)) return 0;
    return qh::guarded(0, [&] { return showPanel(panel); });
}

void closePanel(Panel *panel) {
    if (isPanel(panel)) panel->open = false;
}

void destroyPanel(Panel *panel) {
    if (!isPanel(panel)) return;
    for (auto &c : panel->controls) state().controls.erase(&c->record);
    state().panels.erase(panel);
    delete panel;
}

int32_t getPanelAttribute(Panel *panel, int code) {
    if (!isPanel(panel)) return 0;
    switch (code) {
    case QDL_PANEL_X: return panel->x;
    case QDL_PANEL_Y: return panel->y;
    case QDL_PANEL_WIDTH: return panelWidth(*panel);
    case QDL_PANEL_HEIGHT: return panelHeight(*panel);
    default: return 0;
    }
}

void setPanelAttribute(Panel *panel, int code, int32_t value) {
    if (!isPanel(panel)) return;
    switch (code) {
    case QDL_PANEL_X: panel->x = value; break;
    case QDL_PANEL_Y: panel->y = value; break;
    case QDL_PANEL_WIDTH: panel->width = std::max<int32_t>(value, 0); break;
    case QDL_PANEL_HEIGHT: panel->height = std::max<int32_t>(value, 0); break;
    default: break;
    }
}

void displayMetrics(int32_t *width, int32_t *height) {
    if (width) *width = state().displayWidth;
    if (height) *height = state().displayHeight;
}

PanelServices gPanelServices = {nullptr,       createPanel,       addControl,
                                openPanel,     closePanel,        destroyPanel,
                                getPanelAttribute, setPanelAttribute, displayMetrics};

}  // namespace

int controlTypeCode(const char *typeName) {
    static const struct {
        const char *name;
        int code;
    } kTypes[] = {{QDL_CONTROL_FILE, QDL_TYPE_TEXT},       {QDL_CONTROL_NUM, QDL_TYPE_INTEGER},
                  {QDL_CONTROL_FLOAT, QDL_TYPE_FLOAT},     {QDL_CONTROL_FVEC, QDL_TYPE_VECTOR},
                  {QDL_CONTROL_BOOL, QDL_TYPE_BOOLEAN},    {QDL_CONTROL_CHOICE, QDL_TYPE_CHOICE},
                  {QDL_CONTROL_TEXT, QDL_TYPE_TEXTLINES}};
    if (!typeName) return 0;
    for (const auto &t : kTypes)
        if (std::strcmp(typeName, t.name) == 0) return t.code;
    return 0;
}

int controlWidth(int typeCode) {
    switch (typeCode) {
    case QDL_TYPE_TEXT: return 250;       // label and a 25-character field
    case QDL_TYPE_INTEGER: return 150;
    case QDL_TYPE_FLOAT: return 150;
    case QDL_TYPE_VECTOR: return 330;     // label and three number fields
    case QDL_TYPE_BOOLEAN: return 90;
    case QDL_TYPE_CHOICE: return 200;
    case QDL_TYPE_TEXTLINES: return 180;  // label only
    default: return 0;
    }
}

PanelServices *panelService() { return &gPanelServices; }

void setDisplaySize(int32_t width, int32_t height) {
    state().displayWidth = width;
    state().displayHeight = height;
}

void destroyAllPanels() {
    std::vector<Panel *> alive(state().panels.begin(), state().panels.end());
    for (Panel *p : alive) destroyPanel(p);
}

}  // namespace ql
