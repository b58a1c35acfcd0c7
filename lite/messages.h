// Messages to the user and the result codes of the activation and its stages.
#pragma once

namespace qlite {

// Result codes of the activation and of the stages.
enum LiteResult {
    LITE_OK = 0,
    LITE_WRONG_VERSION = 1,
    LITE_MISSING_SERVICE = 2,
    LITE_STOPPED = 4,
    LITE_TEMPLATE_OR_LAYER = 5,
    LITE_NO_CLIPBOARD_OBJECT = 6
};

// One line through the message service's info or error operation (nothing without a service).
void showInfo(const char *text);
void showError(const char *text);
// An error with a second line telling the consequence.
void showErrorLines(const char *text, const char *second);

}  // namespace qlite
