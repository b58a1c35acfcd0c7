// "Info Messages" and the host's own lines: errors (the plug-in's `error` messages, the lines a
// host knows as failures, the host's own complaints) on standard error, information on standard
// output, never on top of a progress line.
#include <cstdio>

#include "host_core.h"

namespace qh {

namespace {

// An error is printed before anything is allocated for it, so the plug-in's own message about
// memory running out still reaches the user when the log event cannot be made.
void showMessage(bool errorKind, const char *text, const char *second) {
    HostCore &c = core();
    const char *shown = text ? text : "";
    const char *kind = errorKind ? "error" : "info";
    bool failure = errorKind || (c.isFailureLine && c.isFailureLine(shown));
    if (failure) noteRunFailure();
    clearProgressLine();
    std::fflush(stdout);
    std::FILE *to = failure ? stderr : stdout;
    std::fprintf(to, "%s: %s\n", kind, shown);
    if (second) std::fprintf(to, "%s: %s\n", kind, second);
    std::fflush(to);
    redrawProgressLine();
    c.log.write(Json{{"ev", "message"},
                     {"kind", kind},
                     {"text", shown},
                     {"second", second ? Json(second) : Json(nullptr)}});
}

void messageInfo(const char *text, const char *second) {
    guarded([&] { showMessage(false, text, second); });
}
void messageError(const char *text, const char *second) {
    guarded([&] { showMessage(true, text, second); });
}

MessageFuncs gMessages = {messageInfo, messageError};

}  // namespace

MessageFuncs *messageService() { return &gMessages; }

void noteRunFailure() { core().runFailed = true; }

void hostLine(bool error, const std::string &text) {
    clearProgressLine();
    std::fflush(stdout);
    std::FILE *to = error ? stderr : stdout;
    std::fprintf(to, "%s\n", text.c_str());
    std::fflush(to);
    redrawProgressLine();
}

}  // namespace qh
