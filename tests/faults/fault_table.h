// Fault injection through the file-operation table: wrappers that count every call of each
// operation and make the k-th call of one chosen operation fail as a full disk, a failing
// device or a refusing system would (the operation reports failure with errno set; a failing
// close still releases the file, a failing write writes nothing, a failing listing lists
// nothing, a failing process question cannot tell).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/files.h"

namespace ft {

// Every operation of the table.
enum Op {
    kStatus,
    kOpenedStatus,
    kReadLink,
    kMayWrite,
    kRandom,
    kCreate,
    kOpenInPlace,
    kSetPermissions,
    kWrite,
    kFlush,
    kFailed,
    kSync,
    kClose,
    kRename,
    kSyncFolder,
    kListFolder,
    kRemove,
    kProcessExists,
    kOpenRead,
    kOpenInput,
    kRead,
    kCloseRead,
    kStartSync,
    kOpCount
};

const char *opName(int op);

// The calls of each operation since the last `plan`.
extern int gCalls[kOpCount];

// Puts the wrappers into the table (until `uninstall`) and sets which call fails: the `at`-th
// (1-based) call of `op`; `at` 0 fails nothing.  Clears the counts.
void plan(int op, int at);
// After `plan`: the `at`-th call of `op` fails too.
void planAlso(int op, int at);
void uninstall();

struct Fault {
    int op;
    int at;
};
// Every (operation, call) pair of a run, given that run's counts.
std::vector<Fault> everyFault(const int (&calls)[kOpCount]);
std::string where(const Fault &f);  // "create #1"

// The operations a writer or reader calls only to tidy up (stale temporaries, the folder's
// sync, the permission bits, closing what was read whole) or as a hint (starting a long file's
// sync early): a failure there loses nothing, and the save or the load still succeeds.
bool tidiesUp(int op);

// Whether the failure `f` must make the writer (or reader) fail: not for an operation that
// tidies up, nor for a call beyond `essential`'s count of that operation (the calls about other
// files, such as the stale temporaries a folder holds).
bool mustFail(const Fault &f, const int (&essential)[kOpCount]);

// The errno a failing call of `op` leaves (0 for those that set none).
int faultErrno(int op);
// Whether a failure of `op` stops a save before the temporary is made (or the device opened):
// the writers that tell the two apart call it a failure to create, the others a failure to write.
bool beforeWriting(int op);

// Runs `run` without faults and copies its counts into `calls`; the run's own result.
bool countCalls(const std::function<bool()> &run, int (&calls)[kOpCount]);

// The names in `dir`, sorted.
std::vector<std::string> entries(const std::string &dir);

// ---- targets ------------------------------------------------------------------------------

// What the name a writer is given stands for in a fault table: a plain file holding the
// previous bytes; a link to such a file in another folder ("elsewhere/real"); a plain file
// beside temporaries of its own, one stale (a dead process's, an hour old), one of a live
// process and one of a dead process made a minute ago; a character device (made with mknod as
// root, else a link to /dev/null).
enum class Kind { Plain, Link, Stale, Device };
const char *kindName(Kind kind);

struct Target {
    Kind kind;
    std::string dir, name;

    std::string path() const { return dir + "/" + name; }
    // The file that holds the bytes a save replaces ("" for a device).
    std::string held() const;
    // Puts the previous bytes and the folder back as the kind has them (`stale` false: without
    // the temporaries, for a run that counts the calls of the target alone).
    void reset(bool stale = true) const;
    // The temporaries put beside the target: the stale one first.
    std::vector<std::string> temporaries() const;
};

inline constexpr char kPreviousBytes[] = "the previous file\n";

// Runs `write` once without faults (it must succeed), then once for every (operation, call)
// pair that run made, with that call failing, the target put back before each run.  Every run
// is whole: it fails (`write` false) leaving the held file byte for byte and the folder as it
// was, or, where `mustFail` allows it, succeeds as the run without faults did.  `judge` checks
// the writer's own messages and results of each run (`saved` as `write` said).
void everyFaultOf(const Target &target, const std::function<bool()> &write,
                  const std::function<void(const Fault *fault, bool saved)> &judge);

}  // namespace ft
