// The shared project file layout: both writers' bytes, and a parser that takes every file either
// writer produces, treats a file ending at an item boundary as "item absent", and refuses any
// length that does not match the bytes that are there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "projectfile/format.h"
#include "tests/support/test_support.h"

namespace {

std::string le32(int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}
std::string ledouble(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}
std::string named(const std::string &text) { return le32((int32_t)text.size()) + text + '\0'; }

std::string head(std::initializer_list<CoordinateSet> sets, const std::string &name) {
    std::string s = le32((int32_t)sets.size());
    for (const auto &c : sets) s += ledouble(c.x) + ledouble(c.y) + ledouble(c.z);
    return s + named(name);
}

// Writes through the library's own writers into a string.
std::string written(int32_t n, const CoordinateSet *sets, const char *name, bool tail,
                    const PanelValue *const *records = nullptr, const char *const *names = nullptr) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    EXPECT_EQ(writeProjectHead(f, n, sets, name), 0);
    if (tail) {
        EXPECT_EQ(writeProjectTail(f, records, names), 0);
    }
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

int parse(const std::string &bytes, int headOnly, ProjectView *v) {
    return parseProject(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), headOnly, v);
}

TEST(ProjectFormat, TheModelerHeadOfThreeSetsAndNameCpIs85Bytes) {
    CoordinateSet sets[3] = {{1, 2, 3}, {-4.5, 0, 1e300}, {0.1, 0.2, 0.3}};
    std::string bytes = written(3, sets, "c:\\p", false);
    EXPECT_EQ(bytes.size(), 85u);
    EXPECT_EQ(bytes, head({sets[0], sets[1], sets[2]}, "c:\\p"));
    ProjectView v;
    ASSERT_EQ(parse(bytes, 1, &v), PROJECT_PARSE_OK);
    EXPECT_EQ(v.setCount, 3);
    EXPECT_EQ(projectSetAt(&v, 1).z, 1e300);
    EXPECT_EQ(std::string(v.name, v.nameLength), "c:\\p");
    EXPECT_FALSE(v.hasFlag);
}

TEST(ProjectFormat, NoSetsPutsTheNameLengthAtOffset4) {
    std::string bytes = written(0, nullptr, "abc", false);
    EXPECT_EQ(bytes, le32(0) + le32(3) + "abc" + '\0');
}

TEST(ProjectFormat, TheLayoutFileAddsFlagRecordsAndSixNames) {
    CoordinateSet sets[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const PanelValue *records[PROJECT_SETTING_SLOTS] = {};
    const char *names[PROJECT_NAME_FIELDS] = {"", "", "", "", "", ""};
    std::string empty = written(3, sets, "c:\\p", true, records, names);
    EXPECT_EQ(empty.size(), 85u + 4 + 2720 + 30);

    PanelValue rec;
    std::memset(&rec, 0, sizeof rec);
    rec.type = QDL_TYPE_VECTOR;
    rec.vec[2] = 7.5;
    records[39] = &rec;
    const char *full[PROJECT_NAME_FIELDS] = {"s.lws", "o.lwo", "t", "m.mot", "", "e.env"};
    std::string bytes = written(3, sets, "c:\\p", true, records, full);
    ProjectView v;
    ASSERT_EQ(parse(bytes, 0, &v), PROJECT_PARSE_OK);
    EXPECT_EQ(v.settingsFlag, 1);
    EXPECT_EQ(v.recordCount, 68);
    EXPECT_EQ(std::memcmp(v.records + 39 * 40, &rec, 40), 0);
    ASSERT_EQ(v.nameFieldCount, 6);
    EXPECT_EQ(std::string(v.fieldText[3], v.fieldLength[3]), "m.mot");
    EXPECT_EQ(v.fieldLength[4], 0);
    // The Modeler reads the same file and stops after the name.
    ASSERT_EQ(parse(bytes, 1, &v), PROJECT_PARSE_OK);
    EXPECT_EQ(std::string(v.name, v.nameLength), "c:\\p");
    EXPECT_FALSE(v.hasFlag);
}

TEST(ProjectFormat, AFileEndingAtAnItemBoundaryLeavesTheRestAbsent) {
    std::string base = head({{1, 1, 1}}, "n");
    std::string rec(40, '\x01');
    struct Case {
        std::string bytes;
        bool hasName, hasFlag;
        int records, names;
    } cases[] = {
        {le32(1) + ledouble(1) + ledouble(1) + ledouble(1), false, false, 0, 0},
        {base, true, false, 0, 0},
        {base + le32(1), true, true, 0, 0},
        {base + le32(1) + rec + rec, true, true, 2, 0},
        {base + le32(0) + named("scene"), true, true, 0, 1},
    };
    for (const auto &c : cases) {
        ProjectView v;
        ASSERT_EQ(parse(c.bytes, 0, &v), PROJECT_PARSE_OK) << c.bytes.size();
        EXPECT_EQ(v.setCount, 1);
        EXPECT_EQ(v.hasName, c.hasName);
        EXPECT_EQ(v.hasFlag, c.hasFlag);
        EXPECT_EQ(v.recordCount, c.records);
        EXPECT_EQ(v.nameFieldCount, c.names);
    }
}

TEST(ProjectFormat, RefusesLengthsTheFileDoesNotHold) {
    std::string base = head({{1, 1, 1}}, "n");
    std::string records = le32(1) + std::string(68 * 40, '\0');
    struct Case {
        const char *what;
        std::string bytes;
        int headOnly;
        int result;
    } cases[] = {
        {"empty file", "", 0, PROJECT_PARSE_TRUNCATED},
        {"cut count", std::string("\1\0", 2), 0, PROJECT_PARSE_TRUNCATED},
        {"negative count", le32(-1) + le32(0) + '\0', 0, PROJECT_PARSE_BAD_COUNT},
        {"count beyond the file", le32(1000000) + std::string(24, '\0'), 0, PROJECT_PARSE_BAD_COUNT},
        {"huge count", le32(INT32_MAX), 0, PROJECT_PARSE_BAD_COUNT},
        {"cut inside a set", le32(1) + std::string(20, '\0'), 0, PROJECT_PARSE_BAD_COUNT},
        {"modeler needs the name", le32(0), 1, PROJECT_PARSE_TRUNCATED},
        {"negative name length", le32(0) + le32(-3), 0, PROJECT_PARSE_BAD_LENGTH},
        {"name beyond the file", le32(0) + le32(10) + "abc", 0, PROJECT_PARSE_BAD_LENGTH},
        {"name without its zero byte", le32(0) + le32(3) + "abc", 0, PROJECT_PARSE_BAD_LENGTH},
        {"cut flag", base + std::string("\1\0", 2), 0, PROJECT_PARSE_TRUNCATED},
        {"cut record", base + le32(1) + std::string(39, '\0'), 0, PROJECT_PARSE_TRUNCATED},
        {"cut name field", base + records + std::string("\1", 1), 0, PROJECT_PARSE_TRUNCATED},
        {"field too long", base + records + named(std::string(256, 'a')), 0, PROJECT_PARSE_NAME_TOO_LONG},
    };
    for (const auto &c : cases) {
        ProjectView v;
        EXPECT_EQ(parse(c.bytes, c.headOnly, &v), c.result) << c.what;
        EXPECT_STRNE(projectParseMessage(c.result), "unknown error");
    }
    ProjectView v;
    EXPECT_EQ(parse(base + records + named(std::string(255, 'a')), 0, &v), PROJECT_PARSE_OK);
}

TEST(ReplacementFile, ReplacesOnlyWhenEverythingWasWritten) {
    std::string dir = qt::scratchDir();
    std::string path = dir + "/p.qdl";
    qt::writeFile(path, "old");
    ReplacementFile r;
    ASSERT_EQ(replacementOpen(&r, path.c_str()), 0);
    fputs("new", r.file);
    EXPECT_EQ(qt::readFile(path), "old");  // untouched until the commit
    replacementAbort(&r);
    EXPECT_EQ(qt::readFile(path), "old");
    ASSERT_EQ(replacementOpen(&r, path.c_str()), 0);
    fputs("new", r.file);
    ASSERT_EQ(replacementCommit(&r), 0);
    EXPECT_EQ(qt::readFile(path), "new");
    EXPECT_EQ(replacementOpen(&r, (dir + "/missing/p.qdl").c_str()), -1);
}

TEST(ReadWholeFile, ReadsARegularFileWholeAndOnlyThat) {
    std::string dir = qt::scratchDir();
    unsigned char *data;
    size_t size;
    std::string big(100000, 'x');
    qt::writeFile(dir + "/big", big);
    chmod((dir + "/big").c_str(), 0444);
    ASSERT_EQ(readWholeFile((dir + "/big").c_str(), &data, &size), 0);
    EXPECT_EQ(std::string((const char *)data, size), big);
    free(data);
    qt::writeFile(dir + "/empty", "");
    ASSERT_EQ(readWholeFile((dir + "/empty").c_str(), &data, &size), 0);
    EXPECT_EQ(size, 0u);
    free(data);

    // Everything that is not a regular file is refused as a file that cannot be opened; the
    // FIFO has no writer, so a reader that opened it plainly would wait here for ever.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/device").c_str()), 0);
    for (const char *name : {"none", "fifo", "folder", "device"}) {
        data = (unsigned char *)&size;
        EXPECT_EQ(readWholeFile((dir + "/" + name).c_str(), &data, &size), -1) << name;
        EXPECT_EQ(data, nullptr) << name;
        EXPECT_EQ(size, 0u) << name;
    }
}

}  // namespace
