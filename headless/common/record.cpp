// --record FILE: the session, as it is answered, written as a script that replays it.  The file
// is written again after every addition (through a temporary file renamed over it), so a
// session that ends early, by Ctrl-C or Ctrl-D, still leaves the script of what was answered.
#include <cerrno>
#include <cstring>

#include "host_core.h"
#include "base/files.h"

namespace qh {

namespace {

Json gRecord = Json{{"runs", Json::array()}};

void writeRecord() {
    HostCore &c = core();
    if (c.options.record.empty()) return;
    std::string text = gRecord.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    ReplacementFile out;
    bool good = replacementOpen(&out, c.options.record.c_str()) == 0;
    if (good && !fileWrite(out.file, text.data(), text.size())) {
        replacementAbort(&out);
        good = false;
    } else if (good && replacementCommit(&out) != 0) {
        good = false;
    }
    if (!good) {
        std::string why = std::strerror(errno);
        std::string path = c.options.record;
        c.options.record.clear();  // no second attempt from the exit path
        fail(kExitWriteFailed, "cannot write the recorded script " + path + " (" + why + ")");
    }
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

}  // namespace qh
