// --record FILE: the session, as it is answered, written as a script that replays it.  The file
// is written again after every addition (through a temporary file renamed over it), so a
// session that ends early, by Ctrl-C or Ctrl-D, still leaves the script of what was answered.
// A device or a pipe cannot be written again: it is opened at the first addition and receives
// the script once, when the host ends.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "host_core.h"
#include "base/files.h"

namespace qh {

namespace {

Json gRecord = Json{{"runs", Json::array()}};

// The device or pipe the script goes to at the end, open since the first addition.
ReplacementFile gStream;
bool gStreaming = false;

std::string recordText() { return gRecord.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

// Says why the script could not be written; no second attempt is made from the exit path.
std::string recordFailure(const std::string &why) {
    std::string path = core().options.record;
    core().options.record.clear();
    return "cannot write the recorded script " + path + " (" + why + ")";
}

void writeRecord() {
    HostCore &c = core();
    if (c.options.record.empty() || gStreaming) return;
    std::string text = recordText();
    ReplacementFile out;
    bool good = replacementOpen(&out, c.options.record.c_str()) == 0;
    if (good && out.way == TARGET_IN_PLACE) {
        gStream = out;
        gStreaming = true;
        return;
    }
    if (good && !fileWrite(out.file, text.data(), text.size())) {
        replacementAbort(&out);
        good = false;
    } else if (good && replacementCommit(&out) != 0) {
        good = false;
    }
    if (!good) fail(kExitWriteFailed, recordFailure(std::strerror(errno)));
}

// Without --record nothing is kept: a long session must not grow the host's memory.
bool recording() { return !core().options.record.empty(); }

Json &currentRun() {
    Json &runs = gRecord["runs"];
    if (runs.empty()) runs.push_back(Json::object());
    return runs.back();
}

}  // namespace

void recordRunStart() {
    if (!recording()) return;
    gRecord["runs"].push_back(Json::object());
    writeRecord();
}

void recordCommandFailure(long call, int code) {
    currentRun()["fail_command"] = Json{{"call", call}, {"code", code}};
    writeRecord();
}

void recordDialog(const Json &entry) {
    if (!recording()) return;
    currentRun()["dialogs"].push_back(entry);
    writeRecord();
}

void recordFile(const std::optional<std::string> &answer) {
    if (!recording()) return;
    currentRun()["files"].push_back(answer ? Json(*answer) : Json(nullptr));
    writeRecord();
}

void recordMonitorStop(long step) {
    if (!recording()) return;
    currentRun()["monitor"] = Json{{"stop_at_step", step}};
    writeRecord();
}

bool finishRecord() {
    if (!gStreaming) return true;
    gStreaming = false;
    // Called on the way out, out of memory included: a failure to allocate here ends in a line
    // that allocates nothing, never in an exception from the host's last steps.
    try {
        std::string text = recordText();
        bool good = fileWrite(gStream.file, text.data(), text.size());
        if (!good) replacementAbort(&gStream);
        else good = replacementCommit(&gStream) == 0;
        if (good) return true;
        hostLine(true, core().program + ": " + recordFailure(std::strerror(errno)));
    } catch (const std::bad_alloc &) {
        replacementAbort(&gStream);
        std::fprintf(stderr, "%s: out of memory\n", core().program.c_str());
    } catch (const std::length_error &) {
        replacementAbort(&gStream);
        std::fprintf(stderr, "%s: out of memory\n", core().program.c_str());
    }
    return false;
}

}  // namespace qh
