// The plug-ins' file helpers: the temporary's name (cut to 200 bytes at a UTF-8 character
// boundary), what a replacement keeps (the previous file until the commit, its permission bits),
// what it removes (its own temporary on every failure, the temporaries of dead processes, never
// those of live ones), and reading only regular files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string temporaryOf(const std::string &path) {
    char out[8192];
    EXPECT_EQ(replacementName(path.c_str(), out, sizeof out), 0);
    return out;
}

std::string pid() { return std::to_string(getpid()); }

TEST(ReplacementName, IsDotNameDotPidDotTmpBesideTheTarget) {
    EXPECT_EQ(temporaryOf("p.qdl"), ".p.qdl." + pid() + ".tmp");
    EXPECT_EQ(temporaryOf("/a/b/rocks.lws"), "/a/b/.rocks.lws." + pid() + ".tmp");
    EXPECT_EQ(temporaryOf("/top.lwo"), "/.top.lwo." + pid() + ".tmp");
}

TEST(ReplacementName, CutsTheNameTo200BytesAtACharacterBoundary) {
    std::string n200(196, 'a');
    n200 += ".qdl";
    EXPECT_EQ(temporaryOf("d/" + n200), "d/." + n200 + "." + pid() + ".tmp");
    std::string n251 = std::string(247, 'b') + ".qdl", n252 = std::string(248, 'b') + ".qdl";
    EXPECT_EQ(temporaryOf("d/" + n251), "d/." + std::string(200, 'b') + "." + pid() + ".tmp");
    EXPECT_EQ(temporaryOf("d/" + n252), "d/." + std::string(200, 'b') + "." + pid() + ".tmp");
    // "é" is two bytes: 199 bytes of "a" then "é" would end at byte 201, so the cut keeps 199.
    std::string accented = std::string(199, 'a') + "\xc3\xa9" + "tail.qdl";
    EXPECT_EQ(temporaryOf(accented), "." + std::string(199, 'a') + "." + pid() + ".tmp");
    // A four-byte character starting at byte 198 goes whole or not at all.
    std::string wide = std::string(198, 'a') + "\xf0\x9f\x98\x80" + "x";
    EXPECT_EQ(temporaryOf(wide), "." + std::string(198, 'a') + "." + pid() + ".tmp");
    std::string fits = std::string(196, 'a') + "\xf0\x9f\x98\x80" + "x";
    EXPECT_EQ(temporaryOf(fits), "." + std::string(196, 'a') + "\xf0\x9f\x98\x80" + "." + pid() + ".tmp");
}

class Replacement : public ::testing::Test {
protected:
    void SetUp() override { dir = qt::scratchDir(); }
    std::string dir;
    // Every entry of the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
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
    EXPECT_EQ(std::string(r.temporary), dir + "/.p.qdl." + pid() + ".tmp");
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

// The pid of a process that has ended (and been waited for, so the number is free).
long deadPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(Replacement, TemporariesOfDeadProcessesAreRemovedAndOfLiveOnesKept) {
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    std::string dead = ".p.qdl." + std::to_string(deadPid()) + ".tmp";
    std::string live = ".p.qdl." + std::to_string(getppid()) + ".tmp";
    std::string other = ".q.qdl." + std::to_string(deadPid()) + ".tmp";   // another target
    std::string odd = ".p.qdl.12x.tmp";                                    // not a pid
    for (const std::string &name : {dead, live, other, odd}) qt::writeFile(dir + "/" + name, "left");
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

}  // namespace
