/*
 * Makes one chosen call of one file operation fail, to test how code that goes through
 * gFileOperations copes. plan clears the counters and installs the wrappers; each wrapper counts
 * its call through failsNow, then either reports an error or hands over to kSystemFileOperations.
 * The counts of a run without a fault can go to everyFault, which lists each single fault to plan
 * next. uninstall puts the system's operations back. The state is global and unlocked, so one plan
 * holds at a time.
 */
#include "fault_table.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <algorithm>

namespace ft {

int gCalls[kOpCount];

namespace {

// No operation has the number -1, so with it calls are counted and none fails.
int gFailOp = -1, gFailAt = 0;

// Counts the call; true when this one must fail.
bool failsNow(int op) {
    // Counting comes before comparing, so the first call is 1. With gFailAt at 3, the third call
    // fails and the fourth works again.
    ++gCalls[op];
    return op == gFailOp && gCalls[op] == gFailAt;
}

FILE *create(const char *path) {
    if (failsNow(kCreate)) {
        errno = ENOSPC;
        return nullptr;
    }
    return kSystemFileOperations.create(path);
}
size_t write(const void *data, size_t size, FILE *file) {
    if (failsNow(kWrite)) {
        errno = ENOSPC;
        return 0;
    }
    return kSystemFileOperations.write(data, size, file);
}
int flush(FILE *file) {
    if (failsNow(kFlush)) {
        errno = ENOSPC;
        return EOF;
    }
    return kSystemFileOperations.flush(file);
}
int sync(FILE *file) {
    if (failsNow(kSync)) {
        errno = EIO;
        return -1;
    }
    return kSystemFileOperations.sync(file);
}
int close(FILE *file) {
    bool fails = failsNow(kClose);
    // The file is closed even when a failure is reported, so no handle leaks. errno is set
    // afterwards because the real close may change it.
    int r = kSystemFileOperations.close(file);
    if (fails) {
        errno = EIO;
        return EOF;
    }
    return r;
}
int rename(const char *from, const char *to) {
    if (failsNow(kRename)) {
        errno = EXDEV;
        return -1;
    }
    return kSystemFileOperations.rename(from, to);
}

int openRead(const char *path) {
    if (failsNow(kOpenRead)) {
        errno = EIO;
        return -1;
    }
    return kSystemFileOperations.openRead(path);
}
long read(int fd, void *buffer, size_t size) {
    if (failsNow(kRead)) {
        errno = EIO;
        return -1;
    }
    return kSystemFileOperations.read(fd, buffer, size);
}

}  // namespace

const char *opName(int op) {
    // The order must follow the operation numbers, which index this table.
    static const char *const names[kOpCount] = {"create", "write",  "flush",    "sync",
                                                "close",  "rename", "openRead", "read"};
    return op >= 0 && op < kOpCount ? names[op] : "?";
}

void plan(int op, int at) {
    for (int &c : gCalls) c = 0;
    gFailOp = op;
    gFailAt = at;
    gFileOperations.create = create;
    gFileOperations.write = write;
    gFileOperations.flush = flush;
    gFileOperations.sync = sync;
    gFileOperations.close = close;
    gFileOperations.rename = rename;
    gFileOperations.openRead = openRead;
    gFileOperations.read = read;
}

void uninstall() {
    gFileOperations = kSystemFileOperations;
    gFailOp = -1;
    gFailAt = 0;
}

// With counts of 1, 2 and then zeros, the result is {0, 1}, {1, 1}, {1, 2}. An operation that was
// not called adds nothing.
std::vector<Fault> everyFault(const int (&calls)[kOpCount]) {
    std::vector<Fault> out;
    for (int op = 0; op < kOpCount; ++op)
        for (int at = 1; at <= calls[op]; ++at) out.push_back({op, at});
    return out;
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting makes listings comparable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ft
