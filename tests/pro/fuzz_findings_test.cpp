// What the fuzz targets found in the Layout plug-in, pinned: a float or vector slot whose
// stored record carries another type code but a NaN, object names that a scene's "LoadObject"
// line cannot carry, and key files with negative counts or tokens beyond 32-bit floats.  Each
// would have given "Scene Production completed!" for a scene the Layout host cannot read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pro/envelope_file.h"
#include "pro/motion_file.h"
#include "pro/plugin.h"
#include "pro/project_operations.h"
#include "pro_fixture.h"

namespace pt {
namespace {

using namespace qpro;

class FuzzFindings : public ProTestInDir {};

TEST_F(FuzzFindings, AVectorSlotRefusesANaNWhateverTheRecordsTypeCode) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        int slot;
        int32_t type;  // the stored code; the slot is read by its own kind
        double values[3];
        int loads;  // what loadProject gives
    };
    const Case cases[] = {
        {"vector slot, code 0, NaN first", SLOT_END_VELOCITY, 0, {nan, 0, 0}, PRO_MALFORMED},
        {"vector slot, integer code, infinite third", SLOT_START_COORD, QDL_TYPE_INTEGER, {0, 0, HUGE_VAL}, PRO_MALFORMED},
        {"float slot, choice code, NaN", SLOT_MORPH_PERCENT_MIN, QDL_TYPE_CHOICE, {nan, 0, 0}, PRO_MALFORMED},
        {"float slot, NaN in a double it never reads", SLOT_MORPH_PERCENT_MIN, 0, {1, nan, 0}, PRO_OK},
        {"integer slot, NaN in its unused doubles", SLOT_END_FRAME, QDL_TYPE_INTEGER, {nan, nan, nan}, PRO_OK},
    };
    for (const Case &c : cases) {
        std::string file = projectHead({{1, 2, 3}}, "f") + int32Bytes(1);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            std::string rec(40, '\0');
            if (slot == c.slot) {
                memcpy(&rec[0], &c.type, 4);
                int32_t one = 60;
                memcpy(&rec[4], &one, 4);
                memcpy(&rec[8], c.values, 24);
            }
            file += rec;
        }
        qt::writeFile("f.qdl", file);
        setName(gPro.projectName, "f");
        setInt(SLOT_END_FRAME, 77);
        EXPECT_EQ(loadProject(), c.loads) << c.what;
        if (c.loads != PRO_OK) {
            EXPECT_EQ(settingInteger(SLOT_END_FRAME), 77) << c.what;
        }
    }
}

TEST_F(FuzzFindings, ObjectNamesTheSceneCannotCarryStopProduction) {
    struct Case {
        const char *object, *morph, *message;
    };
    const Case cases[] = {
        {"", "", "No Object file name given!"},
        {"  \t ", "", "No Object file name given!"},
        {"rock\r\nShowObject 0 0", "", "Invalid Object file name!"},
        {"rock.lwo", " ", "Invalid Morph object file name!"},
        {"rock.lwo", "morph\n.lwo", "Invalid Morph object file name!"},
    };
    for (const Case &c : cases) {
        useProject({{1, 2, 3}});
        setName(gPro.sceneFileName, "kept.lws");
        qt::writeFile("kept.lws", "previous");
        setName(gPro.objectFileName, c.object);
        setName(gPro.morphObjectFileName, c.morph);
        fake::reset();
        EXPECT_EQ(produceScene(), PRO_REFUSED) << c.object;
        ASSERT_FALSE(infos().empty());
        EXPECT_EQ(infos().back(), c.message) << c.object;
        EXPECT_EQ(qt::readFile("kept.lws"), "previous");
    }
    // A name with blanks around it and inside is carried (the Layout host reads it without the
    // outer blanks).
    useProject({{1, 2, 3}});
    setName(gPro.sceneFileName, "s.lws");
    setName(gPro.objectFileName, " my rock.lwo ");
    setName(gPro.morphObjectFileName, "");
    ASSERT_EQ(produceScene(), PRO_OK);
    EXPECT_NE(qt::readFile("s.lws").find("\r\nLoadObject  my rock.lwo \r\n"), std::string::npos);
}

TEST_F(FuzzFindings, KeyFilesWithNegativeCountsOrTokensBeyondFloatGiveNoKeys) {
    struct Case {
        const char *what, *text;
        int status;
        int32_t keys;
    };
    const Case cases[] = {
        {"negative channel count", "LWEN\n1\n-1015\n1\n0.5 0 0 0 0 0\n", KEYFILE_UNREADABLE, 0},
        {"negative key count", "LWEN\n1\n1\n-2\n0.5 0 0 0 0 0\n", KEYFILE_UNREADABLE, 0},
        {"1e39 is no 32-bit float", "LWEN\n1\n1\n2\n0.5 10 0 0 0 0\n1e39 20 0 0 0 0\n", KEYFILE_UNREADABLE, 0},
        {"nan", "LWEN\n1\n1\n1\nnan 10 0 0 0 0\n", KEYFILE_UNREADABLE, 0},
        {"inf", "LWEN\n1\n1\n1\n0 10 0 inf 0 0\n", KEYFILE_UNREADABLE, 0},
        {"the largest float", "LWEN\n1\n1\n1\n3.4028234e38 10 0 0 0 0\n", KEYFILE_OK, 1},
    };
    for (const Case &c : cases) {
        qt::writeFile("m.env", c.text);
        releaseKeyFiles();
        const EnvelopeData *e = envelopeFor("m.env");
        EXPECT_EQ(e->status, c.status) << c.what;
        EXPECT_EQ(e->count, c.keys) << c.what;
        EXPECT_GE(e->channelCount, 0) << c.what;
    }
    releaseKeyFiles();
}

}  // namespace
}  // namespace pt
