// A host run on a pseudo-terminal, as a person at a terminal would run it: the test waits for a
// text to appear, types lines, Ctrl-C or Ctrl-D, and reads the exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qt {

class PtySession {
public:
    // Starts `program` with `args` in the folder `dir` on a new pseudo-terminal (standard input,
    // output and error all on it).  False when the terminal cannot be made.
    bool start(const std::string &program, const std::vector<std::string> &args, const std::string &dir);
    // Reads until `text` appears after what an earlier wait matched; false after `seconds`.
    bool waitFor(const std::string &text, int seconds = 20);
    // Types `text` (a line needs its "\n"; "\x03" is Ctrl-C, "\x04" Ctrl-D).
    void type(const std::string &text);
    // Waits for the program to end, reading the rest of its output; its exit status, 128 + the
    // signal when killed, -1 after `seconds` (the program is killed then).
    int finish(int seconds = 30);
    // Everything the program wrote so far.
    const std::string &output() const { return output_; }
    ~PtySession();

private:
    bool readSome(int milliseconds);
    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    size_t seen_ = 0;
};

}  // namespace qt
