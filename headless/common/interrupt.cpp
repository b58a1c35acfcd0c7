// Ctrl-C.  While a monitor runs it asks the plug-in to stop (the next step answers "stop");
// at a terminal prompt it interrupts the read and the host ends naming the dialog; anywhere
// else the handler itself writes one line and ends the host with exit 130.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "host_core.h"

namespace qh {

namespace {

enum Trap : int { kTrapNone = 0, kTrapMonitor = 1, kTrapPrompt = 2 };

volatile sig_atomic_t gTrap = kTrapNone;
volatile sig_atomic_t gPending = 0;

// The line the handler writes, prepared beforehand: a handler may only call write and _exit.
char gLine[512] = "\ninterrupted\n";
volatile sig_atomic_t gLineLength = 13;

void onInterrupt(int) {
    if (gTrap != kTrapNone) {
        gPending = 1;
        return;
    }
    ssize_t ignored = ::write(STDERR_FILENO, gLine, size_t(gLineLength));
    (void)ignored;
    ::_exit(kExitInterrupted);
}

}  // namespace

void installInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a read at a prompt returns, so the prompt can end the host
    sigaction(SIGINT, &sa, nullptr);
    setInterruptPlace("while starting");
}

void setInterruptPlace(const std::string &where) {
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
    std::fflush(stdout);
    sig_atomic_t before = gTrap;
    gPending = 0;
    gTrap = kTrapPrompt;
    bool got = bool(std::getline(std::cin, line));
    gTrap = before;
    if (gPending) {
        gPending = 0;
        std::printf("\n");
        fail(kExitInterrupted, "interrupted at " + where);
    }
    if (!got) {
        // A terminal's end of input is not for ever: the next prompt reads again.
        std::cin.clear();
        std::clearerr(stdin);
        return false;
    }
    return true;
}

}  // namespace qh
