// Fault injection through the file-operation table: wrappers that count every call of each
// operation and make the k-th call of one chosen operation fail as a full disk or a
// failing device would (the operation reports failure with errno set; a failing close still
// releases the file, a failing write writes nothing).
#pragma once

#include <string>
#include <vector>

#include "base/files.h"

namespace ft {

// The write-side operations first (kWriteOps of them), then the read side.
enum Op { kCreate, kWrite, kFlush, kSync, kClose, kRename, kOpenRead, kRead, kOpCount };
constexpr int kWriteOps = kRename + 1;

const char *opName(int op);

// The calls of each operation since the last `plan`.
extern int gCalls[kOpCount];

// Puts the wrappers into the table (until `uninstall`) and sets which call fails: the `at`-th
// (1-based) call of `op`; `at` 0 fails nothing.  Clears the counts.
void plan(int op, int at);
void uninstall();

// Every (operation, call) pair a writer meets in a run without faults, given that run's counts.
struct Fault {
    int op;
    int at;
};
std::vector<Fault> everyFault(const int (&calls)[kOpCount]);

// The names in `dir`, sorted.
std::vector<std::string> entries(const std::string &dir);

}  // namespace ft
