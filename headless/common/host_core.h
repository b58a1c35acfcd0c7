// The core that both headless hosts share: options, the plug-in loader, the script, the JSON
// Lines log, the service registry behind `lookupService`, messages, dialogs shown from a script
// or on the terminal, the file requester's answers, the progress monitor and the run loop.
//
// Each host process has exactly one `HostCore` (see `core()`): the plug-ins call plain C
// functions without user data, so the services reach the host's state through it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/module.h"
#include "host/modeler_services.h"

namespace qh {

using Json = nlohmann::ordered_json;

// Exit codes of both hosts.
enum ExitCode {
    kExitFinished = 0,
    kExitWriteFailed = 1,  // a file the host must write (the model, the log) could not be written
    kExitUsage = 2,
    kExitScriptMismatch = 3,
    kExitRefused = 4,
    kExitPluginFailed = 5,   // the plug-in reported a failure (see HostHooks), or a service
                             // of the host ran out of memory
    kExitInterrupted = 130   // Ctrl-C
};

// ---- options --------------------------------------------------------------------------------

struct CommonOptions {
    std::string plugin;   // --plugin PATH (default: the library built beside the host)
    std::string script;   // --script FILE
    std::string log;      // --log FILE
    std::string record;   // --record FILE: the session written as a script that replays it
    int32_t hostVersion = 1;            // --host-version N
    std::set<std::string> without;      // --without SERVICE (repeatable)
};

// ---- the JSON Lines log ---------------------------------------------------------------------

class EventLog {
public:
    bool open(const std::string &path);  // false when the file cannot be created
    bool enabled() const { return file_ != nullptr; }
    // Writes one event as a line, flushed at once so nothing is lost on an early exit.
    void write(const Json &event);
    ~EventLog();

private:
    std::FILE *file_ = nullptr;
    std::string path_;
};

// ---- the script -----------------------------------------------------------------------------

struct DialogEntry {
    std::string title;
    std::string press = "ok";  // "ok" or "cancel"
    Json set = Json::object(); // address -> value, in the script's order
    std::string fail;          // "", "create" or "add_control"
    int control = 0;           // with "add_control": the 1-based addition that fails
};

// One run of a script: what the host answers during one activation.
struct ScriptRun {
    std::vector<DialogEntry> dialogs;
    std::vector<std::optional<std::string>> files;  // null = cancel
    std::optional<int64_t> stopAtStep;              // 1-based, over all monitors of the run
    std::optional<int64_t> failCall;                // 0-based command execution of the run
    int failCode = 0;
};

struct Script {
    std::vector<ScriptRun> runs;
};

// Parses a script; on failure returns nullopt with a one-line reason.
std::optional<Script> loadScript(const std::string &path, std::string *error);

// How deep a script's values may nest (the outermost object or list is level 1).  The JSON
// library copies, compares and prints values by recursion, so a deeper value could overflow
// the stack.
constexpr int kMaxScriptNesting = 256;

// What `parseScriptJson` throws for a value nested deeper than kMaxScriptNesting: the byte
// offset of the first '[' or '{' too deep.
struct NestedTooDeep {
    size_t at;
};

// Parses JSON text as scripts and terminal answers are read: the library's own exceptions for
// text that is not JSON, NestedTooDeep for nesting beyond the bound.
Json parseScriptJson(const std::string &text);

// ---- dialogs --------------------------------------------------------------------------------

// A control's value as a dialog shows it.
struct DialogValue {
    int32_t integer = 0;              // integer, choice index, boolean
    double vec[3] = {0, 0, 0};        // float in vec[0], vector
    std::string text;                 // text and file fields
};

struct DialogControl {
    std::string label;
    int type = 0;                     // the control type code (1, 2, 3, 6, 8, 9, 12)
    std::vector<std::string> items;   // choices
    DialogValue value;
    bool valueControl = true;         // false for text lines and label-only controls
    int maxText = 0;                  // text and file fields: longest text kept (0: no limit)
    int x = 0, y = 0;                 // panels only
};

struct PanelGeometry {
    int x = 0, y = 0, w = 0, h = 0;
};

enum class Press { Ok, Cancel };

// ---- the core -------------------------------------------------------------------------------

struct HostCore {
    std::string program;              // "quendal-modeler" or "quendal-layout"
    CommonOptions options;
    EventLog log;
    std::optional<Script> script;     // none: interactive on the terminal
    int runIndex = 0;
    const ScriptRun *run = nullptr;     // the current run's script, null when interactive
    size_t dialogCursor = 0;          // next entry of run->dialogs
    size_t fileCursor = 0;
    int64_t monitorSteps = 0;         // steps answered in this run
    int64_t commandCalls = 0;         // command executions in this run
    std::map<std::string, void *> services;

    // What the exit status is made of.
    bool runFailed = false;           // this run: the plug-in reported a failure
    bool anyRunFailed = false;        // some run failed (exit 5)
    bool stopAnswered = false;        // this run: the host answered "stop" to a monitor step
    bool interrupted = false;         // Ctrl-C ended the work (exit 130 after the run)
    bool outOfMemory = false;         // a service ran out of memory (exit 5 after the run)
    // Information lines that are failures (the Layout plug-in shows every line through `info`);
    // unset: every information line is information.
    std::function<bool(const std::string &)> isFailureLine;
    // The hint after a message (see HostHooks::hint); unset: none.
    std::function<std::string(const std::string &)> hintFor;

    // Registers a service record under its name.
    void offer(const std::string &name, void *record) { services[name] = record; }
};

HostCore &core();

// `lookupService` as the plug-ins see it: the registered record, or null for an unknown name or
// one named by --without.  Every call is logged.
void *lookupService(const char *name, void *reserved);

// Prints "<program>: <text>" on standard error, flushes the log and exits with `code`.
[[noreturn]] void fail(int code, const std::string &text);

// The "Info Messages" record: prints "info: ..." / "error: ..." lines and logs a message event.
// Errors and failure lines go to standard error, information to standard output; a progress
// line on the terminal is cleared first and drawn again after.
MessageFuncs *messageService();

// Marks the current run as failed (exit 5 at the end unless the host answered "stop").
void noteRunFailure();

// Messages that repeat: a message of the same kind and text as the one just printed is not
// printed again (its log event is still written); the count of those left out follows, as
// "(the same message N more times)" on the message's stream, when anything else is printed or
// the run ends.  Prints that line now, if any message was left out.
void flushRepeatedMessage();

// ---- memory ---------------------------------------------------------------------------------

// The plug-ins are built without exceptions, so an allocation that fails inside a service
// (std::bad_alloc, or std::length_error for a size no container can hold) must never cross into
// the plug-in.  Every service entry that allocates runs its body through `guarded`, which
// answers the service's failure result instead and notes that the run ran out of memory: the
// host then ends after that run with exit 5 and "out of memory".  Outside any service an
// allocation that fails ends the host with exit 1 and the same line (`runHost`).
void noteOutOfMemory();

// The host holds a reserve of memory from its start and lets it go at the first allocation that
// fails (its new handler), which is then tried again: what follows a failure (the failure
// result, its log event, the JSON library's destructors, which allocate and cannot throw) has
// room.  Once the reserve is spent, an allocation that fails throws std::bad_alloc.  A service
// during which the reserve went counts as out of memory, even when the allocation then fitted.
constexpr size_t kMemoryReserveBytes = size_t(1) << 20;
void holdMemoryReserve();
extern int gReserveReleases;  // 1 once the reserve is spent

// Service bodies running now (nested ones counted), for tests that make an allocation inside a
// service fail.
extern int gServicesRunning;

struct ServiceScope {
    ServiceScope() { ++gServicesRunning; }
    ~ServiceScope() { --gServicesRunning; }
    ServiceScope(const ServiceScope &) = delete;
    ServiceScope &operator=(const ServiceScope &) = delete;
};

template <class R, class Body>
R guarded(R failure, Body &&body) {
    ServiceScope scope;
    int released = gReserveReleases;
    try {
        R result = body();
        if (gReserveReleases != released) noteOutOfMemory();
        return result;
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    noteOutOfMemory();
    return failure;
}

// For a service without a result: the body is left where the allocation failed.
template <class Body>
void guarded(Body &&body) {
    guarded(0, [&] {
        body();
        return 0;
    });
}

// Prints a line of the host's own on standard output or standard error, clearing the progress
// line first.
void hostLine(bool error, const std::string &text);

// The progress line the monitor draws on a terminal: cleared before any other output, drawn
// again after it.
void clearProgressLine();
void redrawProgressLine();

// ---- Ctrl-C ---------------------------------------------------------------------------------

// Installs the host's SIGINT handler.  Outside a monitor and a prompt, Ctrl-C ends the host at
// once with exit 130 and one line naming where it stopped (`setInterruptPlace`).
void installInterruptHandler();
void setInterruptPlace(const std::string &where);
// While a monitor runs, Ctrl-C only raises a flag that the next step answers with "stop".
void trapInterruptForMonitor(bool on);
// Takes the flag: true once after a Ctrl-C that a monitor trapped.
bool takeMonitorInterrupt();
// Reads one line at a terminal prompt.  Ctrl-C ends the host with exit 130 and "interrupted at
// WHERE"; false at the end of input (Ctrl-D), after which the next prompt reads again.
bool promptLine(std::string &line, const std::string &where);

// ---- --record -------------------------------------------------------------------------------

// Adds to the session's script (written again after each addition, through a temporary file):
// a dialog entry, a file answer, a monitor stop, the end of a run.
void recordDialog(const Json &entry);
void recordFile(const std::optional<std::string> &answer);
void recordMonitorStop(long step);
void recordRunStart();
void recordCommandFailure(long call, int code);
// Writes the script to a device or a pipe, which receives it once, when the host ends; false
// (after the line saying why) when it cannot be written.  Nothing to do for a file.
bool finishRecord();

// Creation-time fault injection: when the next dialog entry is a failure for `title`, takes it.
// `takeCreateFailure` answers whether the creation must fail; `takeAddControlFailure` answers
// the 1-based control addition that must fail, or 0.
bool takeCreateFailure(const std::string &title);
int takeAddControlFailure(const std::string &title);

// A modal showing: takes the next dialog entry (or asks on the terminal), checks its title,
// applies its `set`, logs the dialog event and answers the press.  `controls` is edited in
// place.  Panels pass their geometry and cannot be cancelled: a panel with no entry left stops
// the host with exit 3.
Press showDialog(const std::string &title, std::vector<DialogControl> &controls,
                 const PanelGeometry *panel);

// Script matching: a title ending in "*" matches every title that begins with the text before
// it; otherwise titles match exactly.
bool titleMatches(const std::string &pattern, const std::string &title);
// "did you mean 'A', 'B' or 'C'?": the candidates nearest to `wanted` (at most three), or "".
std::string closestOnes(const std::string &wanted, const std::vector<std::string> &candidates);

// The file requester's answer: the next `files` entry (or a terminal prompt); nullopt = cancel.
// Logs a file_request event.
std::optional<std::string> answerFileRequest(const std::string &title, const std::string &name,
                                             const std::string &folder);

// Counts a command execution of the run; answers the code it must fail with, if any.
std::optional<int> takeCommandFailure();

// The "LWM: Dynamic Monitor" record: logs every operation, draws a progress bar with rate and
// time left on a terminal, answers "stop" at the scripted step or after Ctrl-C.
DynamicMonitorFuncs *monitorService();

// ---- the files a host writes ---------------------------------------------------------------

// A file the host writes (at exit, or as it runs), checked at start-up.
struct OutputFile {
    std::string option;   // "--save-model"
    std::string path;     // empty: not asked for
    std::string ending;   // a name that must end so (".png"), any case; empty: any name
    // The host's line for a file that cannot be written, from the reason (without the program).
    std::function<std::string(const std::string &reason)> failureLine;
};

// Why a file could not be written at `path`, or "": a missing or plain target (or the file a
// link leads to) needs a folder that exists and may be written, and a folder as the target takes
// no file.  A device or a pipe is written where it is and not checked (`inPlace` then true).
std::string outputProblem(const std::string &path, bool *inPlace = nullptr);

// Checks every file before anything is written: a name without its ending ends the host with
// exit 2 (a device or a pipe takes any name), a file that could not be written with exit 1 and
// its line.
void checkOutputs(const std::vector<OutputFile> &outputs);

// What a host adds to the shared run loop: its names, its own options and the calls the loop
// makes into it.
struct HostHooks {
    std::string program;            // used in messages
    std::string serverClass;        // the server class the host activates
    std::string defaultPlugin;      // file name of the plug-in beside the executable
    std::string usage;              // extra lines for --help
    // Host-specific options: given argv and the index of an unknown option, consumes it and its
    // values and returns how many arguments it used, 0 when it does not know the option, or -1
    // (after printing why) for a bad value.
    std::function<int(int argc, char **argv, int at)> parseOption;
    // Called after the options are parsed and before the plug-in is loaded; registers services.
    // Returns false (after printing why) to stop with a usage error.
    std::function<bool()> prepare;
    // The activation's local record for the run about to start.
    std::function<void *()> localRecord;
    // Called after each run's activation returned.
    std::function<void()> afterRun;
    // Called after the last run, before the plug-in is unloaded; returns the exit code.
    std::function<int()> finish;
    // Whether an activation result other than 0 is a failure (the Modeler host's rule).
    bool resultIsFailure = false;
    // The information lines that are failures (the Layout host's table).
    std::function<bool(const std::string &)> isFailureLine;
    // The lines of the host's exit statuses for --help.
    std::string exitStatuses;
    // The files the host writes besides the log and the record, checked at start-up.
    std::function<std::vector<OutputFile>()> outputs;
    // A line the host adds on standard error after a message the plug-in showed, naming what
    // helps ("" for none).
    std::function<std::string(const std::string &text)> hint;
};

// Parses the options, loads the script and the plug-in, runs every activation and unloads.
int runHost(int argc, char **argv, const HostHooks &hooks);

// ---- the plug-in loader ---------------------------------------------------------------------

class PluginModule {
public:
    // Opens the library, checks the descriptor and calls its startup function.  On refusal
    // returns false with a one-line reason.
    bool load(const std::string &path, std::string *error);
    // The first server of the class, or null.
    const ServerRecord *findServer(const std::string &className) const;
    // Calls the shutdown function and unloads the library.
    void unload();
    ~PluginModule() { unload(); }

private:
    void *handle_ = nullptr;
    const ModuleDescriptor *descriptor_ = nullptr;
};

// Shortest round-trip form of a double as the log writes it (also used by tests).
Json numberJson(double v);

}  // namespace qh
