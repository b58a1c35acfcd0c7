/*
 * A tiny "LayoutGeneric" plug-in that exercises the Layout host's panel services the way the
 * real plug-in does: it builds a panel of every control type, places one control by hand,
 * centres the panel on the display, presets two values, opens it, reports what it reads back
 * through "Info Messages" and finally asks the host to load the scene named in its file field.
 */
#include <stdio.h>
#include <string.h>

#include "host/layout_services.h"

#define PROBE_TITLE "Layout Host Probe"

static MessageFuncs *messages;

/* One info line, when the message service is there. */
static void say(const char *text) {
    if (messages) messages->info(text, NULL);
}

/* Adds a control with the description its type needs; reports a refusal. */
static PanelControl *add(PanelServices *ps, Panel *panel, int n, const char *typeName, int code,
                         const char *const *items, const char *label) {
    ControlDescription d;
    char line[64];
    PanelControl *c;
    memset(&d, 0, sizeof d);
    d.type = code;
    if (items) d.data.items = items;
    else if (code == QDL_TYPE_TEXT) d.data.width = 25;
    c = ps->addControl(panel, typeName, &d, label);
    if (!c) {
        snprintf(line, sizeof line, "control %d refused", n);
        say(line);
    }
    return c;
}

static void getValue(PanelControl *c, int attribute, PanelValue *v, int type) {
    memset(v, 0, sizeof *v);
    v->type = type;
    if (c) c->getControlValue(c, attribute, v);
}

/* Reports every control's value in one line. */
static void reportValues(const char *when, PanelControl **c) {
    char scene[QDL_FILE_FIELD_LENGTH + 1], line[600];
    PanelValue v;
    int count, enabled, mode;
    double scale, offset[3];

    memset(&v, 0, sizeof v);
    scene[0] = '\0';
    tvSetText(&v, scene, QDL_FILE_FIELD_LENGTH);
    if (c[0]) c[0]->getControlValue(c[0], QDL_CONTROL_VALUE, &v);
    getValue(c[1], QDL_CONTROL_VALUE, &v, QDL_TYPE_INTEGER);
    count = v.integer;
    getValue(c[2], QDL_CONTROL_VALUE, &v, QDL_TYPE_FLOAT);
    scale = v.vec[0];
    getValue(c[3], QDL_CONTROL_VALUE, &v, QDL_TYPE_VECTOR);
    memcpy(offset, v.vec, sizeof offset);
    getValue(c[4], QDL_CONTROL_VALUE, &v, QDL_TYPE_BOOLEAN);
    enabled = v.integer;
    getValue(c[5], QDL_CONTROL_VALUE, &v, QDL_TYPE_CHOICE);
    mode = v.integer;
    snprintf(line, sizeof line,
             "%s: scene=[%s] length=%d count=%d scale=%.17g offset=%.17g,%.17g,%.17g enabled=%d mode=%d",
             when, scene, (int)strlen(scene), count, scale, offset[0], offset[1], offset[2], enabled,
             mode);
    say(line);
}

static int activate(int32_t version, LookupServiceFunc lookup, void *local, void *serverData) {
    static const char *const modes[] = {"Alpha", "Beta", "Gamma", NULL};
    const char *items[4];
    GenericLayout *layout = (GenericLayout *)local;
    PanelServices *ps;
    Panel *panel;
    PanelControl *c[7];
    PanelValue v;
    char scene[QDL_FILE_FIELD_LENGTH + 1], line[400];
    int32_t dw, dh, pw, ph, result;

    (void)version;
    (void)serverData;
    messages = (MessageFuncs *)lookup(QDL_SERVICE_MESSAGES, 0);
    ps = (PanelServices *)lookup(QDL_SERVICE_PANELS, 0);
    if (!ps) {
        say("no panel service");
        return 0;
    }
    panel = ps->createPanel(PROBE_TITLE, ps);
    if (!panel) {
        say("createPanel gave no panel");
        return 0;
    }

    c[0] = add(ps, panel, 1, QDL_CONTROL_FILE, QDL_TYPE_TEXT, NULL, "Scene File:");
    c[1] = add(ps, panel, 2, QDL_CONTROL_NUM, QDL_TYPE_INTEGER, NULL, "Count:");
    c[2] = add(ps, panel, 3, QDL_CONTROL_FLOAT, QDL_TYPE_FLOAT, NULL, "Scale:");
    c[3] = add(ps, panel, 4, QDL_CONTROL_FVEC, QDL_TYPE_VECTOR, NULL, "Offset:");
    c[4] = add(ps, panel, 5, QDL_CONTROL_BOOL, QDL_TYPE_BOOLEAN, NULL, "Enabled:");
    /* The item list lives on the stack and is overwritten at once: the host must have copied it. */
    memcpy(items, modes, sizeof items);
    c[5] = add(ps, panel, 6, QDL_CONTROL_CHOICE, QDL_TYPE_CHOICE, items, "Mode:");
    items[0] = items[1] = items[2] = "overwritten";
    c[6] = add(ps, panel, 7, QDL_CONTROL_TEXT, QDL_TYPE_TEXTLINES, NULL, "Note:");

    reportValues("initial", c);

    /* "Count:" goes on the row of "Scene File:", 260 to the right, as the real plug-in places. */
    if (c[0] && c[1]) {
        getValue(c[0], QDL_CONTROL_Y, &v, QDL_TYPE_INTEGER);
        int32_t y = v.integer;
        getValue(c[0], QDL_CONTROL_X, &v, QDL_TYPE_INTEGER);
        v.integer += 260;
        c[1]->setControlValue(c[1], QDL_CONTROL_X, &v);
        v.integer = y;
        c[1]->setControlValue(c[1], QDL_CONTROL_Y, &v);
    }

    /* Centre on the display, then make it 50 taller. */
    ps->displayMetrics(&dw, &dh);
    pw = ps->getPanelAttribute(panel, QDL_PANEL_WIDTH);
    ph = ps->getPanelAttribute(panel, QDL_PANEL_HEIGHT);
    ps->setPanelAttribute(panel, QDL_PANEL_X, (dw - pw) / 2);
    ps->setPanelAttribute(panel, QDL_PANEL_Y, (dh - ph) / 2);
    ps->setPanelAttribute(panel, QDL_PANEL_HEIGHT, ph + 50);
    snprintf(line, sizeof line, "display %dx%d panel %dx%d at %d,%d height now %d", (int)dw, (int)dh,
             (int)pw, (int)ph, (int)ps->getPanelAttribute(panel, QDL_PANEL_X),
             (int)ps->getPanelAttribute(panel, QDL_PANEL_Y),
             (int)ps->getPanelAttribute(panel, QDL_PANEL_HEIGHT));
    say(line);

    /* Preset the file field and the count. */
    strcpy(scene, "preset.lws");
    memset(&v, 0, sizeof v);
    tvSetText(&v, scene, QDL_FILE_FIELD_LENGTH);
    if (c[0]) c[0]->setControlValue(c[0], QDL_CONTROL_VALUE, &v);
    memset(&v, 0, sizeof v);
    v.type = QDL_TYPE_INTEGER;
    v.integer = 7;
    if (c[1]) c[1]->setControlValue(c[1], QDL_CONTROL_VALUE, &v);

    ps->openPanel(panel, 1);
    reportValues("after", c);

    /* The file field again, into a buffer that says it holds 4 characters. */
    memset(scene, 'Z', sizeof scene);
    memset(&v, 0, sizeof v);
    tvSetText(&v, scene, 4);
    if (c[0]) c[0]->getControlValue(c[0], QDL_CONTROL_VALUE, &v);
    scene[sizeof scene - 1] = '\0';
    snprintf(line, sizeof line, "short read: [%s] then %c", scene, scene[5]);
    say(line);

    memset(&v, 0, sizeof v);
    scene[0] = '\0';
    tvSetText(&v, scene, QDL_FILE_FIELD_LENGTH);
    if (c[0]) c[0]->getControlValue(c[0], QDL_CONTROL_VALUE, &v);
    ps->closePanel(panel);
    ps->destroyPanel(panel);

    if (scene[0] && strcmp(scene, "preset.lws") != 0) {
        result = layout->loadScene(layout->data, scene, scene);
        snprintf(line, sizeof line, "loadScene gave %d", (int)result);
        say(line);
    }
    return 0;
}

static int startup(void) { return QDL_STARTUP_OK; }
static void shutdown(void) {}

static const ServerRecord servers[] = {
    {QDL_CLASS_LAYOUT_GENERIC, "LayoutHostProbe", activate},
    {NULL, NULL, NULL},
};

QDL_EXPORT const ModuleDescriptor _mod_descrip = {
    QDL_MODULE_SYNC, QDL_MODULE_FORMAT, QDL_MODULE_MACHINE, startup, shutdown, servers,
};
