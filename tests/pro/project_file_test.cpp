// Project files from the Layout side: Modeler-written and Layout-written files, Save and Load
// of every slot and name, records stored as zeros, and malformed files that must change nothing.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "pro/plugin.h"
#include "pro_fixture.h"
#include "pro/project_operations.h"

namespace pt {
namespace {

using namespace qpro;

// Three sets of 24 bytes, 72 in a file. The fractions 5.5 and -9.25 are exact in binary, so tests
// can compare them with plain equality.
const std::vector<CoordinateSet> kThree = {{1, 2, 3}, {-4, 5.5, 6}, {7, 8, -9.25}};

// The in-memory things a load may change, for before/after comparisons.
struct Snapshot {
    // loaded keeps the project order, while working may have been sorted by a production; a load
    // has to set both.
    std::vector<CoordinateSet> loaded, working;
    std::vector<std::string> records;  // 40 bytes or "" for no record
    std::vector<std::string> names;

    // Copies the contents and not the pointers, so a snapshot stays valid when a later load
    // replaces the buffers. A count of 0 gives empty vectors.
    static Snapshot take() {
        Snapshot s;
        s.loaded.assign(gPro.loadedSets, gPro.loadedSets + gPro.coordinateSetCount);
        s.working.assign(gPro.workingSets, gPro.workingSets + gPro.coordinateSetCount);
        // An absent record becomes "" and not 40 zero bytes, so a slot that gains or loses its
        // record makes two snapshots differ.
        for (auto *r : gPro.settingValues)
            s.records.push_back(r ? std::string((const char *)r, 40) : std::string());
        for (const char *n : {gPro.projectName, gPro.sceneFileName, gPro.objectFileName, gPro.targetFileName,
                              gPro.motionFileName, gPro.morphObjectFileName, gPro.morphEnvelopeFileName})
            s.names.push_back(n);
        return s;
    }
    // Compares the sets byte for byte, so that a NaN equals itself and 0 differs from -0. The test
    // for empty vectors keeps null pointers away from memcmp. The flags projectLoaded and
    // motionFileGiven are not part of a snapshot; tests check them separately.
    bool operator==(const Snapshot &o) const {
        auto same = [](const std::vector<CoordinateSet> &a, const std::vector<CoordinateSet> &b) {
            return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * 24) == 0);
        };
        return same(loaded, o.loaded) && same(working, o.working) && records == o.records && names == o.names;
    }
};

// Builds one stored record: 4 bytes of type, 4 of integer, 3 × 8 of doubles and 8 zero bytes, 40
// in all. The size must stay 40, because offsets in these tests are reckoned as 40 × slot.
std::string record(int32_t type, int32_t integer, double a = 0, double b = 0, double c = 0) {
    return int32Bytes(type) + int32Bytes(integer) + doubleBytes(a) + doubleBytes(b) + doubleBytes(c) +
           std::string(8, '\0');
}

// The stored length leaves out the closing zero byte, which is written all the same: "b" takes 4 +
// 1 + 1 = 6 bytes and an empty name 5.
std::string nameField(const std::string &n) { return int32Bytes((int32_t)n.size()) + n + std::string(1, '\0'); }

// The tests use file names without a folder, which end up in the working directory. That holds for
// "c:\\p.qdl" too: without a slash it is a plain file name on a POSIX system.
class ProjectFileTest : public ProTestInDir {
protected:
    // The Load action through the main panel, then DONE.
    void loadAction(const std::string &name) {
        // Both actions are given before activate() runs the plugin, which then meets them in this
        // order.
        fake::mainAction(ACTION_LOAD, name);
        fake::mainAction(ACTION_DONE);
        fake::activate();
    }
};

TEST_F(ProjectFileTest, ModelerFileLoadsSetsAndDerivedNamesOnly) {
    qt::writeFile("c:\\p.qdl", projectHead(kThree, "c:\\p"));
    // 4 bytes of count, 72 of sets, 4 of name length, 4 characters and the closing zero. Later
    // offsets in these tests build on this sum.
    ASSERT_EQ(qt::readFile("c:\\p.qdl").size(), 85u);
    // A Modeler-written file stores no target, motion or settings. These three get recognisable
    // values first, so that a load resetting them would be noticed.
    setName(gPro.targetFileName, "keep-target");
    setName(gPro.motionFileName, "keep-motion");
    setInt(SLOT_END_FRAME, 123);
    Snapshot before = Snapshot::take();
    loadAction("c:\\p");
    EXPECT_EQ(gPro.projectLoaded, 1);
    ASSERT_EQ(gPro.coordinateSetCount, 3);
    EXPECT_EQ(gPro.loadedSets[1].y, 5.5);
    EXPECT_EQ(gPro.workingSets[2].z, -9.25);
    // The scene and object names are made from the name given to Load, since this file does not
    // hold them.
    EXPECT_STREQ(gPro.sceneFileName, "c:\\p.lws");
    EXPECT_STREQ(gPro.objectFileName, "c:\\p.lwo");
    EXPECT_STREQ(gPro.targetFileName, "keep-target");
    EXPECT_STREQ(gPro.motionFileName, "keep-motion");
    EXPECT_EQ(Snapshot::take().records, before.records);  // no setting changes
    EXPECT_EQ(infos(), (std::vector<std::string>{"Project has been loaded (3 Coordinates Sets)!"}));
}

TEST_F(ProjectFileTest, LayoutFileIsTheModelerPartFlagRecordsAndNames) {
    setSets(kThree);
    setName(gPro.projectName, "c:\\p");
    setInt(SLOT_PLACEMENT, PLACEMENT_TRANSFORM);
    ASSERT_EQ(saveProject(), PRO_OK);
    std::string bytes = qt::readFile("c:\\p.qdl");
    // After the 85 bytes come the flag (4), 68 records of 40 bytes (2720) and six empty names of 5
    // bytes each (30).
    ASSERT_EQ(bytes.size(), 85u + 4 + 2720 + 30);
    EXPECT_EQ(bytes.substr(0, 85), projectHead(kThree, "c:\\p"));
    EXPECT_EQ(bytes.substr(85, 4), int32Bytes(1));
    for (int slot = 0; slot < kSlotCount; ++slot) {
        std::string stored = bytes.substr(89 + 40 * slot, 40);
        PanelValue *v = gPro.settingValues[slot];
        // A slot without a record in memory still takes its 40 bytes in the file, as zeros, so the
        // position of a record depends on its slot alone.
        EXPECT_EQ(stored, v ? std::string((const char *)v, 40) : std::string(40, '\0')) << slot;
    }
    // Slot 9 starts at byte 89 + 360 = 449; its first 8 bytes are the type and the integer.
    EXPECT_EQ(bytes.substr(89 + 9 * 40, 8), int32Bytes(9) + int32Bytes(PLACEMENT_TRANSFORM));
    // The explicit lengths are needed because a string built from a literal alone would end at the
    // first zero byte. Scene and object names are empty as well: saveProject() stores the names as
    // they stand and derives none from the project name.
    EXPECT_EQ(bytes.substr(89 + 2720), std::string("\0\0\0\0\0", 5) + std::string("\0\0\0\0\0", 5) +
                                           std::string(20, '\0'));
    EXPECT_EQ(infos(), (std::vector<std::string>{"Project has been saved!"}));
}

TEST_F(ProjectFileTest, SaveThenLoadRestoresEverySlotAndName) {
    setSets(kThree);
    setName(gPro.projectName, "round");
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (gPro.settingValues[slot]) {
            // slot * 3 + 1 differs from slot to slot and is never 0, so no record is stored as all
            // zeros, which a load would pass over. slot / 7.0 mostly has no exact binary form, so
            // a detour through rounded text would show.
            gPro.settingValues[slot]->integer = slot * 3 + 1;
            gPro.settingValues[slot]->vec[2] = slot / 7.0;
        }
    const char *names[] = {"s.lws", "o.lwo", "t", "m.mot", "mo.lwo", "me.env"};
    // Same order as names above, as the loop pairs them by index.
    char *buffers[] = {gPro.sceneFileName, gPro.objectFileName, gPro.targetFileName,
                       gPro.motionFileName, gPro.morphObjectFileName, gPro.morphEnvelopeFileName};
    for (int k = 0; k < 6; ++k) setName(buffers[k], names[k]);
    ASSERT_EQ(saveProject(), PRO_OK);
    Snapshot saved = Snapshot::take();

    // From here on memory is spoiled on purpose: another set count, other names, and 0x5A in all
    // 40 bytes of each record, type included. What matches the snapshot afterwards must have come
    // from the file.
    setSets({{0, 0, 0}});
    for (auto *v : gPro.settingValues)
        if (v) memset(v, 0x5A, 40);
    for (char *b : buffers) setName(b, "other");
    ASSERT_EQ(loadProject(), PRO_OK);
    EXPECT_EQ(Snapshot::take(), saved);
    EXPECT_EQ(gPro.settingValues[0], nullptr);  // a slot without a record stays empty
}

// A successful Load sets the motion flag from "Motion File:" as the Load leaves it: the name
// the file stores, or for a Modeler-written file the name kept from before.  A failed Load
// changes nothing.
TEST_F(ProjectFileTest, TheMotionFlagFollowsTheNameASuccessfulLoadLeaves) {
    // The cases that load a file start with the flag opposite to the expected result, so leaving
    // it alone would fail. The missing file is tried with the flag set and clear, and each time it
    // has to stay as it was.
    struct Case {
        const char *what;
        bool layoutFile;     // else Modeler-written: no names stored
        const char *stored;  // the motion name a Layout-written file stores
        const char *kept;    // the name in memory before the Load
        int flagBefore;
        bool fileExists;
        int flagAfter;
    };
    const Case cases[] = {
        {"names a motion file", true, "walk.mot", "", 0, true, 1},
        {"names none", true, "", "old.mot", 1, true, 0},
        {"Modeler file keeps a name", false, "", "keep.mot", 0, true, 1},
        {"Modeler file keeps no name", false, "", "", 1, true, 0},
        {"missing file", true, "walk.mot", "", 1, false, 1},
        {"missing file, flag clear", true, "walk.mot", "keep.mot", 0, false, 0},
    };
    for (const Case &c : cases) {
        // The folder is shared by all cases, and the file of the case before would otherwise be
        // found by the missing-file cases. remove() accepts a name that does not exist.
        std::filesystem::remove("m.qdl");
        if (c.fileExists) {
            std::string file = projectHead(kThree, "m");
            if (c.layoutFile) {
                // Flag 1 and 68 zero records, which leave the settings in memory alone; only the
                // names after them matter here.
                file += int32Bytes(1) + std::string(68 * 40, '\0');
                // The motion name is the fourth of the six, after scene, object and target.
                for (const char *n : {"m.lws", "m.lwo", "", c.stored, "", ""}) file += nameField(n);
            }
            qt::writeFile("m.qdl", file);
        }
        setName(gPro.motionFileName, c.kept);
        gPro.motionFileGiven = c.flagBefore;
        loadAction("m");
        // The first missing-file case follows a successful load, so the 0 expected there shows
        // that a failed Load clears projectLoaded.
        EXPECT_EQ(gPro.projectLoaded, c.fileExists ? 1 : 0) << c.what;
        EXPECT_EQ(gPro.motionFileGiven, c.flagAfter) << c.what;
    }
}

// Zeros in a file mean that no record was stored, not that the setting is 0. End frame therefore
// keeps 77, while the one real record brings its 12, and slot 1, empty in memory as well, stays
// without a record.
TEST_F(ProjectFileTest, AStoredZeroRecordKeepsTheRecordInMemory) {
    std::string file = projectHead(kThree, "z") + int32Bytes(1);
    for (int slot = 0; slot < kSlotCount; ++slot)
        file += slot == SLOT_TRANSITION_VALUE ? record(2, 12) : std::string(40, '\0');
    qt::writeFile("z.qdl", file);
    setInt(SLOT_END_FRAME, 77);
    setName(gPro.projectName, "z");
    ASSERT_EQ(loadProject(), PRO_OK);
    EXPECT_EQ(settingInteger(SLOT_END_FRAME), 77);
    EXPECT_EQ(settingInteger(SLOT_TRANSITION_VALUE), 12);
    EXPECT_EQ(gPro.settingValues[1], nullptr);
}

TEST_F(ProjectFileTest, SortedProductionDoesNotLeakIntoSave) {
    setSets({{3, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    setName(gPro.projectName, "order");
    setName(gPro.sceneFileName, path("o.lws"));
    setName(gPro.objectFileName, path("rock.lwo"));
    // Production refuses an end frame of 0, so one has to be given here.
    setInt(SLOT_END_FRAME, 60);
    setInt(SLOT_FILTER, FILTER_X);
    ASSERT_EQ(produceScene(), PRO_OK);
    // Shows that the production did reorder the working sets; without a reorder the check on the
    // saved file would prove nothing.
    EXPECT_EQ(gPro.workingSets[0].x, 1);
    ASSERT_EQ(saveProject(), PRO_OK);
    // The first 76 bytes are the count and the three sets, 4 + 72. The name after them is cut off
    // on both sides because it differs.
    EXPECT_EQ(qt::readFile("order.qdl").substr(0, 76),
              projectHead({{3, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "").substr(0, 76));
}

// A count of 0 is valid: the project counts as loaded and the message gives the 0.
TEST_F(ProjectFileTest, EmptyProjectReportsZeroSets) {
    qt::writeFile("e.qdl", projectHead({}, "e"));
    loadAction("e");
    EXPECT_EQ(gPro.projectLoaded, 1);
    EXPECT_EQ(infos(), (std::vector<std::string>{"Project has been loaded (0 Coordinates Sets)!"}));
}

// A file that ends exactly where an item would begin: the item is absent and its destination
// unchanged.
TEST_F(ProjectFileTest, FilesEndingAtAnItemBoundaryLoadWhatTheyHold) {
    // The loads below run one after the other on the same state, each with a file one item longer,
    // so the checks at the end cover what all of them left behind.
    std::string head = projectHead(kThree, "b");
    std::string records;
    for (int slot = 0; slot < kSlotCount; ++slot) records += std::string(40, '\0');
    // Replaces 40 bytes by 40, so the block keeps its length of 2720. It is the one record that is
    // not zeros.
    records.replace(40 * SLOT_START_FRAME, 40, record(2, 4));
    setName(gPro.projectName, "b");
    setName(gPro.motionFileName, "old-motion");

    qt::writeFile("b.qdl", head);  // the name, no flag
    EXPECT_EQ(loadProject(), PRO_OK);
    qt::writeFile("b.qdl", head + int32Bytes(0));  // flag 0, nothing after it
    EXPECT_EQ(loadProject(), PRO_OK);
    qt::writeFile("b.qdl", head + int32Bytes(1));  // flag, no records
    EXPECT_EQ(loadProject(), PRO_OK);
    qt::writeFile("b.qdl", head + int32Bytes(1) + records);  // the records, no names
    EXPECT_EQ(loadProject(), PRO_OK);
    EXPECT_EQ(settingInteger(SLOT_START_FRAME), 4);
    // Three of the six names: scene, object and target are taken, and the motion name, which is
    // not there, keeps its old value.
    qt::writeFile("b.qdl", head + int32Bytes(1) + records + nameField("s") + nameField("o") + nameField("t"));
    EXPECT_EQ(loadProject(), PRO_OK);
    EXPECT_STREQ(gPro.sceneFileName, "s");
    EXPECT_STREQ(gPro.targetFileName, "t");
    EXPECT_STREQ(gPro.motionFileName, "old-motion");
}

// name becomes part of the test's name and must be unique. bytes is the full content of the file
// and may hold zero bytes, so literals containing them are given with their length.
struct BadFile {
    const char *name;
    std::string bytes;
};
class MalformedProject : public ProjectFileTest, public ::testing::WithParamInterface<BadFile> {};

// The state before is unlike anything in the files, so a load that stored part of a file before
// finding the fault would change the snapshot. All the faults share one message.
TEST_P(MalformedProject, IsRefusedAndChangesNothing) {
    setSets({{9, 9, 9}});
    setInt(SLOT_END_FRAME, 31);
    setName(gPro.targetFileName, "t-before");
    setName(gPro.motionFileName, "m-before");
    // The Load action derives these two before it reads the file: start with them in place.
    setName(gPro.projectName, "bad");
    setName(gPro.sceneFileName, "bad.lws");
    setName(gPro.objectFileName, "bad.lwo");
    Snapshot before = Snapshot::take();
    qt::writeFile("bad.qdl", GetParam().bytes);
    loadAction("bad");
    EXPECT_EQ(gPro.projectLoaded, 0);
    EXPECT_EQ(infos(), (std::vector<std::string>{"Invalid Quendal3DPro Project file!"}));
    EXPECT_EQ(Snapshot::take(), before);
}

// What a Layout-written file has after the Modeler part. The last name is passed as raw bytes, so
// that a case can damage it. The integers run from 1 to 68, so no record is all zeros and one
// applied too early would be seen.
std::string fullTail(const std::string &lastName) {
    std::string t = int32Bytes(1);
    for (int slot = 0; slot < kSlotCount; ++slot) t += record(2, slot + 1);
    for (int k = 0; k < 5; ++k) t += nameField("n");
    return t + lastName;
}

// Some cases by their numbers: 1000000 sets would need 24000000 bytes where 48 follow, and
// INT32_MAX sets need more than 32 bits can count. 60 bytes of records are one and a half, 20
// whole records are not the full 68. With a count of 4 over three sets, the bytes of the name are
// taken for a set and the rest no longer lines up. "ab" with length 1 has a letter where the
// closing zero must be. The offset 4 + 40 × slot steps over the flag.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedProject,
    ::testing::Values(
        BadFile{"NegativeCount", int32Bytes(-1) + nameField("x")},
        BadFile{"CountLargerThanFile", int32Bytes(1000000) + std::string(48, '\0')},
        BadFile{"CountBeyondAllocation", int32Bytes(INT32_MAX)},
        BadFile{"CutInsideSets", projectHead(kThree, "x").substr(0, 60)},
        BadFile{"CutInsideCount", std::string("\x03\x00", 2)},
        BadFile{"NegativeNameLength", projectHead(kThree, "").substr(0, 76) + int32Bytes(-5)},
        BadFile{"NameLongerThanFile", projectHead(kThree, "").substr(0, 76) + int32Bytes(50) + "abc"},
        BadFile{"CutInsideFlag", projectHead(kThree, "x") + std::string("\x01\x00", 2)},
        BadFile{"CutInsideRecord", projectHead(kThree, "x") + int32Bytes(1) + std::string(60, '\x01')},
        BadFile{"FileNameTooLong", projectHead(kThree, "x") + fullTail(nameField(std::string(256, 'a')))},
        BadFile{"CutInsideName", projectHead(kThree, "x") + fullTail(int32Bytes(10) + "abc")},
        // Read exactly: the file ends only at an item boundary, and holds nothing else.
        BadFile{"EndsAfterTheSets", projectHead(kThree, "").substr(0, 76)},
        BadFile{"EndsBetweenRecords", projectHead(kThree, "x") + int32Bytes(1) + std::string(40 * 20, '\0')},
        BadFile{"FlagZeroFollowedByNames", projectHead(kThree, "x") + int32Bytes(0) + nameField("s0")},
        BadFile{"FlagTwo", projectHead(kThree, "x") + fullTail(nameField("e")).replace(0, 4, int32Bytes(2))},
        BadFile{"BytesAfterTheSixNames", projectHead(kThree, "x") + fullTail(nameField("e")) + "z"},
        BadFile{"ZeroByteInsideAName", projectHead(kThree, "x") + fullTail(int32Bytes(3) + std::string("a\0c\0", 4))},
        BadFile{"NameLongerThanItsLength", projectHead(kThree, "x") + fullTail(int32Bytes(1) + "ab" + '\0')},
        BadFile{"CountOneTooLarge", int32Bytes(4) + (projectHead(kThree, "x") + fullTail(nameField("e"))).substr(4)},
        // Numbers that stay finite: coordinates, and the floats of stored records.
        BadFile{"NaNCoordinate", projectHead({{1, 2, 3}, {4, std::nan(""), 6}}, "x")},
        BadFile{"InfiniteCoordinate", projectHead({{-HUGE_VAL, 2, 3}}, "x")},
        BadFile{"NaNInAFloatRecord", projectHead(kThree, "x") + fullTail(nameField("e")).replace(
                                         4 + 40 * SLOT_START_FRAME, 40, record(3, 0, std::nan("")))},
        BadFile{"InfinityInAVectorRecord", projectHead(kThree, "x") + fullTail(nameField("e")).replace(
                                               4 + 40 * SLOT_START_FRAME, 40, record(6, 0, 1, 2, HUGE_VAL))}),
    [](const ::testing::TestParamInfo<BadFile> &info) { return std::string(info.param.name); });

// 255 characters are the limit; the case FileNameTooLong above has 256 and is refused.
TEST_F(ProjectFileTest, LongestFileNameIsAccepted) {
    qt::writeFile("long.qdl", projectHead(kThree, "x") + fullTail(nameField(std::string(255, 'a'))));
    setName(gPro.projectName, "long");
    ASSERT_EQ(loadProject(), PRO_OK);
    EXPECT_EQ(std::string(gPro.morphEnvelopeFileName), std::string(255, 'a'));
    // Slot 67 is the last of the 68, and fullTail() gave it 67 + 1, so the records were read to
    // the end.
    EXPECT_EQ(settingInteger(67), 68);
}

// Loading only reads: a project the user may not write loads.  (Run as an unprivileged user
// through the real host in tests/readers, where root cannot hide the difference.)
TEST_F(ProjectFileTest, ReadOnlyProjectLoads) {
    qt::writeFile("ro.qdl", projectHead(kThree, "ro"));
    ASSERT_EQ(chmod("ro.qdl", 0444), 0);
    setName(gPro.projectName, "ro");
    EXPECT_EQ(loadProject(), PRO_OK);
    EXPECT_EQ(gPro.coordinateSetCount, 3);
    EXPECT_EQ(infos(), (std::vector<std::string>{"Project has been loaded (3 Coordinates Sets)!"}));
}

// The message names the file with its extension, and there is just this one line although nothing
// could be written.
TEST_F(ProjectFileTest, SaveThatCannotCreateTheFileSaysSoOnce) {
    setSets(kThree);
    setName(gPro.projectName, "/nonexistent/dir/p");
    EXPECT_EQ(saveProject(), PRO_CANNOT_CREATE);
    EXPECT_EQ(infos(), (std::vector<std::string>{"Cannot create project file /nonexistent/dir/p.qdl!"}));
}

TEST_F(ProjectFileTest, SaveReplacesThePreviousFileWhole) {
    // Longer than the 2836 bytes saved below, so writing over the old content without cutting it
    // would leave a size of 5000.
    qt::writeFile("p.qdl", std::string(5000, 'x'));
    setSets(kThree);
    setName(gPro.projectName, "p");
    ASSERT_EQ(saveProject(), PRO_OK);
    EXPECT_EQ(qt::readFile("p.qdl").size(), 4u + 72 + 4 + 2 + 4 + 2720 + 30);
}

TEST_F(ProjectFileTest, TargetNamesWithAndWithoutExtensionReadTheSameFile) {
    qt::writeFile("t.qdl", projectHead(kThree, "t"));
    // "t" gets the extension, "t.qdl" stays as it is and "t.qdl.x" loses what follows .qdl; all
    // three read t.qdl.
    for (const char *name : {"t.qdl", "t", "t.qdl.x"}) {
        // Cleared each time, so that the count of 3 cannot be left over from the name before.
        gPro.targetSetCount = 0;
        EXPECT_EQ(loadTarget(name), PRO_OK) << name;
        EXPECT_EQ(gPro.targetSetCount, 3) << name;
    }
    EXPECT_EQ(gPro.targetSets[2].z, -9.25);
}

// The old buffer stays in place with its contents, so code that uses targetSets has to go by
// targetSetCount and not by the pointer. The Transform placement refuses to produce with this
// count of 0.
TEST_F(ProjectFileTest, EmptyTargetKeepsThePreviousSetsButCountsNone) {
    qt::writeFile("t.qdl", projectHead(kThree, "t"));
    ASSERT_EQ(loadTarget("t"), PRO_OK);
    CoordinateSet *kept = gPro.targetSets;
    qt::writeFile("t0.qdl", projectHead({}, "t0"));
    ASSERT_EQ(loadTarget("t0"), PRO_OK);
    EXPECT_EQ(gPro.targetSetCount, 0);
    EXPECT_EQ(gPro.targetSets, kept);
}

// A target reads N and the sets only: a damaged or cut tail after them is none of its concern.
// A target uses only N and the sets, but its file is checked whole, as Load checks it: a damaged
// tail refuses the file and keeps the previous target sets.
TEST_F(ProjectFileTest, TargetUsesOnlyTheCountAndTheSetsOfAFileCheckedWhole) {
    qt::writeFile("t.qdl", projectHead(kThree, "t") + fullTail(nameField("scene.lws")));
    ASSERT_EQ(loadTarget("t"), PRO_OK);
    EXPECT_EQ(gPro.targetSetCount, 3);
    EXPECT_EQ(gPro.targetSets[1].y, 5.5);
    // In turn: a name length cut after 2 bytes, a negative name length, and a complete tail whose
    // last name has 300 characters, over the limit of 255.
    for (const std::string &tail : {std::string("\x07\x00", 2), int32Bytes(-3),
                                    projectHead(kThree, "t").substr(76) + fullTail(nameField(std::string(300, 'a')))}) {
        // The count and the three sets are intact each time, so only the tail can cause the
        // refusal.
        qt::writeFile("bad.qdl", projectHead(kThree, "").substr(0, 76) + tail);
        EXPECT_EQ(loadTarget("bad"), PRO_MALFORMED) << tail.size();
        EXPECT_EQ(gPro.targetSetCount, 3) << tail.size();
    }
}

TEST_F(ProjectFileTest, UnreadableTargetsGiveOneLineAndChangeNothing) {
    qt::writeFile("t.qdl", projectHead(kThree, "t"));
    ASSERT_EQ(loadTarget("t"), PRO_OK);
    // Drops the message of the successful load, so that infos() below holds the two failures only.
    fake::host().log.clear();
    EXPECT_EQ(loadTarget("missing"), PRO_CANNOT_OPEN);
    // 50 sets need 50 × 24 = 1200 bytes, and 2 follow. Unlike Load, which has one general line for
    // a bad file, a target's message names the file and the fault.
    qt::writeFile("bad.qdl", int32Bytes(50) + "xx");
    EXPECT_EQ(loadTarget("bad"), PRO_MALFORMED);
    EXPECT_EQ(gPro.targetSetCount, 3);
    EXPECT_EQ(infos(), (std::vector<std::string>{
                           "Cannot open Target file missing.qdl!",
                           "Invalid Target file bad.qdl: the coordinate set count does not match the file!"}));
}

}  // namespace
}  // namespace pt
