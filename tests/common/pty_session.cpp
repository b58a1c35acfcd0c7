/*
 * Runs a child program on a pseudo-terminal and lets a test talk to it. start comes first and
 * leaves the child's id in pid_ and the terminal's near end in master_. Output enters output_ only
 * through readSome, on which waitFor and finish are built, while seen_ marks where the last match
 * ended so that waits move forward. finish collects the child and sets pid_ back to -1, which
 * tells the destructor that nothing is left to kill.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace qt {

// True means only that the fork worked. A folder that cannot be entered or a program that cannot
// be run shows up later, as status 126 or 127 from finish.
bool PtySession::start(const std::string &program, const std::vector<std::string> &args,
                       const std::string &dir) {
    struct winsize size {};
    size.ws_row = 50;
    size.ws_col = 200;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // An ignored signal stays ignored across exec. Without this, a test runner that ignores
        // SIGINT would make the program deaf to Ctrl-C.
        signal(SIGINT, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return true;
}

// A quiet interval also returns true; false means that the terminal has ended or failed, so
// callers must keep their own time limit.
bool PtySession::readSome(int milliseconds) {
    struct pollfd p {master_, POLLIN, 0};
    int ready = poll(&p, 1, milliseconds);
    if (ready <= 0) return ready == 0;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;  // EIO once the program has ended
    output_.append(buffer, size_t(got));
    return true;
}

// Each round searches again from seen_, so a text split over two reads is still found. A 3-byte
// match at 10 moves seen_ to 13.
bool PtySession::waitFor(const std::string &text, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        size_t at = output_.find(text, seen_);
        if (at != std::string::npos) {
            seen_ = at + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        if (!readSome(100)) {
            at = output_.find(text, seen_);
            if (at != std::string::npos) seen_ = at + text.size();
            return at != std::string::npos;
        }
    }
}

void PtySession::type(const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(master_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

int PtySession::finish(int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        // Output is drained while waiting, since a child blocked on a full terminal could never
        // exit.
        while (readSome(50)) {
            if (std::chrono::steady_clock::now() > until) break;
        }
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
    }
    while (readSome(50)) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention: a program ended by SIGINT, signal 2, gives 130.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

PtySession::~PtySession() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

}  // namespace qt
