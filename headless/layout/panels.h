// "LWPanelServices" of the Layout host: panels whose controls hold values, get placed in rows
// and are shown modally through the shared dialog machinery (a script or the terminal).
//
// Placement and size model:
// - A new control sits at x = 10, y = 10 + 25 × (the number of controls already on the panel).
// - Every control is `kControlHeight` high and has a fixed width by type (`controlWidth`): the
//   label plus its field, e.g. a file field of 25 characters is 250 wide.
// - A panel's width and height enclose the right and bottom edges of its controls, at their
//   current positions, plus a margin of 10, and are at least 200 × 100.  Once the plug-in sets
//   the width or height, that value sticks (never below 0).
// - A new panel is at (0, 0) until the plug-in moves it.
//
// Values: a new control reports zero (0, 0.0, (0, 0, 0), off, the first item, the empty text).
// Booleans hold 0 or 1; file fields hold up to `QDL_FILE_FIELD_LENGTH` characters.
#pragma once

#include <cstdint>

#include "host/layout_services.h"

namespace ql {

inline constexpr int kControlHeight = 20;
inline constexpr int kPanelMargin = 10;
inline constexpr int kPanelMinWidth = 200;
inline constexpr int kPanelMinHeight = 100;
inline constexpr int kDefaultDisplayWidth = 1600;
inline constexpr int kDefaultDisplayHeight = 1200;

// The type code of a control type name ("FileControl" 1, ... "TextControl" 12), 0 when unknown.
int controlTypeCode(const char *typeName);

// The fixed width of a control of the type code.
int controlWidth(int typeCode);

// The record the host offers as "LWPanelServices".
PanelServices *panelService();

// What `displayMetrics` answers (`--display WxH`).
void setDisplaySize(int32_t width, int32_t height);

// Destroys every panel the plug-in left alive (called when the host finishes).
void destroyAllPanels();

}  // namespace ql
