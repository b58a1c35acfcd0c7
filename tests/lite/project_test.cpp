// The Modeler's project file writer and reader.
#include "lite/project_file.h"

#include <sys/stat.h>

#include "projectfile/format.h"
#include "tests/lite/lite_fixture.h"
#include "tests/support/test_support.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

// Fixture for calling the project file functions directly. SetUp runs the base set-up first, then
// connect(), and gives each test a scratch folder. Project names passed to the writer and reader
// carry no extension: both add ".qdl" themselves, so a test that names dir + "/x" looks for dir +
// "/x.qdl" on disk.
class ProjectFile : public LiteTest {
protected:
    std::string dir;
    void SetUp() override {
        LiteTest::SetUp();
        connect();
        dir = qt::scratchDir();
    }
    // Copies the integer's bytes as they lie in memory, so the result is little-endian only on a
    // little-endian machine. The string is built at full length first because memcpy does not grow
    // it.
    static std::string le32(int32_t v) {
        std::string s(4, '\0');
        memcpy(s.data(), &v, 4);
        return s;
    }
    static std::string le64(double v) {
        std::string s(8, '\0');
        memcpy(s.data(), &v, 8);
        return s;
    }
};

// Pins the whole layout byte by byte: a 4-byte set count, three 8-byte doubles per set, a 4-byte
// name length, the name and a closing zero byte. The length does not count that zero.
TEST_F(ProjectFile, ThreeSetsAndTheNameCp) {
    allocateCopyTables(3);
    gLite.copyLocations[0] = {1, 2, 3};
    // A negative value, a zero and a number far below the range of a float: 1e-300 would come back
    // as 0 if the writer went through single precision.
    gLite.copyLocations[1] = {-4.5, 0, 1e-300};
    gLite.copyLocations[2] = {7, 8, 9};
    // On a POSIX file system the colon and the backslash are ordinary characters, so this is one
    // file name in the current folder, not a path on a drive.
    strcpy(gLite.projectName, "c:\\p");
    // The name is relative: write it in the scratch folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // An EXPECT, not an ASSERT, so that a failure here still reaches the chdir back. The working
    // folder belongs to the whole process, and later tests would otherwise run in the scratch
    // folder.
    EXPECT_EQ(writeProjectFile(gLite.projectName, 3), 1);
    ASSERT_EQ(chdir(previous), 0);
    std::string bytes = qt::readFile(dir + "/c:\\p.qdl");
    std::string expected = le32(3);
    for (double v : {1.0, 2.0, 3.0, -4.5, 0.0, 1e-300, 7.0, 8.0, 9.0}) expected += le64(v);
    expected += le32(4) + std::string("c:\\p") + std::string(1, '\0');
    // 4 for the count, 3 x 24 = 72 for the sets, 4 for the name length, 4 for the name and 1 for
    // the zero byte make 85.
    EXPECT_EQ(bytes.size(), 85u);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(host.infos(), (Strings{"Project has been saved!"}));
}

TEST_F(ProjectFile, NoSetsPutsTheNameLengthAtOffset4) {
    strcpy(gLite.projectName, (dir + "/empty").c_str());
    EXPECT_EQ(writeProjectFile(gLite.projectName, 0), 1);
    std::string bytes = qt::readFile(dir + "/empty.qdl");
    // The second writer must replace the first one's file with identical bytes; it reports success
    // as LITE_OK where writeProjectFile returns 1.
    EXPECT_EQ(saveProjectFile(gLite.projectName, 0), LITE_OK);
    EXPECT_EQ(qt::readFile(dir + "/empty.qdl"), bytes);
    EXPECT_EQ(bytes.substr(0, 8), le32(0) + le32((int32_t)strlen(gLite.projectName)));
}

TEST_F(ProjectFile, FailedWriteNamesTheFileAndKeepsWhatWasThere) {
    // The target is a folder: the replacement cannot be renamed over it.
    ASSERT_EQ(mkdir((dir + "/busy.qdl").c_str(), 0755), 0);
    // A witness inside the folder: if a failed save removed or replaced what stood at the target
    // path, this file would be gone.
    qt::writeFile(dir + "/busy.qdl/inside", "x");
    strcpy(gLite.projectName, (dir + "/busy").c_str());
    EXPECT_EQ(writeProjectFile(gLite.projectName, 0), 0);
    EXPECT_EQ(host.errors(), (Strings{"Could not write project file " + dir + "/busy.qdl."}));
    EXPECT_TRUE(host.infos().empty());
    EXPECT_EQ(qt::readFile(dir + "/busy.qdl/inside"), "x");
    // The copy stage's writer: the same line, with the plug-in's code for a file that failed.
    host.messageLog.clear();
    EXPECT_EQ(saveProjectFile(gLite.projectName, 0), LITE_FILE_FAILED);
    EXPECT_EQ(host.errors(), (Strings{"Could not write project file " + dir + "/busy.qdl."}));
    EXPECT_EQ(qt::readFile(dir + "/busy.qdl/inside"), "x");
}

// A name whose file name does not fit the path buffer is refused by both, with one line that
// names it, before any file is touched.
TEST_F(ProjectFile, ANameTooLongForItsFileIsRefused) {
    // 300 characters in the last path component alone, before ".qdl" is added. The message must
    // still show the name in full.
    std::string name = dir + "/" + std::string(300, 'n');
    EXPECT_EQ(writeProjectFile(name.c_str(), 0), 0);
    EXPECT_EQ(readProjectFile(name.c_str()), LITE_FILE_FAILED);
    EXPECT_EQ(host.errors(), (Strings{"Could not write project file " + name + ": the name is too long.",
                                      "Could not open project file " + name + ": the name is too long."}));
    EXPECT_TRUE(host.infos().empty());
}

// A project saved as "old" and then copied to "new": loading "new" keeps "new" as the name.
TEST_F(ProjectFile, LoadKeepsTheNameItLoadedFrom) {
    allocateCopyTables(2);
    strcpy(gLite.projectName, (dir + "/old").c_str());
    ASSERT_EQ(writeProjectFile(gLite.projectName, 2), 1);
    qt::writeFile(dir + "/new.qdl", qt::readFile(dir + "/old.qdl"));
    host.messageLog.clear();
    // Differs from the two sets in the file, so a loader that copied the file's count into the
    // settings would fail the comparison below.
    setIndex(SLOT_COPY_COUNT, 12);
    RequestValue before[SETTING_SLOT_COUNT];
    memcpy(before, gLite.settings, sizeof before);
    // Neither the stored name nor the one loaded from, so the value checked after the load can
    // only have been put there by the load itself.
    strcpy(gLite.projectName, "something else");
    EXPECT_EQ(readProjectFile((dir + "/new").c_str()), LITE_OK);
    EXPECT_EQ(std::string(gLite.projectName), dir + "/new");
    EXPECT_EQ(0, memcmp(before, gLite.settings, sizeof before)) << "settings untouched";
    EXPECT_EQ(host.infos(), (Strings{"Project has been loaded!"}));
}

// Builds a file with head and tail, the tail holding null setting records and six names. The load
// must accept it although it takes neither the settings nor the names from it.
TEST_F(ProjectFile, LoadSkipsTheFieldsOfALayoutFile) {
    std::string path = dir + "/layout.qdl";
    FILE *f = fopen(path.c_str(), "wb");
    CoordinateSet sets[1] = {{1, 1, 1}};
    ASSERT_EQ(writeProjectHead(f, 1, sets, "layout name"), 0);
    const PanelValue *records[PROJECT_SETTING_SLOTS] = {};
    const char *names[PROJECT_NAME_FIELDS] = {"a.lws", "a.lwo", "", "", "", ""};
    ASSERT_EQ(writeProjectTail(f, records, names), 0);
    fclose(f);
    strcpy(gLite.projectName, (dir + "/layout").c_str());
    EXPECT_EQ(readProjectFile(gLite.projectName), LITE_OK);
    EXPECT_EQ(std::string(gLite.projectName), dir + "/layout") << "the stored name is not used";
}

struct BadFile {
    const char *name;
    std::string bytes;  // empty: no file at all
    const char *why;    // the end of the message
};

class BadProjectFiles : public ProjectFile, public ::testing::WithParamInterface<BadFile> {};

// The name is set to "kept" before the load, so a reader that stored the name before it had
// checked the file would be caught. The single message must hold both the full path with its
// extension and the reason.
TEST_P(BadProjectFiles, OneErrorLineAndNothingChanged) {
    const BadFile &b = GetParam();
    std::string base = dir + "/bad";
    if (!b.bytes.empty()) qt::writeFile(base + ".qdl", b.bytes);
    strcpy(gLite.projectName, "kept");
    EXPECT_EQ(readProjectFile(base.c_str()), LITE_FILE_FAILED);
    ASSERT_EQ(host.messageLog.size(), 1u);
    EXPECT_TRUE(host.messageLog[0].error);
    EXPECT_FALSE(host.messageLog[0].second.has_value());
    EXPECT_NE(host.messageLog[0].text.find(base + ".qdl"), std::string::npos) << host.messageLog[0].text;
    EXPECT_NE(host.messageLog[0].text.find(b.why), std::string::npos) << host.messageLog[0].text;
    EXPECT_STREQ(gLite.projectName, "kept");
}

// Same bytes as ProjectFile::le32, which is a protected member and so out of reach of the
// parameter list below, at namespace scope.
std::string i32(int32_t v) {
    std::string s(4, '\0');
    memcpy(s.data(), &v, 4);
    return s;
}

// Each case breaks one rule of the layout. Five sets would need 120 bytes, but only 24 follow the
// count; the infinite value is the third coordinate, after 16 zero bytes. Strings with embedded
// zeros are built with an explicit length, since a plain literal would end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadProjectFiles,
    ::testing::Values(
        BadFile{"Missing", "", "Could not open project file"},
        BadFile{"TooShort", std::string("\x01\x00", 2), "ends inside an item"},
        BadFile{"CountBeyondTheFile", i32(5) + std::string(24, 'x'), "coordinate set count"},
        BadFile{"NegativeCount", i32(-1) + i32(0) + std::string(1, '\0'), "coordinate set count"},
        BadFile{"NameBeyondTheFile", i32(0) + i32(50) + "abc", "name length"},
        BadFile{"NoName", i32(0), "ends inside an item"},
        BadFile{"NameTooLong", i32(0) + i32(300) + std::string(300, 'n') + std::string(1, '\0'),
                "longer than 287 characters"},
        // Read exactly, as the Layout's Load reads it, though only the name is taken.
        BadFile{"FlagZeroFollowedByBytes", i32(0) + i32(1) + "n" + std::string(1, '\0') + i32(0) + "x",
                "bytes follow the end of the project"},
        BadFile{"FlagNeitherZeroNorOne", i32(0) + i32(1) + "n" + std::string(1, '\0') + i32(7),
                "the settings flag is neither 0 nor 1"},
        BadFile{"ZeroByteInsideTheName", i32(0) + i32(2) + std::string("a\0\0", 3),
                "a name does not match its length"},
        BadFile{"InfiniteCoordinate", i32(1) + std::string(16, '\0') + std::string("\0\0\0\0\0\0\xf0\x7f", 8) +
                                          i32(1) + "n" + std::string(1, '\0'),
                "a value is not a finite number"}),
    [](const auto &info) { return std::string(info.param.name); });

// Driver view: an unwritable project file ends the run with 4 and no copy.
TEST_F(ProjectFile, UnwritableProjectFileEndsTheRunWith4) {
    host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    host.emptyMask = 1u << 5;
    scriptGlobal({{"Number Of Copies:", 2}});
    // The folder does not exist, so the save cannot create its file. The run must stop there: no
    // success message, no PASTE command and no second monitor.
    scriptCompleted({{"Project filename:", std::string("/nonexistent-folder/x")}, {"", "Save"}});
    EXPECT_EQ(activate(), 4);
    EXPECT_EQ(host.errors(), (Strings{"Could not write project file /nonexistent-folder/x.qdl."}));
    EXPECT_TRUE(host.infos().empty());
    EXPECT_EQ(countOf(host.commandNames(), "PASTE"), 0);
    EXPECT_EQ(host.monitorTitles.size(), 1u) << "no surfacing stage";
}

}  // namespace
}  // namespace lite_test
