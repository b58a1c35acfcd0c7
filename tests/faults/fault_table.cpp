/*
 * Makes chosen file operations fail on purpose and checks that a save then leaves either the old
 * file or the whole new one. plan points gFileOperations at wrappers that count their calls and
 * let a numbered call fail; uninstall puts the system's operations back. everyFaultOf counts the
 * calls of a save that works, then repeats the save once per counted call with that call failing,
 * and looks at what is left. The plan and the counts are global, so one plan runs at a time, and
 * planAlso must follow plan, which clears it.
 */
#include "fault_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace ft {

int gCalls[kOpCount];

namespace {

// Operation -1 matches nothing. Positions count from 1, so 0 never matches either.
int gFailOp = -1, gFailAt = 0;
int gAlsoOp = -1, gAlsoAt = 0;

// Counts the call; true when this one must fail.
bool failsNow(int op) {
    // Counting comes before comparing, so the first call is number 1. With plan(kWrite, 2) the
    // first write reaches the system, the second fails and the third reaches it again: a fault
    // strikes once.
    ++gCalls[op];
    return (op == gFailOp && gCalls[op] == gFailAt) || (op == gAlsoOp && gCalls[op] == gAlsoAt);
}

// The wrappers must use the constant table: gFileOperations holds the wrappers themselves while a
// plan is in force, and calling through it would recurse without end.
const FileOperations &real() { return kSystemFileOperations; }

int status(const char *path, int followLinks, FileStatus *out) {
    // A failing call returns before the system is asked, so it changes nothing on the disk. The
    // wrappers below do the same, except close and closeRead.
    if (failsNow(kStatus)) {
        errno = EIO;
        return -1;
    }
    return real().status(path, followLinks, out);
}
int openedStatus(int fd, FileStatus *out) {
    if (failsNow(kOpenedStatus)) {
        errno = EIO;
        return -1;
    }
    return real().openedStatus(fd, out);
}
long readLink(const char *path, char *out, size_t size) {
    if (failsNow(kReadLink)) {
        errno = EIO;
        return -1;
    }
    return real().readLink(path, out, size);
}
int mayWrite(const char *path) {
    if (failsNow(kMayWrite)) {
        errno = EACCES;
        return -1;
    }
    return real().mayWrite(path);
}
int random(void *buffer, size_t size) {
    if (failsNow(kRandom)) {
        errno = EIO;
        return -1;
    }
    return real().random(buffer, size);
}
FILE *create(const char *path, unsigned permissions) {
    if (failsNow(kCreate)) {
        errno = ENOSPC;
        return nullptr;
    }
    return real().create(path, permissions);
}
FILE *openInPlace(const char *path, int createOrEmpty) {
    if (failsNow(kOpenInPlace)) {
        errno = EIO;
        return nullptr;
    }
    return real().openInPlace(path, createOrEmpty);
}
int setPermissions(FILE *file, unsigned permissions) {
    if (failsNow(kSetPermissions)) {
        errno = EPERM;
        return -1;
    }
    return real().setPermissions(file, permissions);
}
size_t write(const void *data, size_t size, FILE *file) {
    if (failsNow(kWrite)) {
        errno = ENOSPC;
        return 0;
    }
    return real().write(data, size, file);
}
int flush(FILE *file) {
    if (failsNow(kFlush)) {
        errno = ENOSPC;
        return EOF;
    }
    return real().flush(file);
}
int failed(FILE *file) {
    if (failsNow(kFailed)) {
        errno = EIO;
        return 1;
    }
    return real().failed(file);
}
int sync(FILE *file) {
    if (failsNow(kSync)) {
        errno = EIO;
        return -1;
    }
    return real().sync(file);
}
int close(FILE *file) {
    // The stream is closed even when the call is to fail; otherwise each such run would leave a
    // file open. errno is set after the real close, which may change it.
    bool fails = failsNow(kClose);
    int r = real().close(file);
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
    return real().rename(from, to);
}
int syncFolder(const char *folder) {
    if (failsNow(kSyncFolder)) {
        errno = EIO;
        return -1;
    }
    return real().syncFolder(folder);
}
int listFolder(const char *folder, int (*each)(const char *, void *), void *context) {
    if (failsNow(kListFolder)) {
        errno = EIO;
        return -1;
    }
    return real().listFolder(folder, each, context);
}
int remove(const char *path) {
    if (failsNow(kRemove)) {
        errno = EIO;
        return -1;
    }
    return real().remove(path);
}
int processExists(long pid) {
    if (failsNow(kProcessExists)) return -1;
    return real().processExists(pid);
}
int openRead(const char *path) {
    if (failsNow(kOpenRead)) {
        errno = EIO;
        return -1;
    }
    return real().openRead(path);
}
int openInput(const char *path) {
    if (failsNow(kOpenInput)) {
        errno = EIO;
        return -1;
    }
    return real().openInput(path);
}
long read(int fd, void *buffer, size_t size) {
    if (failsNow(kRead)) {
        errno = EIO;
        return -1;
    }
    return real().read(fd, buffer, size);
}
int startSync(FILE *file) {
    if (failsNow(kStartSync)) {
        errno = EIO;
        return -1;
    }
    return real().startSync(file);
}
int closeRead(int fd) {
    bool fails = failsNow(kCloseRead);
    int r = real().closeRead(fd);
    if (fails) {
        errno = EIO;
        return -1;
    }
    return r;
}

}  // namespace

// The names must stand in the order of the operation constants, which index them.
const char *opName(int op) {
    static const char *const names[kOpCount] = {
        "status", "openedStatus", "readLink",   "mayWrite",   "random",        "create",
        "openInPlace", "setPermissions", "write", "flush",    "failed",        "sync",
        "close",  "rename",       "syncFolder", "listFolder", "remove",        "processExists",
        "openRead", "openInput",  "read",       "closeRead",  "startSync"};
    return op >= 0 && op < kOpCount ? names[op] : "?";
}

// Adds a second fault to the plan in force. The same operation may be named twice: plan(kWrite, 1)
// and planAlso(kWrite, 3) fail the first and third writes.
void planAlso(int op, int at) {
    gAlsoOp = op;
    gAlsoAt = at;
}

void plan(int op, int at) {
    for (int &c : gCalls) c = 0;
    gFailOp = op;
    gFailAt = at;
    gAlsoOp = -1;
    gAlsoAt = 0;
    // An operation not assigned here would go on to the system uncounted, and no fault could be
    // planned for it.
    FileOperations &t = gFileOperations;
    t.openRead = openRead;
    t.openInput = openInput;
    t.read = read;
    t.closeRead = closeRead;
    t.status = status;
    t.openedStatus = openedStatus;
    t.readLink = readLink;
    t.mayWrite = mayWrite;
    t.random = random;
    t.create = create;
    t.openInPlace = openInPlace;
    t.setPermissions = setPermissions;
    t.write = write;
    t.flush = flush;
    t.failed = failed;
    t.sync = sync;
    t.close = close;
    t.rename = rename;
    t.syncFolder = syncFolder;
    t.listFolder = listFolder;
    t.remove = remove;
    t.processExists = processExists;
    t.startSync = startSync;
}

void uninstall() {
    gFileOperations = kSystemFileOperations;
    gFailOp = gAlsoOp = -1;
    gFailAt = gAlsoAt = 0;
}

// Faults come grouped by operation, not in the order of the calls. Two writes and one close give
// write #1, write #2 and close #1; an operation that was not called gives none.
std::vector<Fault> everyFault(const int (&calls)[kOpCount]) {
    std::vector<Fault> out;
    for (int op = 0; op < kOpCount; ++op)
        for (int at = 1; at <= calls[op]; ++at) out.push_back({op, at});
    return out;
}

std::string where(const Fault &f) { return std::string(opName(f.op)) + " #" + std::to_string(f.at); }

// Must match the errno each wrapper sets; processExists sets none, hence its 0.
int faultErrno(int op) {
    switch (op) {
    case kMayWrite:
        return EACCES;
    case kCreate:
    case kWrite:
    case kFlush:
        return ENOSPC;
    case kSetPermissions:
        return EPERM;
    case kRename:
        return EXDEV;
    case kProcessExists:
        return 0;
    default:
        return EIO;
    }
}

bool beforeWriting(int op) {
    return op == kStatus || op == kOpenedStatus || op == kReadLink || op == kMayWrite || op == kRandom ||
           op == kCreate || op == kOpenInPlace;
}

bool tidiesUp(int op) {
    return op == kSetPermissions || op == kSyncFolder || op == kListFolder || op == kRemove ||
           op == kProcessExists || op == kCloseRead || op == kStartSync;
}

// essential comes from a save with nothing to tidy, so calls past that number belong to tidying
// and may fail without failing the save. If a save makes 2 status calls, and 5 with leftovers
// present, faults #1 and #2 must fail it and #3 to #5 need not. This relies on the needed calls
// coming first.
bool mustFail(const Fault &f, const int (&essential)[kOpCount]) {
    return !tidiesUp(f.op) && f.at <= essential[f.op];
}

bool countCalls(const std::function<bool()> &run, int (&calls)[kOpCount]) {
    plan(-1, 0);
    bool ok = run();
    std::copy(std::begin(gCalls), std::end(gCalls), calls);
    uninstall();
    return ok;
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ft

// ---- targets --------------------------------------------------------------------------------

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace ft {

namespace {

namespace fs = std::filesystem;

bool isLinkTo(const std::string &path, const std::string &text) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec)) && fs::read_symlink(path, ec).string() == text;
}

}  // namespace

const char *kindName(Kind kind) {
    switch (kind) {
    case Kind::Plain:
        return "Plain";
    case Kind::Link:
        return "Link";
    case Kind::Stale:
        return "Stale";
    case Kind::Device:
        return "Device";
    }
    return "?";
}

// The file whose bytes a save changes: for a link, the one it leads to. A device keeps none, so
// callers check the kind before reading.
std::string Target::held() const {
    if (kind == Kind::Device) return "";
    return kind == Kind::Link ? dir + "/elsewhere/real" : path();
}

// The process numbers are picked once, so each call gives the same names and a later listing can
// be compared with them. The order matters: reset ages the files by index, and everyFaultOf
// expects only the first to be removed.
std::vector<std::string> Target::temporaries() const {
    static const long dead = qt::deadPid(), recent = qt::deadPid();
    static const std::string live = std::to_string(getppid());
    return {"." + name + "." + std::to_string(dead) + ".0123456789abcdef.tmp",
            "." + name + "." + live + ".0123456789abcdef.tmp",
            "." + name + "." + std::to_string(recent) + ".fedcba9876543210.tmp"};
}

void Target::reset(bool stale) const {
    for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    switch (kind) {
    case Kind::Plain:
        qt::writeFile(path(), kPreviousBytes);
        break;
    case Kind::Link:
        fs::create_directory(dir + "/elsewhere");
        qt::writeFile(held(), kPreviousBytes);
        fs::create_symlink("elsewhere/real", path());
        break;
    case Kind::Stale: {
        qt::writeFile(path(), kPreviousBytes);
        if (!stale) break;
        std::vector<std::string> t = temporaries();
        for (const std::string &name : t) qt::writeFile(dir + "/" + name, "left\n");
        // Of the three, only the first is both old and left by a dead process, so only it may be
        // removed: the second is as old but its process lives, and the third has an age of 60
        // against 3600.
        qt::ageFile(dir + "/" + t[0], 3600);
        qt::ageFile(dir + "/" + t[1], 3600);
        qt::ageFile(dir + "/" + t[2], 60);
        break;
    }
    case Kind::Device:
        if (geteuid() == 0)
            ASSERT_EQ(mknod(path().c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        else
            fs::create_symlink("/dev/null", path());
        break;
    }
}

// write does one save to the target and tells whether it succeeded. judge is called first with no
// fault, then after each faulted run, with the system's operations back in place. A failed ASSERT
// returns only from this function.
void everyFaultOf(const Target &target, const std::function<bool()> &write,
                  const std::function<void(const Fault *fault, bool saved)> &judge) {
    int essential[kOpCount], calls[kOpCount];
    target.reset(false);
    ASSERT_TRUE(countCalls(write, essential)) << kindName(target.kind);
    target.reset();
    ASSERT_TRUE(countCalls(write, calls)) << kindName(target.kind);
    // Called before the next reset, while the saved file is still there to look at.
    judge(nullptr, true);
    // Every operation a save of this kind of target makes is met, so the table below fails each.
    std::vector<int> met = {kStatus, kWrite, kFlush, kFailed, kSync, kClose};
    if (target.kind == Kind::Device) {
        met.insert(met.end(), {kOpenInPlace, kOpenedStatus});
    } else {
        met.insert(met.end(), {kMayWrite, kRandom, kCreate, kSetPermissions, kRename, kSyncFolder, kListFolder});
    }
    if (target.kind == Kind::Link) met.push_back(kReadLink);
    if (target.kind == Kind::Stale) met.insert(met.end(), {kProcessExists, kOpenedStatus, kRemove});
    for (int op : met) {
        // Without this, an operation the save stopped using would have no faults, and the loop
        // would pass without testing it.
        EXPECT_GE(calls[op], 1) << kindName(target.kind) << ": " << opName(op);
    }
    std::string saved = target.kind == Kind::Device ? "" : qt::readFile(target.held());
    if (target.kind != Kind::Device) {
        ASSERT_NE(saved, kPreviousBytes);
    }
    // The folder after a whole save, and before one.
    std::vector<std::string> after = entries(target.dir), before;
    target.reset();
    before = entries(target.dir);
    for (const Fault &f : everyFault(calls)) {
        SCOPED_TRACE(std::string(kindName(target.kind)) + ", " + where(f));
        target.reset();
        plan(f.op, f.at);
        bool ok = write();
        uninstall();
        judge(&f, ok);
        // Only one direction is demanded: a fault in tidying may or may not fail the save, and the
        // checks below cover both results.
        if (mustFail(f, essential)) {
            EXPECT_FALSE(ok);
        }
        std::vector<std::string> now = entries(target.dir);
        if (!ok) {
            if (target.kind != Kind::Device) {
                EXPECT_EQ(qt::readFile(target.held()), kPreviousBytes);
            }
            // A failed save may still have removed a stale temporary.
            if (target.kind == Kind::Stale && now != before) {
                std::vector<std::string> tidied = before;
                tidied.erase(std::find(tidied.begin(), tidied.end(), target.temporaries()[0]));
                EXPECT_EQ(now, tidied);
            } else {
                EXPECT_EQ(now, before);
            }
        } else {
            if (target.kind != Kind::Device) {
                EXPECT_EQ(qt::readFile(target.held()), saved);
            }
            // A stale temporary that could not be looked at or removed stays.
            if (target.kind == Kind::Stale && now != after) {
                // Removal is all or nothing: either the first leftover is gone, as in after, or
                // all three are still there.
                EXPECT_EQ(now, before);
            } else {
                EXPECT_EQ(now, after);
            }
        }
        if (target.kind == Kind::Link) {
            EXPECT_TRUE(isLinkTo(target.path(), "elsewhere/real"));
            // entries does not look into subfolders, so a temporary left beside the real file
            // shows only here.
            EXPECT_EQ(entries(target.dir + "/elsewhere"), std::vector<std::string>{"real"});
        }
        if (target.kind == Kind::Device) {
            struct stat st;
            EXPECT_EQ(lstat(target.path().c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode) || S_ISLNK(st.st_mode));
        }
    }
}

}  // namespace ft
