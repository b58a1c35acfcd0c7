// The host core: the process's one HostCore, the log, the service registry, messages, command
// fault injection and the run loop shared by both hosts.
#include "host_core.h"

#include "base/files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform.h"

namespace qh {

// Takes a host from its command line to its exit status around one HostCore, which is built on
// first use and shared by all the code here. The run loop reads the options, loads the script and
// then the plug-in, and activates the plug-in's server once per run. During an activation the
// plug-in calls back into lookupService, which answers from the registered services and logs each
// question. The counters and cursors in the core belong to the current run and are reset before
// each activation. Errors that end the process go through fail, which exits at once.
HostCore &core() {
    static HostCore instance;
    return instance;
}

// ---- log ------------------------------------------------------------------------------------

bool EventLog::open(const std::string &path) {
    if (file_) gFileOperations.close(file_);
    path_ = path;
    file_ = fileOpenStream(path.c_str());
    return file_ != nullptr;
}

// The log is written as the run goes; a line that cannot be written ends the host (exit 1):
// a run whose log has a hole would tell its reader something false.
void EventLog::write(const Json &event) {
    // With no log open, events are dropped here, so callers log without asking first.
    if (!file_) return;
    // An indent of -1 keeps each event on one line. The replace handler substitutes bytes that are
    // not valid UTF-8, where the default would throw.
    std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace);
    line.push_back('\n');
    if (!fileWrite(file_, line.data(), line.size()) || gFileOperations.flush(file_) != 0) {
        // The reason is taken before the close below, which could overwrite errno.
        std::string why = std::strerror(errno);
        std::FILE *broken = file_;
        // Cleared before fail, because std::exit destroys the static core and the log's destructor
        // would otherwise close the same file a second time.
        file_ = nullptr;
        gFileOperations.close(broken);
        fail(kExitWriteFailed, "cannot write the log " + path_ + " (" + why + ")");
    }
}

EventLog::~EventLog() {
    if (file_) gFileOperations.close(file_);
}

// Whole values print without a fraction ("90", as the log's readers expect); everything else in
// the shortest form that reads back to the same double.  -0.0 keeps its sign as a float.
Json numberJson(double v) {
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    // Needs its own test: -0.0 equals its truncation, and the integer cast below would turn it
    // into 0.
    if (v == 0.0 && std::signbit(v)) return Json(v);
    // 90.0 becomes 90, while 0.5 truncates to 0 and stays a double. NaN and the infinities fail
    // the magnitude test, so they don't reach the cast, which is undefined for them.
    if (std::fabs(v) < kExactIntegers && v == std::trunc(v)) return Json((int64_t)v);
    return Json(v);
}

// ---- services -------------------------------------------------------------------------------

void *lookupService(const char *name, void *) {
    return guarded<void *>(nullptr, [&]() -> void * {
        HostCore &c = core();
        std::string key = name ? name : "";
        void *record = nullptr;
        if (!c.options.without.count(key)) {
            auto it = c.services.find(key);
            if (it != c.services.end()) record = it->second;
        }
        c.log.write(Json{{"ev", "lookup"}, {"name", key}, {"found", record != nullptr}});
        return record;
    });
}

[[noreturn]] void fail(int code, const std::string &text) {
    flushRepeatedMessage();
    finishRecord();
    clearProgressLine();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", core().program.c_str(), text.c_str());
    std::fflush(stderr);
    std::exit(code);
}


// Calls are numbered from 0 within a run, so a failCall of 0 fails the first command. The count
// advances even when no failure is planned, and only the one matching call gets the code.
std::optional<int> takeCommandFailure() {
    HostCore &c = core();
    int64_t call = c.commandCalls++;
    if (c.run && c.run->failCall && *c.run->failCall == call) return c.run->failCode;
    return std::nullopt;
}

// ---- the run loop ---------------------------------------------------------------------------

namespace {

// Whether anything has the name `path` (a link is followed), as the file table sees it.
bool nameExists(const std::string &path) {
    FileStatus st;
    return gFileOperations.status(path.c_str(), 1, &st) == 0 && st.kind != FILE_MISSING;
}

// The plug-in a host loads without --plugin: the one beside the executable (the build's bin
// folder), or else the installed one in ../lib/quendal/ (bin/ and lib/quendal/ of a prefix).
std::string defaultPluginPath(const std::string &file) {
    std::string self = executablePath();
    if (self.empty()) return file;
    size_t slash = self.find_last_of(kPathSeparators);
    if (slash == std::string::npos) return file;
    std::string folder = self.substr(0, slash + 1);
    std::string beside = folder + file;
    std::filesystem::path installed =
        std::filesystem::path(folder).parent_path().parent_path() / "lib" / "quendal" / file;
    if (!nameExists(beside) && nameExists(installed.string())) return installed.string();
    return beside;
}

void usage(const HostHooks &hooks) {
    std::printf(
        "usage: %s [options]\n"
        "  --plugin PATH        the plug-in library (default: %s beside this program, or\n"
        "                       in ../lib/quendal/ where it is installed)\n"
        "  --script FILE        run the activations a JSON script describes\n"
        "  --log FILE           write every host call the plug-in makes as JSON Lines\n"
        "  --host-version N     the version passed to the activation (default 1)\n"
        "  --without SERVICE    answer null when the plug-in looks SERVICE up (repeatable)\n"
        "  --record FILE        write the session as a script that replays it\n"
        "  --help               these lines\n"
        "  --version            the program's name and version\n"
        "%s"
        "Without --script the host asks on the terminal.\n"
        "Exit statuses:\n"
        "  0    every run finished (also when the script asked a monitor to stop)\n"
        "  1    a file the host must write (a saved model, the log, the picture, the record) could\n"
        "       not be written, or its folder is missing or cannot be written (told at start-up,\n"
        "       before the plug-in runs); the host ran out of memory outside a service\n"
        "  2    usage: a bad option, a script that cannot be read, is not valid JSON or nests\n"
        "       deeper than 256 levels, no script and no terminal\n"
        "  3    the script does not match what the plug-in shows; Ctrl-D at a panel\n"
        "  4    the plug-in was refused\n"
        "%s"
        "  130  Ctrl-C\n",
        hooks.program.c_str(), hooks.defaultPlugin.c_str(), hooks.usage.c_str(),
        hooks.exitStatuses.c_str());
}

// Accepts a decimal number only if it uses up the whole text: "12x" leaves *end at 'x' and is
// refused. errno is cleared first because strtoll sets it on overflow but does not reset it. On
// failure *out stays untouched.
bool parseInt(const char *text, long long lo, long long hi, long long *out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

namespace {

int runHostUnguarded(int argc, char **argv, const HostHooks &hooks) {
    holdMemoryReserve();
    HostCore &c = core();
    c.program = hooks.program;
    CommonOptions &o = c.options;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char *what) -> const char * {
            if (i + 1 >= argc) fail(kExitUsage, a + " needs " + what + " (see --help)");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(hooks);
            return kExitFinished;
        } else if (a == "--version") {
            std::printf("%s %s\n", hooks.program.c_str(), QDL_VERSION);
            return kExitFinished;
        } else if (a == "--plugin") {
            o.plugin = value("a path");
        } else if (a == "--script") {
            o.script = value("a file");
        } else if (a == "--log") {
            o.log = value("a file");
        } else if (a == "--record") {
            o.record = value("a file");
        } else if (a == "--host-version") {
            long long v;
            if (!parseInt(value("a number"), INT32_MIN, INT32_MAX, &v))
                fail(kExitUsage, "--host-version needs a whole number");
            o.hostVersion = (int32_t)v;
        } else if (a == "--without") {
            o.without.insert(value("a service name"));
        } else {
            int used = hooks.parseOption ? hooks.parseOption(argc, argv, i) : 0;
            if (used < 0) return kExitUsage;
            if (used == 0) fail(kExitUsage, "unknown option " + a + " (see --help)");
            i += used - 1;
        }
    }

    if (!o.script.empty()) {
        std::string why;
        c.script = loadScript(o.script, &why);
        if (!c.script) fail(kExitUsage, "script " + o.script + ": " + why);
    } else if (!stdinIsTerminal()) {
        fail(kExitUsage, "no --script given and no terminal to ask on");
    }
    // Every file the host will write, checked before anything is written or run.
    std::vector<OutputFile> outputs = hooks.outputs ? hooks.outputs() : std::vector<OutputFile>{};
    outputs.push_back({"--log", o.log, "", [&o](const std::string &why) {
                           return "cannot create the log " + o.log + " (" + why + ")";
                       }});
    outputs.push_back({"--record", o.record, "", [&o](const std::string &why) {
                           return "cannot write the recorded script " + o.record + " (" + why + ")";
                       }});
    checkOutputs(outputs);
    if (!o.log.empty() && !c.log.open(o.log))
        fail(kExitWriteFailed, "cannot create the log " + o.log + " (" + std::strerror(errno) + ")");
    installInterruptHandler();
    c.isFailureLine = hooks.isFailureLine;
    c.hintFor = hooks.hint;

    if (hooks.prepare && !hooks.prepare()) return kExitUsage;

    std::string path = o.plugin.empty() ? defaultPluginPath(hooks.defaultPlugin) : o.plugin;
    PluginModule module;
    std::string why;
    if (!module.load(path, &why)) fail(kExitRefused, "plug-in " + path + " refused: " + why);
    const ServerRecord *server = module.findServer(hooks.serverClass);
    if (!server)
        fail(kExitRefused, "plug-in " + path + " refused: it lists no \"" + hooks.serverClass +
                               "\" server");

    size_t runs = c.script ? c.script->runs.size() : 1;
    for (size_t r = 0; r < runs; ++r) {
        c.runIndex = (int)r;
        c.run = c.script ? &c.script->runs[r] : nullptr;
        c.dialogCursor = c.fileCursor = 0;
        c.monitorSteps = c.commandCalls = 0;
        c.runFailed = c.stopAnswered = false;
        recordRunStart();
        if (c.run && c.run->failCall) recordCommandFailure(*c.run->failCall, c.run->failCode);
        c.log.write(Json{{"ev", "activate"}, {"run", (int)r}, {"version", o.hostVersion}});
        void *local = hooks.localRecord ? hooks.localRecord() : nullptr;
        setInterruptPlace("while the plug-in was working (run " + std::to_string(r + 1) + ")");
        int code = server->activate(o.hostVersion, lookupService, local, nullptr);
        flushRepeatedMessage();
        setInterruptPlace("after run " + std::to_string(r + 1));
        c.log.write(Json{{"ev", "result"}, {"run", (int)r}, {"code", code}});
        if (hooks.resultIsFailure && code != 0) c.runFailed = true;
        if (hooks.afterRun) hooks.afterRun();
        // A stop the host answered ends the run as the user or the script asked: not a failure,
        // whatever the activation returned.
        if (c.stopAnswered) c.runFailed = false;
        if (c.runFailed) {
            c.anyRunFailed = true;
            if (hooks.resultIsFailure && code != 0)
                hostLine(true, hooks.program + ": run " + std::to_string(r + 1) +
                                   ": the plug-in returned " + std::to_string(code));
        }
        if (c.run && c.dialogCursor < c.run->dialogs.size())
            std::fprintf(stderr, "%s: warning: run %zu left %zu dialog entries unused\n",
                         hooks.program.c_str(), r + 1, c.run->dialogs.size() - c.dialogCursor);
        if (c.interrupted) break;  // Ctrl-C: no further runs
        // A service ran out of memory: the plug-in was answered with a failure, and a later run
        // would meet the same shortage.
        if (c.outOfMemory) {
            c.anyRunFailed = true;
            clearProgressLine();
            std::fflush(stdout);
            std::fprintf(stderr, "%s: out of memory\n", hooks.program.c_str());  // allocates nothing
            std::fflush(stderr);
            break;
        }
    }
    c.run = nullptr;

    int exitCode = hooks.finish ? hooks.finish() : kExitFinished;
    module.unload();
    bool recorded = finishRecord();
    if (c.interrupted) return kExitInterrupted;
    if (exitCode != kExitFinished) return exitCode;
    if (!recorded) return kExitWriteFailed;
    return c.anyRunFailed ? kExitPluginFailed : kExitFinished;
}

}  // namespace

// The host's own allocations, outside any service (reading the script or a template, saving
// at exit), end the host when they fail: exit 1, as for a file the host could not write.
int runHost(int argc, char **argv, const HostHooks &hooks) {
    try {
        return runHostUnguarded(argc, argv, hooks);
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    fail(kExitWriteFailed, "out of memory");
}

}  // namespace qh
