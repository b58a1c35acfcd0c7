// "Info Messages" and the host's own lines: errors (the plug-in's `error` messages, the lines a
// host knows as failures, the host's own complaints) on standard error, information on standard
// output, never on top of a progress line.  A message that repeats the one just printed is
// counted instead of printed again (a motion file that cannot be read is reported once per
// copy), and the count follows when anything else is printed.
#include <cstdio>
#include <cstring>

#include "host_core.h"

namespace qh {

namespace {

// The message printed last, while nothing else has been printed after it, and how many times
// it has come again since.
struct LastMessage {
    bool held = false;
    bool errorKind = false;
    bool hasSecond = false;
    std::string text, second;
    std::FILE *stream = nullptr;
    long repeats = 0;
};
LastMessage gLast;

bool repeatsLast(bool errorKind, const char *text, const char *second) {
    return gLast.held && gLast.errorKind == errorKind && gLast.text == text &&
           gLast.hasSecond == (second != nullptr) && (!second || gLast.second == second);
}

// An error is printed before anything is allocated for it, so the plug-in's own message about
// memory running out still reaches the user when the log event cannot be made.
void showMessage(bool errorKind, const char *text, const char *second) {
    HostCore &c = core();
    const char *shown = text ? text : "";
    const char *kind = errorKind ? "error" : "info";
    bool failure = errorKind || (c.isFailureLine && c.isFailureLine(shown));
    if (failure) noteRunFailure();
    if (repeatsLast(errorKind, shown, second)) {
        ++gLast.repeats;
    } else {
        flushRepeatedMessage();
        clearProgressLine();
        std::fflush(stdout);
        std::FILE *to = failure ? stderr : stdout;
        std::fprintf(to, "%s: %s\n", kind, shown);
        if (second) std::fprintf(to, "%s: %s\n", kind, second);
        std::fflush(to);
        if (c.hintFor) {
            std::string hint = c.hintFor(shown);
            if (!hint.empty()) {
                std::fflush(stdout);
                std::fprintf(stderr, "%s: hint: %s\n", c.program.c_str(), hint.c_str());
                std::fflush(stderr);
            }
        }
        redrawProgressLine();
        gLast.held = false;
        gLast.errorKind = errorKind;
        gLast.hasSecond = second != nullptr;
        gLast.text = shown;
        gLast.second = second ? second : "";
        gLast.stream = to;
        gLast.repeats = 0;
        gLast.held = true;
    }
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

// Allocates nothing: it also runs on the way out after memory ran short.
void flushRepeatedMessage() {
    bool had = gLast.held && gLast.repeats > 0;
    gLast.held = false;
    if (!had) return;
    clearProgressLine();
    std::fflush(stdout);
    if (gLast.repeats == 1) std::fprintf(gLast.stream, "(the same message 1 more time)\n");
    else std::fprintf(gLast.stream, "(the same message %ld more times)\n", gLast.repeats);
    std::fflush(gLast.stream);
    gLast.repeats = 0;
    redrawProgressLine();
}

void hostLine(bool error, const std::string &text) {
    flushRepeatedMessage();
    clearProgressLine();
    std::fflush(stdout);
    std::FILE *to = error ? stderr : stdout;
    std::fprintf(to, "%s\n", text.c_str());
    std::fflush(to);
    redrawProgressLine();
}

}  // namespace qh
