// The host core: the process's one HostCore, the log, the service registry, messages, command
// fault injection and the run loop shared by both hosts.
#include "host_core.h"

#include "projectfile/files.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace qh {

HostCore &core() {
    static HostCore instance;
    return instance;
}

// ---- log ------------------------------------------------------------------------------------

bool EventLog::open(const std::string &path) {
    if (file_) gFileOperations.close(file_);
    path_ = path;
    file_ = gFileOperations.create(path.c_str());
    return file_ != nullptr;
}

// The log is written as the run goes; a line that cannot be written ends the host (exit 1):
// a run whose log has a hole would tell its reader something false.
void EventLog::write(const Json &event) {
    if (!file_) return;
    std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace);
    line.push_back('\n');
    if (!fileWrite(file_, line.data(), line.size()) || gFileOperations.flush(file_) != 0) {
        std::string why = std::strerror(errno);
        std::FILE *broken = file_;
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
    if (v == 0.0 && std::signbit(v)) return Json(v);
    if (std::fabs(v) < kExactIntegers && v == std::trunc(v)) return Json((int64_t)v);
    return Json(v);
}

// ---- services -------------------------------------------------------------------------------

void *lookupService(const char *name, void *) {
    HostCore &c = core();
    std::string key = name ? name : "";
    void *record = nullptr;
    if (!c.options.without.count(key)) {
        auto it = c.services.find(key);
        if (it != c.services.end()) record = it->second;
    }
    c.log.write(Json{{"ev", "lookup"}, {"name", key}, {"found", record != nullptr}});
    return record;
}

[[noreturn]] void fail(int code, const std::string &text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", core().program.c_str(), text.c_str());
    std::fflush(stderr);
    std::exit(code);
}

namespace {

void showMessage(const char *kind, const char *text, const char *second) {
    std::string t = text ? text : "";
    std::printf("%s: %s\n", kind, t.c_str());
    if (second) std::printf("%s: %s\n", kind, second);
    std::fflush(stdout);
    core().log.write(Json{{"ev", "message"},
                          {"kind", kind},
                          {"text", t},
                          {"second", second ? Json(second) : Json(nullptr)}});
}

void messageInfo(const char *text, const char *second) { showMessage("info", text, second); }
void messageError(const char *text, const char *second) { showMessage("error", text, second); }

MessageFuncs gMessages = {messageInfo, messageError};

}  // namespace

MessageFuncs *messageService() { return &gMessages; }

std::optional<int> takeCommandFailure() {
    HostCore &c = core();
    long call = c.commandCalls++;
    if (c.run && c.run->failCall && *c.run->failCall == call) return c.run->failCode;
    return std::nullopt;
}

// ---- the run loop ---------------------------------------------------------------------------

namespace {

std::string besideExecutable(const std::string &file) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return file;
    buf[n] = 0;
    return (std::filesystem::path(buf).parent_path() / file).string();
}

void usage(const HostHooks &hooks) {
    std::printf(
        "usage: %s [options]\n"
        "  --plugin PATH        the plug-in library (default: %s beside this program)\n"
        "  --script FILE        run the activations a JSON script describes\n"
        "  --log FILE           write every host call the plug-in makes as JSON Lines\n"
        "  --host-version N     the version passed to the activation (default 1)\n"
        "  --without SERVICE    answer null when the plug-in looks SERVICE up (repeatable)\n"
        "%s"
        "Without --script the host asks on the terminal.\n"
        "Exit codes: 0 finished, 2 usage, 3 script mismatch, 4 plug-in refused.\n",
        hooks.program.c_str(), hooks.defaultPlugin.c_str(), hooks.usage.c_str());
}

bool parseInt(const char *text, long lo, long hi, long *out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

int runHost(int argc, char **argv, const HostHooks &hooks) {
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
        } else if (a == "--plugin") {
            o.plugin = value("a path");
        } else if (a == "--script") {
            o.script = value("a file");
        } else if (a == "--log") {
            o.log = value("a file");
        } else if (a == "--host-version") {
            long v;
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
    } else if (!isatty(STDIN_FILENO)) {
        fail(kExitUsage, "no --script given and no terminal to ask on");
    }
    if (!o.log.empty() && !c.log.open(o.log)) fail(kExitUsage, "cannot create log " + o.log);

    if (hooks.prepare && !hooks.prepare()) return kExitUsage;

    std::string path = o.plugin.empty() ? besideExecutable(hooks.defaultPlugin) : o.plugin;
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
        c.log.write(Json{{"ev", "activate"}, {"run", (int)r}, {"version", o.hostVersion}});
        void *local = hooks.localRecord ? hooks.localRecord() : nullptr;
        int code = server->activate(o.hostVersion, lookupService, local, nullptr);
        c.log.write(Json{{"ev", "result"}, {"run", (int)r}, {"code", code}});
        if (c.run && c.dialogCursor < c.run->dialogs.size())
            std::fprintf(stderr, "%s: warning: run %zu left %zu dialog entries unused\n",
                         hooks.program.c_str(), r, c.run->dialogs.size() - c.dialogCursor);
    }
    c.run = nullptr;

    int exitCode = hooks.finish ? hooks.finish() : kExitFinished;
    module.unload();
    return exitCode;
}

}  // namespace qh
