// The headless hosts' core inside a fuzz target: the host's `fail` (which ends the process)
// throws instead, so one input that makes the host give up ends that input only, and the core's
// run state is put back before each input.  Targets that include this link with
// -Wl,--wrap=<qh::fail> (see CMakeLists.txt).
#pragma once

#include <string>

#include "headless/common/host_core.h"

namespace qf {

// What `qh::fail` would have exited with.
struct HostExit {
    int code;
    std::string text;
};

// A script run for the host to answer from: `run` (kept alive by the caller), its cursors and
// counters at their start, as the run loop sets them before each activation.
inline void startRun(const qh::ScriptRun *run) {
    qh::HostCore &c = qh::core();
    c.runIndex = 0;
    c.run = run;
    c.dialogCursor = c.fileCursor = 0;
    c.monitorSteps = c.commandCalls = 0;
}

}  // namespace qf

// The wrapped `qh::fail(int, const std::string &)`.
extern "C" [[noreturn]] void __wrap__ZN2qh4failEiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    int code, const std::string &text) {
    throw qf::HostExit{code, text};
}
