// The fixture of the in-process tests: a fresh module state, the fake host, the first-time
// set-up already run (every value slot holds its control's zero value), a fixed clock and a
// scratch folder.  Helpers set settings and coordinate sets directly and read scene files back.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_layout.h"
#include "pro/settings.h"
#include "pro/state.h"
#include "tests/support/test_support.h"

namespace pt {

using qpro::gPro;

// The fixed calendar time the fixture's clock answers.
extern int64_t fixedNow;

void setInt(int slot, int32_t v);
void setFloat(int slot, double v);
void setVec(int slot, double x, double y, double z);
void setName(char *buffer, const std::string &name);
void setSets(const std::vector<CoordinateSet> &sets);

// The head of a project file as the Modeler writes it: N, the sets, the name's length, the name
// and its zero byte, little-endian.
std::string projectHead(const std::vector<CoordinateSet> &sets, const std::string &name);
std::string int32Bytes(int32_t v);
std::string doubleBytes(double v);

// Lines joined with CR LF, the last one included.
std::string crlf(const std::vector<std::string> &lines);

// One key's two lines as the scene file holds them.
std::string keyLines(const double p[3], const double r[3], const double s[3], int frame,
                     int linear, const double tcb[3]);

// What a scene file holds per object block, read back loosely for checks of frames and values.
struct Key {
    double p[3], r[3], s[3];
    int frame, linear;
    double tcb[3];
};
struct Block {
    std::string load;     // "AddNullObject Null" or "LoadObject <name>"
    bool hidden = false;
    std::vector<Key> keys;
    std::vector<std::string> trailer;  // the lines after the keys
};
std::vector<Block> readScene(const std::string &path);

class ProTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // A project of `sets` with the scene written to scene.lws and objects named rock.lwo.
    void useProject(const std::vector<CoordinateSet> &sets);
    std::vector<std::string> infos() const { return fake::host().infos(); }

    std::string dir;
};

// The same with the scratch folder as the working folder, for file names without a folder as a
// user types them.
class ProTestInDir : public ProTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    char previous[4096];
};

}  // namespace pt
