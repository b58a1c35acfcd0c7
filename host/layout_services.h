/*
 * Services that the Layout host offers to the "LayoutGeneric" plug-in.
 *
 * The activation's local record is a `GenericLayout`; the message and panel services are fetched
 * by name through `lookupService`.  A record that `lookupService` answers stays valid until the
 * activation that was given that `lookupService` returns; the plug-in looks its records up again
 * in its next activation.  Panels and their controls live until the plug-in destroys them, and
 * may be kept from one activation to the next.
 */
#ifndef QDL_HOST_LAYOUT_SERVICES_H
#define QDL_HOST_LAYOUT_SERVICES_H

#include <stdint.h>

#include "messages.h"
#include "values.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QDL_SERVICE_PANELS "LWPanelServices"
#define QDL_CLASS_LAYOUT_GENERIC "LayoutGeneric"

/* The activation's local record, valid until the activation returns. */
typedef struct GenericLayout {
    void *data;
    /* Loads a scene file into the package; the plug-in ignores the result. */
    int (*loadScene)(void *data, const char *file, const char *name);
} GenericLayout;

/* Control type names passed to `addControl`. */
#define QDL_CONTROL_FILE "FileControl"      /* code 1, width 25 */
#define QDL_CONTROL_NUM "NumControl"        /* code 2 */
#define QDL_CONTROL_FLOAT "FloatControl"    /* code 3 */
#define QDL_CONTROL_FVEC "FVecControl"      /* code 6 */
#define QDL_CONTROL_BOOL "BoolControl"      /* code 8 */
#define QDL_CONTROL_CHOICE "ChoiceControl"  /* code 9, item list, 0 */
#define QDL_CONTROL_TEXT "TextControl"      /* code 12, list of lines */

/* Panel attributes. */
enum { QDL_PANEL_X = 0, QDL_PANEL_Y = 1, QDL_PANEL_WIDTH = 2, QDL_PANEL_HEIGHT = 3 };
/* Control attributes, exchanged through a `PanelValue`: positions in its integer field. */
enum { QDL_CONTROL_X = 0, QDL_CONTROL_Y = 1, QDL_CONTROL_VALUE = 4 };
/* The flags of `openPanel` (the only value defined): shown modally, the call returns when the
 * user closes the panel. */
enum { QDL_PANEL_BLOCKING = 1 };

/* File fields hold at most this many characters. */
#define QDL_FILE_FIELD_LENGTH 255

typedef struct Panel Panel;

/* A control on a panel; its value and position move through its own two operations. */
typedef struct PanelControl {
    void *data;
    void (*getControlValue)(struct PanelControl *control, int attribute, PanelValue *value);
    void (*setControlValue)(struct PanelControl *control, int attribute, const PanelValue *value);
} PanelControl;

/* "LWPanelServices". */
typedef struct PanelServices {
    void *data;
    Panel *(*createPanel)(const char *title, struct PanelServices *services);
    /* Null when the host refuses the control.  Description and label are copied at once. */
    PanelControl *(*addControl)(Panel *panel, const char *typeName,
                                const ControlDescription *description, const char *label);
    /* Shows the panel as `flags` says (QDL_PANEL_BLOCKING: modally, returning when the user
     * closes it); the controls keep the values the user gave them.  1 when it was shown, 0 for
     * a panel the host does not know. */
    int (*openPanel)(Panel *panel, int flags);
    void (*closePanel)(Panel *panel);
    void (*destroyPanel)(Panel *panel);
    int32_t (*getPanelAttribute)(Panel *panel, int code);
    void (*setPanelAttribute)(Panel *panel, int code, int32_t value);
    void (*displayMetrics)(int32_t *width, int32_t *height);
} PanelServices;

#ifdef __cplusplus
}
#endif

#endif
