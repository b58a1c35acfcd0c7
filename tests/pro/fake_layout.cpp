// The fake Layout host: panel toolkit, messages and scene loading, recorded for the tests.
#include "fake_layout.h"

#include <string.h>

#include <algorithm>
#include <stdexcept>

#include "pro/plugin.h"

// Plays the Layout host in process: function tables backed by one global Host, which keeps the
// panels, calls, messages and scene loads for tests to inspect. A test calls reset() first,
// because that fills the tables lookupService hands out, then queues steps with expect() and runs
// the plug-in with activate(). Each openPanel call takes the front step if its title matches and
// lets it edit the controls as a user would. The plug-in reads and writes those same controls
// through getValue and setValue.
FakeControl &Panel::byLabel(const std::string &label) {
    FakeControl *found = nullptr;
    for (auto &c : controls) {
        // Text-line controls are skipped, so one may share its label with a value control without
        // making the lookup ambiguous.
        if (c->label != label || c->code == QDL_TYPE_TEXTLINES) continue;
        if (found) throw std::runtime_error("ambiguous label " + label);
        found = c.get();
    }
    if (!found) throw std::runtime_error("no control labelled '" + label + "' on " + title);
    return *found;
}

// The toolkit encloses its controls with a margin of 10 (at least 200 × 100); a control is
// taken as 150 × 20 pixels.
int32_t Panel::naturalWidth() const {
    int32_t w = 200;
    // A control at x = 10 needs 170, so the floor of 200 holds until some x passes 40.
    for (auto &c : controls) w = std::max(w, c->x + 150 + 10);
    return w;
}
int32_t Panel::naturalHeight() const {
    int32_t h = 100;
    for (auto &c : controls) h = std::max(h, c->y + 20 + 10);
    return h;
}

namespace fake {

namespace {

Host gHost;

// Finds the control by address and gives its 1-based place on its panel, or 0 if no panel holds
// it. Destroyed panels stay in panelsMade, so their controls are still found.
int indexOf(const FakeControl *c) {
    for (auto &p : gHost.panelsMade)
        for (size_t i = 0; i < p->controls.size(); ++i)
            if (p->controls[i].get() == c) return (int)i + 1;
    return 0;
}

void getValue(PanelControl *control, int attribute, PanelValue *value) {
    FakeControl *c = (FakeControl *)control;
    gHost.calls.push_back({"get", indexOf(c), attribute, 0});
    if (attribute == QDL_CONTROL_X || attribute == QDL_CONTROL_Y) {
        value->integer = attribute == QDL_CONTROL_X ? c->x : c->y;
        return;
    }
    if (c->code == QDL_TYPE_TEXT) {
        char *buffer = tvText(value);
        size_t n = std::min<size_t>(c->text.size(), (size_t)tvTextLength(value));
        memcpy(buffer, c->text.data(), n);
        // The terminator goes after the n copied bytes, so the buffer needs room for one byte more
        // than tvTextLength reports.
        buffer[n] = '\0';
        return;
    }
    value->type = c->code;
    value->integer = c->value.integer;
    memcpy(value->vec, c->value.vec, sizeof value->vec);
}

void setValue(PanelControl *control, int attribute, const PanelValue *value) {
    FakeControl *c = (FakeControl *)control;
    gHost.calls.push_back({"set", indexOf(c), attribute, value->integer});
    if (attribute == QDL_CONTROL_X) c->x = value->integer;
    else if (attribute == QDL_CONTROL_Y) c->y = value->integer;
    else if (c->code == QDL_TYPE_TEXT) c->text = std::string(tvText(value)).substr(0, 255);
    else {
        c->value.integer = value->integer;
        memcpy(c->value.vec, value->vec, sizeof c->value.vec);
    }
}

Panel *createPanel(const char *title, PanelServices *) {
    gHost.calls.push_back({std::string("createPanel:") + title});
    // The call is already recorded here, so a refused panel appears in calls but not in
    // panelsMade.
    if (gHost.failCreateTitle == title) return nullptr;
    gHost.panelsMade.push_back(std::make_unique<Panel>());
    gHost.panelsMade.back()->title = title;
    return gHost.panelsMade.back().get();
}

PanelControl *addControl(Panel *panel, const char *typeName, const ControlDescription *d,
                         const char *label) {
    ++gHost.addCount;
    gHost.calls.push_back({std::string("addControl:") + label, (int)panel->controls.size() + 1});
    // The count was raised first, so it starts at 1 and the default failAddControl of 0 matches
    // nothing. A refused control is not stored, and the next one takes its index and y.
    if (gHost.addCount == gHost.failAddControl) return nullptr;
    auto c = std::make_unique<FakeControl>();
    c->record.data = c.get();
    c->record.getControlValue = getValue;
    c->record.setControlValue = setValue;
    c->typeName = typeName;
    c->label = label;
    c->code = d->type;
    if (d->type == QDL_TYPE_CHOICE)
        for (const char *const *i = d->data.items; *i; ++i) c->items.push_back(*i);
    if (d->type == QDL_TYPE_TEXTLINES && d->data.items && d->data.items[0])
        throw std::runtime_error("text control with lines");
    if (d->type == QDL_TYPE_TEXT) c->width = d->data.width;
    c->x = 10;
    // Computed before the control is stored: the first lands at y = 10, the third at 10 + 25 × 2 =
    // 60.
    c->y = 10 + 25 * (int32_t)panel->controls.size();
    panel->controls.push_back(std::move(c));
    // The control is held by unique_ptr, so this address stays valid when the vector grows.
    return &panel->controls.back()->record;
}

int openPanel(Panel *panel, int flags) {
    gHost.calls.push_back({"open:" + panel->title, 0, flags});
    panel->opened++;
    // Only the front step is compared; a step queued for another title stays there and makes this
    // showing unexpected.
    if (gHost.script.empty() || gHost.script.front().first != panel->title) {
        gHost.unexpected.push_back(panel->title);
        // Nobody to answer the main panel: finish the activation rather than loop.
        for (auto &c : panel->controls)
            if (c->code == QDL_TYPE_CHOICE && c->label.empty()) c->value.integer = 4;
        return 1;
    }
    UserStep step = gHost.script.front().second;
    // Removed before it runs, so a panel opened from inside the step meets the next one.
    gHost.script.pop_front();
    step(*panel);
    return 1;
}

void closePanel(Panel *panel) {
    gHost.calls.push_back({"close:" + panel->title});
    panel->closed++;
}
void destroyPanel(Panel *panel) {
    gHost.calls.push_back({"destroy:" + panel->title});
    // Only marked, not freed, so tests can still inspect the panel until reset().
    panel->destroyed = true;
}
int32_t getPanelAttribute(Panel *panel, int code) {
    // Any code other than x, y or width is answered as the height.
    int32_t v = code == QDL_PANEL_X        ? panel->x
                : code == QDL_PANEL_Y      ? panel->y
                : code == QDL_PANEL_WIDTH  ? panel->naturalWidth()
                : panel->height >= 0 ? panel->height : panel->naturalHeight();
    gHost.calls.push_back({"panelGet", 0, code, v});
    return v;
}
void setPanelAttribute(Panel *panel, int code, int32_t value) {
    gHost.calls.push_back({"panelSet", 0, code, value});
    if (code == QDL_PANEL_X) panel->x = value;
    if (code == QDL_PANEL_Y) panel->y = value;
    if (code == QDL_PANEL_HEIGHT) panel->height = value;
}
void displayMetrics(int32_t *w, int32_t *h) {
    *w = gHost.displayWidth;
    *h = gHost.displayHeight;
}

void info(const char *text, const char *second) {
    gHost.log.push_back({"info", text, second ? second : "(null)"});
}
void error(const char *text, const char *second) {
    gHost.log.push_back({"error", text, second ? second : "(null)"});
}

int loadScene(void *, const char *file, const char *name) {
    gHost.scenesLoaded.push_back(std::string(file) + "|" + name);
    return 1;
}

void *lookupService(const char *name, void *) {
    std::string n = name;
    if (n == QDL_SERVICE_PANELS && gHost.offerPanels) return &gHost.panels;
    if (n == QDL_SERVICE_MESSAGES && gHost.offerMessages) return &gHost.messages;
    return nullptr;
}

}  // namespace

std::vector<std::string> Host::infos() const {
    std::vector<std::string> out;
    for (auto &m : log)
        if (m.kind == "info") out.push_back(m.text);
    return out;
}

Panel *Host::lastPanel(const std::string &title) {
    // Newest first, since the same title may have been created several times.
    for (auto it = panelsMade.rbegin(); it != panelsMade.rend(); ++it)
        if ((*it)->title == title) return it->get();
    return nullptr;
}

Host &host() { return gHost; }

void reset() {
    // Rebuilt in place, so references from host() stay usable, while panels and controls obtained
    // earlier are gone.
    gHost.~Host();
    new (&gHost) Host();
    gHost.panels = {nullptr, createPanel, addControl, openPanel, closePanel, destroyPanel,
                    getPanelAttribute, setPanelAttribute, displayMetrics};
    gHost.messages = {info, error};
    gHost.layout = {nullptr, loadScene};
}

LookupServiceFunc lookup() { return lookupService; }

void expect(const std::string &title, UserStep step) { gHost.script.emplace_back(title, std::move(step)); }

void mainAction(int action, const std::string &projectName) {
    expect("Quendal3DPro Layout Plug-in (V1.0)", [action, projectName](Panel &p) {
        // "\x01" means leave the field alone, which lets an empty name stand for clearing it.
        if (projectName != "\x01") setText(p.byLabel("Project File:"), projectName);
        setInteger(p.byLabel(""), action);
    });
}

int activate() { return layoutActivate(1, lookupService, &gHost.layout, nullptr); }

void setText(FakeControl &c, const std::string &text) { c.text = text.substr(0, 255); }
void setInteger(FakeControl &c, int32_t v) { c.value.integer = v; }
void setFloat(FakeControl &c, double v) { c.value.vec[0] = v; }
void setVector(FakeControl &c, double x, double y, double z) {
    c.value.vec[0] = x;
    c.value.vec[1] = y;
    c.value.vec[2] = z;
}

}  // namespace fake
