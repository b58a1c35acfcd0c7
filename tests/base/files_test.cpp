// The file layer: the temporary's name (cut to 200 bytes at a UTF-8 character boundary, with a
// random part), what a target name is to a writer (a plain file, a link followed hop by hop, a
// device or a pipe written in place, a folder refused), what a replacement keeps (the previous
// file until the commit, its permission bits, a link as a link), what it never does (open
// through a link planted at its temporary's name, share a temporary with another writer), what
// it removes (its own temporary on every failure, the stale temporaries of dead processes,
// never those of live ones or recent ones), the log's stream, and reading only regular files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned long long kRandom = 0x0123456789abcdefULL;

std::string temporaryOf(const std::string &path, unsigned long long random = kRandom) {
    char out[8192];
    EXPECT_EQ(replacementName(path.c_str(), random, out, sizeof out), 0);
    return out;
}

std::string pid() { return std::to_string(getpid()); }
// What follows the name in every temporary named with kRandom.
std::string tail() { return "." + pid() + ".0123456789abcdef.tmp"; }

TEST(ReplacementName, IsDotNameDotPidDotRandomDotTmpBesideTheTarget) {
    EXPECT_EQ(temporaryOf("p.qdl"), ".p.qdl" + tail());
    EXPECT_EQ(temporaryOf("/a/b/rocks.lws"), "/a/b/.rocks.lws" + tail());
    EXPECT_EQ(temporaryOf("/top.lwo"), "/.top.lwo" + tail());
    // The random part is always 16 hex digits.
    EXPECT_EQ(temporaryOf("p.qdl", 0), ".p.qdl." + pid() + ".0000000000000000.tmp");
    EXPECT_EQ(temporaryOf("p.qdl", ~0ULL), ".p.qdl." + pid() + ".ffffffffffffffff.tmp");
    EXPECT_EQ(temporaryOf("p.qdl", 0xa00000000ULL), ".p.qdl." + pid() + ".0000000a00000000.tmp");
}

TEST(ReplacementName, CutsTheNameTo200BytesAtACharacterBoundary) {
    std::string n200(196, 'a');
    n200 += ".qdl";
    EXPECT_EQ(temporaryOf("d/" + n200), "d/." + n200 + tail());
    std::string n251 = std::string(247, 'b') + ".qdl", n252 = std::string(248, 'b') + ".qdl";
    EXPECT_EQ(temporaryOf("d/" + n251), "d/." + std::string(200, 'b') + tail());
    EXPECT_EQ(temporaryOf("d/" + n252), "d/." + std::string(200, 'b') + tail());
    // "é" is two bytes: 199 bytes of "a" then "é" would end at byte 201, so the cut keeps 199.
    std::string accented = std::string(199, 'a') + "\xc3\xa9" + "tail.qdl";
    EXPECT_EQ(temporaryOf(accented), "." + std::string(199, 'a') + tail());
    // A four-byte character starting at byte 198 goes whole or not at all.
    std::string wide = std::string(198, 'a') + "\xf0\x9f\x98\x80" + "x";
    EXPECT_EQ(temporaryOf(wide), "." + std::string(198, 'a') + tail());
    std::string fits = std::string(196, 'a') + "\xf0\x9f\x98\x80" + "x";
    EXPECT_EQ(temporaryOf(fits), "." + std::string(196, 'a') + "\xf0\x9f\x98\x80" + tail());
    // The longest name the system takes still gives a temporary that fits its 255 bytes.
    EXPECT_LE(temporaryOf(std::string(255, 'c'), ~0ULL).size(), 255u);
}

// Every entry of `folder`, sorted.
std::vector<std::string> entriesOf(const std::string &folder) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class Replacement : public ::testing::Test {
protected:
    void SetUp() override { dir = qt::scratchDir(); }
    std::string dir;
    std::vector<std::string> entries() const { return entriesOf(dir); }
    bool save(const std::string &path, const std::string &bytes) {
        ReplacementFile r;
        if (replacementOpen(&r, path.c_str()) != 0) return false;
        if (!fileWrite(r.file, bytes.data(), bytes.size())) {
            replacementAbort(&r);
            return false;
        }
        return replacementCommit(&r) == 0;
    }
};

TEST_F(Replacement, ReplacesOnlyWhenEverythingWasWrittenAndLeavesNoTemporary) {
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    ReplacementFile r;
    ASSERT_EQ(replacementOpen(&r, path.c_str()), 0);
    EXPECT_TRUE(std::regex_match(std::string(r.temporary),
                                 std::regex(dir + "/\\.p\\.qdl\\." + pid() + "\\.[0-9a-f]{16}\\.tmp")))
        << r.temporary;
    ASSERT_TRUE(fileWrite(r.file, "new", 3));
    EXPECT_EQ(qt::readFile(path), "old");  // untouched until the commit
    replacementAbort(&r);
    EXPECT_EQ(qt::readFile(path), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"p.qdl"});
    ASSERT_TRUE(save(path, "new"));
    EXPECT_EQ(qt::readFile(path), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"p.qdl"});
    EXPECT_EQ(replacementOpen(&r, (dir + "/missing/p.qdl").c_str()), -1);
}

TEST_F(Replacement, NamesUpToTheSystemsLimitCanBeSaved) {
    for (size_t length : {200u, 251u, 252u, 255u}) {
        std::string name = std::string(length - 4, 'n') + ".qdl";
        ASSERT_TRUE(save(dir + "/" + name, "x")) << length;
        EXPECT_EQ(qt::readFile(dir + "/" + name), "x") << length;
        fs::remove(dir + "/" + name);
    }
    // Past 255 bytes the system refuses the name itself: the save fails and leaves nothing.
    EXPECT_FALSE(save(dir + "/" + std::string(296, 'n') + ".qdl", "x"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(Replacement, TheSavedFileKeepsThePermissionBitsOfTheOneItReplaces) {
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(save(path, "new"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(save(path, "newer"));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(Replacement, TemporariesOfDeadProcessesAreRemovedAndOfLiveOnesKept) {
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    std::string dead = ".p.qdl." + std::to_string(qt::deadPid()) + ".tmp";
    std::string live = ".p.qdl." + std::to_string(getppid()) + ".tmp";
    std::string other = ".q.qdl." + std::to_string(qt::deadPid()) + ".tmp";   // another target
    std::string odd = ".p.qdl.12x.tmp";                                    // not a pid
    for (const std::string &name : {dead, live, other, odd}) {
        qt::writeFile(dir + "/" + name, "left");
        qt::ageFile(dir + "/" + name, 3600);  // left long ago
    }
    ASSERT_TRUE(save(path, "new"));
    std::vector<std::string> kept = {live, odd, other, "p.qdl"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries(), kept);
}

TEST_F(Replacement, AnExistingTargetThatMayNotBeWrittenIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file; tests/readers runs this as another user";
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ReplacementFile r;
    errno = 0;
    EXPECT_EQ(replacementOpen(&r, path.c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(qt::readFile(path), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"p.qdl"});
}

// ---- what a target is ----------------------------------------------------------------------

std::string way(int w) {
    return w == TARGET_REPLACE ? "replace" : w == TARGET_IN_PLACE ? "in place" : w == TARGET_FOLDER ? "folder" : "?";
}

// A chain of `hops` links ending at `end` (link k names link k+1, the last names `end`); the
// name of the first.
std::string chain(const std::string &dir, int hops, const std::string &end) {
    for (int k = hops; k >= 1; --k)
        fs::create_symlink(k == hops ? end : "l" + std::to_string(k + 1), dir + "/l" + std::to_string(k));
    return dir + "/l1";
}

TEST_F(Replacement, EveryKindOfTargetIsToldApart) {
    fs::create_directories(dir + "/a/b");
    fs::create_directories(dir + "/c");
    fs::create_directories(dir + "/folder");
    qt::writeFile(dir + "/plain", "x");
    ASSERT_EQ(chmod((dir + "/plain").c_str(), 0640), 0);
    qt::writeFile(dir + "/c/real", "x");
    ASSERT_EQ(chmod((dir + "/c/real").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    fs::create_symlink("plain", dir + "/relative");
    fs::create_symlink(dir + "/plain", dir + "/absolute");
    fs::create_symlink("missing", dir + "/dangling");
    // Each hop relative to the folder of the link that holds it: a/hop -> b/hop -> ../../c/real.
    fs::create_symlink("../../c/real", dir + "/a/b/hop");
    fs::create_symlink("b/hop", dir + "/a/hop");
    fs::create_symlink("a/hop", dir + "/across");
    fs::create_symlink("folder", dir + "/to-folder");
    fs::create_symlink("/dev/null", dir + "/to-device");
    fs::create_symlink("fifo", dir + "/to-fifo");
    fs::create_symlink("loop-b", dir + "/loop-a");
    fs::create_symlink("loop-a", dir + "/loop-b");
    fs::create_symlink("self", dir + "/self");
    fs::create_directories(dir + "/forty");
    fs::create_directories(dir + "/forty-one");
    std::string forty = chain(dir + "/forty", 40, "../plain");
    std::string fortyOne = chain(dir + "/forty-one", 41, "../plain");
    struct Row {
        std::string name;
        int result;   // 0, or the errno of a refusal
        int way;
        std::string path;  // what is written
        unsigned exists;   // the permission bits of the plain file there, 0 for none
    };
    const Row rows[] = {
        {dir + "/new", 0, TARGET_REPLACE, dir + "/new", 0},
        {dir + "/missing-folder/new", 0, TARGET_REPLACE, dir + "/missing-folder/new", 0},
        {dir + "/plain", 0, TARGET_REPLACE, dir + "/plain", 0640},
        {dir + "/folder", 0, TARGET_FOLDER, dir + "/folder", 0},
        {dir + "/fifo", 0, TARGET_IN_PLACE, dir + "/fifo", 0},
        {"/dev/null", 0, TARGET_IN_PLACE, "/dev/null", 0},
        {dir + "/relative", 0, TARGET_REPLACE, dir + "/plain", 0640},
        {dir + "/absolute", 0, TARGET_REPLACE, dir + "/plain", 0640},
        {dir + "/dangling", 0, TARGET_REPLACE, dir + "/missing", 0},
        {dir + "/across", 0, TARGET_REPLACE, dir + "/a/b/../../c/real", 0600},
        {dir + "/to-folder", 0, TARGET_FOLDER, dir + "/to-folder", 0},
        {dir + "/to-device", 0, TARGET_IN_PLACE, dir + "/to-device", 0},
        {dir + "/to-fifo", 0, TARGET_IN_PLACE, dir + "/to-fifo", 0},
        {forty, 0, TARGET_REPLACE, dir + "/forty/../plain", 0640},
        {fortyOne, ELOOP, 0, "", 0},
        {dir + "/loop-a", ELOOP, 0, "", 0},
        {dir + "/self", ELOOP, 0, "", 0},
        {"", ENOENT, 0, "", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FileTarget t;
        errno = 0;
        int r = fileTarget(row.name.c_str(), &t);
        if (row.result != 0) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(errno, row.result) << std::strerror(errno);
            continue;
        }
        ASSERT_EQ(r, 0) << std::strerror(errno);
        EXPECT_EQ(way(t.way), way(row.way));
        EXPECT_EQ(std::string(t.path), row.path);
        EXPECT_EQ(t.exists, row.exists ? 1 : 0);
        if (row.exists) {
            EXPECT_EQ(t.permissions, row.exists);
        }
    }
}

TEST_F(Replacement, ALinkStaysALinkAndTheFileItNamesIsReplacedBesideItself) {
    fs::create_directories(dir + "/elsewhere");
    qt::writeFile(dir + "/elsewhere/real", "old");
    ASSERT_EQ(chmod((dir + "/elsewhere/real").c_str(), 0604), 0);
    fs::create_symlink("elsewhere/real", dir + "/link");
    fs::create_symlink("elsewhere/made", dir + "/dangling");
    ReplacementFile r;
    ASSERT_EQ(replacementOpen(&r, (dir + "/link").c_str()), 0);
    EXPECT_EQ(std::string(r.path), dir + "/elsewhere/real");
    EXPECT_EQ(std::string(r.temporary).rfind(dir + "/elsewhere/.real.", 0), 0u) << r.temporary;
    ASSERT_TRUE(fileWrite(r.file, "new", 3));
    ASSERT_EQ(replacementCommit(&r), 0);
    EXPECT_EQ(fs::read_symlink(dir + "/link"), "elsewhere/real");
    EXPECT_EQ(qt::readFile(dir + "/elsewhere/real"), "new");
    struct stat st;
    ASSERT_EQ(stat((dir + "/elsewhere/real").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A dangling link makes the file it names.
    ASSERT_TRUE(save(dir + "/dangling", "made"));
    EXPECT_EQ(fs::read_symlink(dir + "/dangling"), "elsewhere/made");
    EXPECT_EQ(qt::readFile(dir + "/elsewhere/made"), "made");
    EXPECT_EQ(entries(), (std::vector<std::string>{"dangling", "elsewhere", "link"}));
    EXPECT_EQ(entriesOf(dir + "/elsewhere"), (std::vector<std::string>{"made", "real"}));
}

TEST_F(Replacement, AFolderOrALinkToOneIsRefusedByTheCommitAndStaysAsItWas) {
    fs::create_directories(dir + "/folder");
    qt::writeFile(dir + "/folder/inside", "kept");
    fs::create_symlink("folder", dir + "/link");
    for (const std::string name : {"folder", "link"}) {
        SCOPED_TRACE(name);
        ReplacementFile r;
        ASSERT_EQ(replacementOpen(&r, (dir + "/" + name).c_str()), 0);
        EXPECT_EQ(r.way, TARGET_FOLDER);
        ASSERT_TRUE(fileWrite(r.file, "new", 3));
        errno = 0;
        EXPECT_EQ(replacementCommit(&r), -1);
        EXPECT_EQ(errno, EISDIR);
        EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "link"}));
        EXPECT_EQ(qt::readFile(dir + "/folder/inside"), "kept");
    }
    EXPECT_EQ(fs::read_symlink(dir + "/link"), "folder");
}

// A character device in the scratch folder: /dev/null's or /dev/full's numbers as root, else a
// link to the system's own.
std::string device(const std::string &path, unsigned minor) {
    if (geteuid() == 0) {
        EXPECT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0);
    } else {
        fs::create_symlink(minor == 3 ? "/dev/null" : "/dev/full", path);
    }
    return path;
}

bool isCharacterDevice(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST_F(Replacement, ADeviceIsWrittenWhereItIsAndStaysADevice) {
    std::string null = device(dir + "/null", 3), full = device(dir + "/full", 7);
    ReplacementFile r;
    ASSERT_EQ(replacementOpen(&r, null.c_str()), 0);
    EXPECT_EQ(r.way, TARGET_IN_PLACE);
    EXPECT_EQ(r.temporary[0], '\0');
    ASSERT_TRUE(fileWrite(r.file, "gone", 4));
    EXPECT_EQ(replacementCommit(&r), 0);
    // A full device: the failure is the system's own, and the device stays.
    ASSERT_EQ(replacementOpen(&r, full.c_str()), 0);
    ASSERT_TRUE(fileWrite(r.file, "more", 4));
    errno = 0;
    EXPECT_EQ(replacementCommit(&r), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(isCharacterDevice(null));
    EXPECT_TRUE(isCharacterDevice(full));
    EXPECT_EQ(entries(), (std::vector<std::string>{"full", "null"}));
}

TEST_F(Replacement, APipeIsWrittenToItsReaderAndOneWithoutAReaderFailsAtOnce) {
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without a reader the open does not wait: it fails.
    ReplacementFile r;
    errno = 0;
    EXPECT_EQ(replacementOpen(&r, fifo.c_str()), -1);
    EXPECT_EQ(errno, ENXIO);
    const std::string bytes(300000, 'p');  // more than a pipe holds at once
    std::string got;
    std::thread reader([&] {
        int fd = open(fifo.c_str(), O_RDONLY);
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, size_t(n));
        close(fd);
    });
    // The reader's open waits for a writer, so the writer tries until the reader is there.
    int opened = -1;
    for (int attempt = 0; attempt < 2000 && opened != 0; ++attempt) {
        opened = replacementOpen(&r, fifo.c_str());
        if (opened != 0) usleep(1000);
    }
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(r.way, TARGET_IN_PLACE);
    ASSERT_TRUE(fileWrite(r.file, bytes.data(), bytes.size()));
    EXPECT_EQ(replacementCommit(&r), 0);
    reader.join();
    EXPECT_EQ(got, bytes);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(), std::vector<std::string>{"fifo"});
}

// ---- temporaries no one can plant or share --------------------------------------------------

// The random source replaced by a list of values, the last repeated.
std::vector<unsigned long long> gDraws;
size_t gDrawn = 0;
int listedRandom(void *buffer, size_t size) {
    unsigned long long v = gDraws[std::min(gDrawn++, gDraws.size() - 1)];
    std::memcpy(buffer, &v, std::min(size, sizeof v));
    return 0;
}

class Temporaries : public Replacement {
protected:
    void TearDown() override { gFileOperations = kSystemFileOperations; }
    void draw(std::vector<unsigned long long> values) {
        gDraws = std::move(values);
        gDrawn = 0;
        gFileOperations.random = listedRandom;
    }
};

TEST_F(Temporaries, ALinkPlantedAtTheTemporarysNameIsNeverWrittenThrough) {
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    fs::create_directories(dir + "/outside");
    qt::writeFile(dir + "/outside/victim", "the victim");
    // Links at the names the first draws give: one to the victim, one dangling.
    fs::create_symlink("outside/victim", temporaryOf(path, 1));
    fs::create_symlink("outside/made", temporaryOf(path, 2));
    draw({1, 2, 3});
    ASSERT_TRUE(save(path, "new"));
    EXPECT_EQ(gDrawn, 3u);
    EXPECT_EQ(qt::readFile(path), "new");
    EXPECT_EQ(qt::readFile(dir + "/outside/victim"), "the victim");
    EXPECT_FALSE(fs::exists(dir + "/outside/made"));
    EXPECT_TRUE(fs::is_symlink(temporaryOf(path, 1)));
    EXPECT_TRUE(fs::is_symlink(temporaryOf(path, 2)));
}

TEST_F(Temporaries, ANameInUseIsPassedOverAndTooManyClashesFailTheSave) {
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    qt::writeFile(temporaryOf(path, 7), "another writer's");
    draw({7, 8});
    ASSERT_TRUE(save(path, "new"));
    EXPECT_EQ(qt::readFile(path), "new");
    EXPECT_EQ(qt::readFile(temporaryOf(path, 7)), "another writer's");
    // A source that gives the one name in use, over and over: the save gives up, as its creation
    // does, and leaves the other writer's file alone.
    draw({7});
    ReplacementFile r;
    errno = 0;
    EXPECT_EQ(replacementOpen(&r, path.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(gDrawn, 64u);
    EXPECT_EQ(qt::readFile(path), "new");
    EXPECT_EQ(qt::readFile(temporaryOf(path, 7)), "another writer's");
}

TEST_F(Temporaries, EachSaveDrawsItsNameFromTheSystem) {
    std::string path = dir + "/p.qdl";
    std::set<std::string> names;
    for (int k = 0; k < 20; ++k) {
        ReplacementFile r;
        ASSERT_EQ(replacementOpen(&r, path.c_str()), 0);
        names.insert(r.temporary);
        replacementAbort(&r);
    }
    EXPECT_EQ(names.size(), 20u);
    // A source that fails fails the save before anything is made.
    gFileOperations.random = [](void *, size_t) {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(save(path, "new"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(Temporaries, TwoWritersOfOneTargetInOneProcessNeverShareATemporary) {
    // One process stands for two writers that have the same pid (in two pid namespaces).
    std::string path = dir + "/big.lws";
    qt::writeFile(path, "old");
    const std::string first(1 << 20, '1'), second(1 << 20, '2');
    ReplacementFile a, b;
    ASSERT_EQ(replacementOpen(&a, path.c_str()), 0);
    ASSERT_EQ(replacementOpen(&b, path.c_str()), 0);
    EXPECT_STRNE(a.temporary, b.temporary);
    for (size_t at = 0; at < first.size(); at += 4096) {
        ASSERT_TRUE(fileWrite(a.file, first.data() + at, 4096));
        ASSERT_TRUE(fileWrite(b.file, second.data() + at, 4096));
    }
    ASSERT_EQ(replacementCommit(&a), 0);
    EXPECT_EQ(qt::readFile(path), first);
    ASSERT_EQ(replacementCommit(&b), 0);
    EXPECT_EQ(qt::readFile(path), second);
    EXPECT_EQ(entries(), std::vector<std::string>{"big.lws"});
}

TEST_F(Temporaries, OnlyOldTemporariesOfProcessesGoneFromHereAreStale) {
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    qt::writeFile(dir + "/victim", "the victim");
    std::string dead = std::to_string(qt::deadPid()), live = std::to_string(getppid());
    std::string own = pid();
    struct Row {
        std::string name;
        long age;       // seconds before now, by the file system's clock
        bool removed;
        const char *kind;  // "file", "folder", "link"
    };
    const Row rows[] = {
        {".p.qdl." + dead + ".0123456789abcdef.tmp", 3600, true, "file"},
        {".p.qdl." + dead + ".1111111111111111.tmp", 11 * 60, true, "file"},
        {".p.qdl." + dead + ".tmp", 3600, true, "file"},  // as writers used to name theirs
        {".p.qdl." + dead + ".2222222222222222.tmp", 9 * 60, false, "file"},  // a writer elsewhere may be at it
        {".p.qdl." + dead + ".3333333333333333.tmp", -3600, false, "file"},   // from the future
        {".p.qdl." + live + ".4444444444444444.tmp", 3600, false, "file"},
        {".p.qdl." + own + ".5555555555555555.tmp", 3600, false, "file"},
        {".q.qdl." + dead + ".6666666666666666.tmp", 3600, false, "file"},  // another target's
        {".p.qdl.12x.tmp", 3600, false, "file"},
        {".p.qdl." + dead + ".777777777777777.tmp", 3600, false, "file"},   // 15 digits
        {".p.qdl." + dead + ".88888888888888889.tmp", 3600, false, "file"}, // 17 digits
        {".p.qdl." + dead + ".ABCDEF0123456789.tmp", 3600, false, "file"},  // not as written
        {".p.qdl." + dead + ".9999999999999999.tmp", 3600, false, "folder"},
        {".p.qdl." + dead + ".aaaaaaaaaaaaaaaa.tmp", 3600, false, "link"},
    };
    for (const Row &row : rows) {
        std::string at = dir + "/" + row.name;
        if (std::string(row.kind) == "folder") {
            fs::create_directory(at);
        } else if (std::string(row.kind) == "link") {
            fs::create_symlink("victim", at);
        } else {
            qt::writeFile(at, "left");
        }
        qt::ageFile(at, row.age);
    }
    ASSERT_TRUE(save(path, "new"));
    for (const Row &row : rows) {
        std::error_code ec;
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir + "/" + row.name, ec)), row.removed) << row.name;
    }
    EXPECT_EQ(qt::readFile(dir + "/victim"), "the victim");
    EXPECT_EQ(qt::readFile(path), "new");
}

// ---- the log's stream -------------------------------------------------------------------------

TEST_F(Replacement, TheLogsStreamIsOpenedWhereItsTargetLeads) {
    fs::create_directories(dir + "/folder");
    fs::create_directories(dir + "/elsewhere");
    qt::writeFile(dir + "/plain", "a longer previous log\n");
    qt::writeFile(dir + "/elsewhere/real", "a longer previous log\n");
    fs::create_symlink("elsewhere/real", dir + "/link");
    fs::create_symlink("elsewhere/made", dir + "/dangling");
    fs::create_symlink("folder", dir + "/to-folder");
    std::string null = device(dir + "/null", 3);
    struct Row {
        std::string name, holds;  // the file that holds the lines ("" for the device)
        int error;
    };
    const Row rows[] = {
        {dir + "/new", dir + "/new", 0},
        {dir + "/plain", dir + "/plain", 0},
        {dir + "/link", dir + "/elsewhere/real", 0},
        {dir + "/dangling", dir + "/elsewhere/made", 0},
        {null, "", 0},
        {dir + "/folder", "", EISDIR},
        {dir + "/to-folder", "", EISDIR},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        errno = 0;
        FILE *f = fileOpenStream(row.name.c_str());
        if (row.error) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(errno, row.error);
            continue;
        }
        ASSERT_NE(f, nullptr) << std::strerror(errno);
        ASSERT_TRUE(fileWrite(f, "line\n", 5));
        EXPECT_EQ(gFileOperations.flush(f), 0);
        EXPECT_EQ(gFileOperations.close(f), 0);
        if (!row.holds.empty()) {
            EXPECT_EQ(qt::readFile(row.holds), "line\n");
        }
    }
    EXPECT_EQ(fs::read_symlink(dir + "/link"), "elsewhere/real");
    EXPECT_EQ(fs::read_symlink(dir + "/dangling"), "elsewhere/made");
    EXPECT_TRUE(isCharacterDevice(null));
    EXPECT_TRUE(fs::is_directory(dir + "/folder"));
}

}  // namespace
