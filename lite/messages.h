// Messages to the user and the result codes of the activation and its stages.
#pragma once

namespace qlite {

// Result codes of the plug-in's functions: 0 for success.  The positive ones are also the codes
// the activation returns to the host (beside the code of a host command that failed); the
// negative ones are outcomes of single steps, which their callers turn into a positive code or
// a message and never pass to the host.
enum LiteResult {
    LITE_OK = 0,
    LITE_WRONG_VERSION = 1,
    LITE_MISSING_SERVICE = 2,
    LITE_STOPPED = 4,
    LITE_TEMPLATE_OR_LAYER = 5,
    LITE_NO_CLIPBOARD_OBJECT = 6,

    LITE_NO_MEMORY = -1,      // a table could not be allocated
    LITE_NAME_TOO_LONG = -2,  // a project name longer than its buffer holds, refused
    LITE_FILE_FAILED = -3,    // a project file could not be written or read (after its message)
    LITE_CANCELLED = -4       // the user closed a dialogue without choosing
};

// The line every stage shows when the host gives no mesh-edit session.
constexpr const char kNoSession[] = "Could not open a mesh-edit session.";

// One line through the message service's info or error operation (nothing without a service).
void showInfo(const char *text);
void showError(const char *text);
// An error with a second line telling the consequence.
void showErrorLines(const char *text, const char *second);

}  // namespace qlite
