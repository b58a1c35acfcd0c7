// Ctrl-C.  While a monitor runs it asks the plug-in to stop (the next step answers "stop");
// anywhere else, a terminal prompt included, the handler itself writes one line saying where
// the host was and ends it with exit 130 (the log and the recorded script are written as they
// go, so nothing is lost).
#include <signal.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <iostream>

#include "host_core.h"

namespace qh {

namespace {

enum Trap : int { kTrapNone = 0, kTrapMonitor = 1 };

volatile sig_atomic_t gTrap = kTrapNone;
volatile sig_atomic_t gPending = 0;

// The line the handler writes, prepared beforehand: a handler may only call write and _exit.
char gLine[512] = "\ninterrupted\n";
volatile sig_atomic_t gLineLength = 13;
std::string gPlace;  // what gLine says, kept to be restored after a prompt

void onInterrupt(int) {
#ifdef _WIN32
    // The Windows runtime puts the default action back before it calls a handler.
    signal(SIGINT, onInterrupt);
#endif
    if (gTrap != kTrapNone) {
        gPending = 1;
        return;
    }
#ifdef _WIN32
    int ignored = ::_write(2, gLine, unsigned(gLineLength));
#else
    ssize_t ignored = ::write(STDERR_FILENO, gLine, size_t(gLineLength));
#endif
    (void)ignored;
    ::_exit(kExitInterrupted);
}

}  // namespace

void installInterruptHandler() {
#ifdef _WIN32
    // The runtime's signal() is how a console's Ctrl-C reaches a Windows program.
    signal(SIGINT, onInterrupt);
#else
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a read at a prompt returns, so the prompt can end the host
    sigaction(SIGINT, &sa, nullptr);
#endif
    setInterruptPlace("while starting");
}

void setInterruptPlace(const std::string &where) {
    gPlace = where;
    std::string line = "\n" + core().program + ": interrupted " + where + "\n";
    if (line.size() >= sizeof gLine) line = line.substr(0, sizeof gLine - 2) + "\n";
    gLineLength = 0;
    std::memcpy(gLine, line.data(), line.size());
    gLineLength = sig_atomic_t(line.size());
}

void trapInterruptForMonitor(bool on) {
    gPending = 0;
    gTrap = on ? kTrapMonitor : kTrapNone;
}

bool takeMonitorInterrupt() {
    if (!gPending) return false;
    gPending = 0;
    return true;
}

bool promptLine(std::string &line, const std::string &where) {
    // The place first, then the prompt shown: a Ctrl-C typed as soon as the prompt appears
    // names the prompt, not what came before it.
    std::string before = gPlace;
    setInterruptPlace("at " + where);
    std::fflush(stdout);
    bool got = bool(std::getline(std::cin, line));
    setInterruptPlace(before);
    if (!got) {
        // A terminal's end of input is not for ever: the next prompt reads again.
        std::cin.clear();
        std::clearerr(stdin);
        return false;
    }
    return true;
}

}  // namespace qh
