// The shared project file layout: both writers' bytes, and a parser that takes every file either
// writer produces, treats a file ending at an item boundary as "item absent", and refuses any
// length that does not match the bytes that are there.
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/files.h"
#include "projectfile/format.h"
#include "tests/support/test_support.h"

namespace {

// Copies the value's bytes as they lie in memory, so the result is little-endian only on a
// little-endian machine: 3 becomes 03 00 00 00.
std::string le32(int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}
// Copies the eight bytes of the double unchanged, which lets the refusal cases below put NaN and
// infinity into a file.
std::string ledouble(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}
// The stored length leaves out the closing zero byte: "abc" takes 4 + 3 + 1 = 8 bytes, and an
// empty text still takes 5.
std::string named(const std::string &text) { return le32((int32_t)text.size()) + text + '\0'; }

// Builds the expected head without the library's writers, so a change in their output shows up as
// a difference. A set takes 24 bytes; one set and the name "n" make 4 + 24 + 6 = 34 bytes.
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
    // Closing the stream flushes it and settles buf and len, so the string may be built only after
    // this. The buffer outlives the stream and has to be freed here.
    fclose(f);
    // The explicit length keeps the zero bytes, which fill much of a project file; building from
    // buf alone would stop at the first one.
    std::string s(buf, len);
    free(buf);
    return s;
}

// The size travels separately from the bytes, so a case can end a file at any byte and hold zeros
// anywhere.
int parse(const std::string &bytes, ProjectView *v) {
    return parseProject(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), v);
}

// 68 slots of 40 bytes make 2720 bytes. With the default fill each slot is all zeros, the same
// bytes the writer gives for a null record pointer.
std::string records68(char fill = '\0') { return std::string(68 * 40, fill); }

// A float or vector record whose double number `k` (0 to 2) is `value`.
std::string recordWith(int32_t type, int k, double value) {
    // 4 + 4 + 3 * 8 + 8 = 40 bytes, exactly one slot. The doubles start at offsets 8, 16 and 24,
    // so k = 2 replaces bytes 24 to 31 and the length stays 40.
    std::string r = le32(type) + le32(0) + ledouble(0) + ledouble(0) + ledouble(0) + std::string(8, '\0');
    std::string d = ledouble(value);
    r.replace(8 + 8 * k, 8, d);
    return r;
}

TEST(ProjectFormat, TheModelerHeadOfThreeSetsAndNameCpIs85Bytes) {
    CoordinateSet sets[3] = {{1, 2, 3}, {-4.5, 0, 1e300}, {0.1, 0.2, 0.3}};
    std::string bytes = written(3, sets, "c:\\p", false);
    // 4 for the count, 3 * 24 = 72 for the sets, and 4 + 4 + 1 = 9 for the name, whose escaped
    // backslash is a single byte.
    EXPECT_EQ(bytes.size(), 85u);
    EXPECT_EQ(bytes, head({sets[0], sets[1], sets[2]}, "c:\\p"));
    ProjectView v;
    ASSERT_EQ(parse(bytes, &v), PROJECT_PARSE_OK);
    EXPECT_EQ(v.setCount, 3);
    EXPECT_EQ(projectSetAt(&v, 1).z, 1e300);
    EXPECT_EQ(std::string(v.name, v.nameLength), "c:\\p");
    EXPECT_FALSE(v.hasFlag);
}

TEST(ProjectFormat, NoSetsPutsTheNameLengthAtOffset4) {
    // With a count of 0 the sets pointer may be null. The whole file is 4 + 8 = 12 bytes.
    std::string bytes = written(0, nullptr, "abc", false);
    EXPECT_EQ(bytes, le32(0) + le32(3) + "abc" + '\0');
}

TEST(ProjectFormat, TheLayoutFileAddsFlagRecordsAndSixNames) {
    CoordinateSet sets[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const PanelValue *records[PROJECT_SETTING_SLOTS] = {};
    const char *names[PROJECT_NAME_FIELDS] = {"", "", "", "", "", ""};
    std::string empty = written(3, sets, "c:\\p", true, records, names);
    // After the head come the flag (4), 68 records of 40 bytes (2720) and six empty names of 5
    // bytes (30). Null record pointers still take up their slots, so the size does not depend on
    // how many settings are filled.
    EXPECT_EQ(empty.size(), 85u + 4 + 2720 + 30);

    PanelValue rec;
    // Clears every byte, any padding included, because the memcmp below compares the record's raw
    // 40 bytes.
    std::memset(&rec, 0, sizeof rec);
    rec.type = QDL_TYPE_VECTOR;
    rec.vec[2] = 7.5;
    records[39] = &rec;
    const char *full[PROJECT_NAME_FIELDS] = {"s.lws", "o.lwo", "t", "m.mot", "", "e.env"};
    std::string bytes = written(3, sets, "c:\\p", true, records, full);
    ProjectView v;
    ASSERT_EQ(parse(bytes, &v), PROJECT_PARSE_OK);
    EXPECT_EQ(v.settingsFlag, 1);
    EXPECT_EQ(v.recordCount, 68);
    // Slot 39 starts 39 * 40 = 1560 bytes into the records, so a record written to the wrong slot
    // fails here.
    EXPECT_EQ(std::memcmp(v.records + 39 * 40, &rec, 40), 0);
    ASSERT_EQ(v.nameFieldCount, 6);
    EXPECT_EQ(std::string(v.fieldText[3], v.fieldLength[3]), "m.mot");
    // An empty name counts as present with length 0, unlike a name the file ends before, which
    // lowers nameFieldCount.
    EXPECT_EQ(v.fieldLength[4], 0);
}

// The file may end after the name, after the flag, after the records and after any of the six
// names; what is missing is absent from the view.
TEST(ProjectFormat, AFileEndingAtAnItemBoundaryLeavesTheRestAbsent) {
    std::string base = head({{1, 1, 1}}, "n");
    struct Case {
        std::string bytes;
        bool hasFlag;
        int flag, records, names;
    } cases[] = {
        {base, false, 0, 0, 0},
        {base + le32(0), true, 0, 0, 0},
        {base + le32(1), true, 1, 0, 0},
        {base + le32(1) + records68(), true, 1, 68, 0},
        {base + le32(1) + records68() + named("scene"), true, 1, 68, 1},
        {base + le32(1) + records68() + named("a") + named("") + named("c") + named("d") + named("e"),
         true, 1, 68, 5},
        {base + le32(1) + records68() + named("a") + named("") + named("c") + named("d") + named("e") +
             named("f"),
         true, 1, 68, 6},
    };
    for (const auto &c : cases) {
        ProjectView v;
        ASSERT_EQ(parse(c.bytes, &v), PROJECT_PARSE_OK) << c.bytes.size();
        EXPECT_EQ(v.setCount, 1);
        EXPECT_TRUE(v.hasName);
        EXPECT_EQ(v.hasFlag, c.hasFlag);
        EXPECT_EQ(v.settingsFlag, c.flag);
        EXPECT_EQ(v.recordCount, c.records);
        EXPECT_EQ(v.nameFieldCount, c.names);
    }
}

TEST(ProjectFormat, RefusesAnythingButAnExactFile) {
    std::string base = head({{1, 1, 1}}, "n");
    std::string records = le32(1) + records68();
    std::string six = named("a") + named("b") + named("c") + named("d") + named("e") + named("f");
    double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::string floatRecord = recordWith(QDL_TYPE_FLOAT, 0, 1.5);
    // Swaps one slot of an otherwise empty set of records. The 4 skips the flag at the front of
    // `records`, so slot 3 starts at 4 + 120 = 124. `rec` must be 40 bytes long, or the file would
    // be refused for its size instead of its value.
    auto withRecord = [&](int slot, const std::string &rec) {
        std::string r = records;
        r.replace(4 + 40 * slot, 40, rec);
        return base + r;
    };
    // Each row expects one particular result, so its bytes must be sound up to the fault. A count
    // or length that the remaining bytes cannot hold is BAD_COUNT or BAD_LENGTH (20 bytes after a
    // count of 1, where a set needs 24); an item missing after complete ones is TRUNCATED. Texts
    // holding zero bytes are given with a length, since a plain literal would end at the first
    // zero.
    struct Case {
        const char *what;
        std::string bytes;
        int result;
    } cases[] = {
        {"empty file", "", PROJECT_PARSE_TRUNCATED},
        {"cut count", std::string("\1\0", 2), PROJECT_PARSE_TRUNCATED},
        {"negative count", le32(-1) + le32(0) + '\0', PROJECT_PARSE_BAD_COUNT},
        {"count beyond the file", le32(1000000) + std::string(24, '\0'), PROJECT_PARSE_BAD_COUNT},
        {"huge count", le32(INT32_MAX), PROJECT_PARSE_BAD_COUNT},
        {"cut inside a set", le32(1) + std::string(20, '\0'), PROJECT_PARSE_BAD_COUNT},
        {"ends after the sets", le32(1) + std::string(24, '\0'), PROJECT_PARSE_TRUNCATED},
        {"NaN coordinate", head({{1, nan, 1}}, "n"), PROJECT_PARSE_NOT_FINITE},
        {"infinite coordinate", head({{1, 1, -inf}}, "n"), PROJECT_PARSE_NOT_FINITE},
        {"negative name length", le32(0) + le32(-3), PROJECT_PARSE_BAD_LENGTH},
        {"name beyond the file", le32(0) + le32(10) + "abc", PROJECT_PARSE_BAD_LENGTH},
        {"name without its zero byte", le32(0) + le32(3) + "abc", PROJECT_PARSE_BAD_LENGTH},
        {"name with another byte after it", le32(0) + le32(3) + "abcd", PROJECT_PARSE_BAD_TEXT},
        {"zero byte inside the name", le32(0) + le32(3) + std::string("a\0c\0", 4), PROJECT_PARSE_BAD_TEXT},
        {"cut flag", base + std::string("\1\0", 2), PROJECT_PARSE_TRUNCATED},
        {"flag 2", base + le32(2) + records68(), PROJECT_PARSE_BAD_FLAG},
        {"flag -1", base + le32(-1), PROJECT_PARSE_BAD_FLAG},
        {"flag 0 and settings", base + le32(0) + records68() + six, PROJECT_PARSE_TRAILING},
        {"flag 0 and one byte", base + le32(0) + std::string(1, '\0'), PROJECT_PARSE_TRAILING},
        {"cut record", base + le32(1) + std::string(39, '\0'), PROJECT_PARSE_TRUNCATED},
        {"between records", base + le32(1) + std::string(80, '\0'), PROJECT_PARSE_TRUNCATED},
        {"cut name field", base + records + std::string("\1", 1), PROJECT_PARSE_TRUNCATED},
        {"cut inside a name", base + records + le32(5) + "ab", PROJECT_PARSE_BAD_LENGTH},
        {"field too long", base + records + named(std::string(256, 'a')), PROJECT_PARSE_NAME_TOO_LONG},
        {"field with a zero byte", base + records + le32(2) + std::string("a\0\0", 3), PROJECT_PARSE_BAD_TEXT},
        {"bytes after the six names", base + records + six + "x", PROJECT_PARSE_TRAILING},
        {"NaN float record", withRecord(3, recordWith(QDL_TYPE_FLOAT, 0, nan)), PROJECT_PARSE_NOT_FINITE},
        {"infinite vector record", withRecord(67, recordWith(QDL_TYPE_VECTOR, 2, inf)), PROJECT_PARSE_NOT_FINITE},
    };
    for (const auto &c : cases) {
        ProjectView v;
        EXPECT_EQ(parse(c.bytes, &v), c.result) << c.what;
        // Each refusal in the table must also have a message of its own kind, not the fallback
        // text.
        EXPECT_STRNE(projectParseMessage(c.result), "unknown error");
    }
    ProjectView v;
    // A Layout file whose count is one off reads the rest from the wrong bytes, which never
    // make an exact file.
    CoordinateSet sets[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const PanelValue *none[PROJECT_SETTING_SLOTS] = {};
    const char *names[PROJECT_NAME_FIELDS] = {"s.lws", "o.lwo", "", "", "", ""};
    std::string layout = written(3, sets, "c:\\p", true, none, names);
    for (int32_t n : {2, 4}) {
        // Only the count changes. With 2, the name is read from the third set at offset 52: the
        // low bytes of 7.0 give length 0 and a zero byte, and the flag then falls on 00 1C 40 00,
        // which is neither 0 nor 1. With 4, the extra set swallows the name, the flag and the
        // start of the records; the zeros after it read as an empty name and flag 0, with bytes
        // still following.
        std::string off = le32(n) + layout.substr(4);
        EXPECT_NE(parse(off, &v), PROJECT_PARSE_OK) << n;
    }
    // At the limits: a 255-byte field, a finite float record, and doubles of an integer record
    // (which holds no float) are not looked at.
    EXPECT_EQ(parse(base + records + named(std::string(255, 'a')), &v), PROJECT_PARSE_OK);
    EXPECT_EQ(parse(withRecord(0, floatRecord), &v), PROJECT_PARSE_OK);
    EXPECT_EQ(parse(withRecord(0, recordWith(QDL_TYPE_INTEGER, 1, nan)), &v), PROJECT_PARSE_OK);
    // The largest doubles of either sign and the smallest positive normal one are still finite, so
    // the check must not refuse by size.
    EXPECT_EQ(parse(head({{DBL_MAX, -DBL_MAX, DBL_MIN}}, "n"), &v), PROJECT_PARSE_OK);
}

// The one name both plug-ins keep a project under: the name and ".qdl", nothing cut; a name
// that does not fit is refused and the buffer holds it cut, terminated.
TEST(ProjectFilePath, TheNameAndQdlWhenTheyFit) {
    struct Case {
        const char *name;
        size_t size;
        int result;
        const char *path;
    };
    const Case cases[] = {
        {"c:\\rocks", 64, PROJECT_PATH_OK, "c:\\rocks.qdl"},
        {"p.qdl", 64, PROJECT_PATH_OK, "p.qdl.qdl"},
        {"", 64, PROJECT_PATH_OK, ".qdl"},
        {"abcd", 9, PROJECT_PATH_OK, "abcd.qdl"},        // exactly: eight bytes and the zero
        {"abcde", 9, PROJECT_PATH_TOO_LONG, "abcde.qd"},  // one byte too many
        {"abcd", 1, PROJECT_PATH_TOO_LONG, ""},
    };
    for (const Case &c : cases) {
        char path[64];
        std::memset(path, 'x', sizeof path);
        EXPECT_EQ(projectFilePath(c.name, path, c.size), c.result) << c.name << " in " << c.size;
        EXPECT_STREQ(path, c.path) << c.name << " in " << c.size;
    }
}

TEST(ReadWholeFile, ReadsARegularFileWholeAndOnlyThat) {
    std::string dir = qt::scratchDir();
    unsigned char *data;
    size_t size;
    std::string big(100000, 'x');
    qt::writeFile(dir + "/big", big);
    // Reading must not ask for write access, which this mode denies to an ordinary user.
    chmod((dir + "/big").c_str(), 0444);
    ASSERT_EQ(readWholeFile((dir + "/big").c_str(), &data, &size), 0);
    EXPECT_EQ(std::string((const char *)data, size), big);
    free(data);
    qt::writeFile(dir + "/empty", "");
    // An empty file is a success with size 0; the return value is what tells it from a refusal,
    // which also gives size 0.
    ASSERT_EQ(readWholeFile((dir + "/empty").c_str(), &data, &size), 0);
    EXPECT_EQ(size, 0u);
    free(data);

    // Everything that is not a regular file is refused as a file that cannot be opened; the
    // FIFO has no writer, so a reader that opened it plainly would wait here for ever.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    // Reading through this link would never reach an end of file.
    ASSERT_EQ(symlink("/dev/zero", (dir + "/device").c_str()), 0);
    for (const char *name : {"none", "fifo", "folder", "device"}) {
        // Starts from a non-null pointer, so the null check below proves that the call itself
        // cleared it. The value is only a marker and must not be freed.
        data = (unsigned char *)&size;
        EXPECT_EQ(readWholeFile((dir + "/" + name).c_str(), &data, &size), -1) << name;
        EXPECT_EQ(data, nullptr) << name;
        EXPECT_EQ(size, 0u) << name;
    }
}

}  // namespace
