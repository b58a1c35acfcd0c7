// Fixture and helpers of the in-process tests.
#include "pro_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sstream>

#include "pro/plugin.h"

namespace pt {

// Not const, so a test can move the time; the clock reads the variable again at each call.
int64_t fixedNow = 1767225600;  // 2026-01-01 00:00:00 UTC

namespace {
int64_t fixedClock() { return fixedNow; }

// Answers the slot's record, creating a zeroed one if there is none. The new record belongs to
// gPro and its type stays 0, because the setters below write values and no kind.
PanelValue *record(int slot) {
    if (!gPro.settingValues[slot]) gPro.settingValues[slot] = (PanelValue *)calloc(1, sizeof(PanelValue));
    return gPro.settingValues[slot];
}
}  // namespace

void setInt(int slot, int32_t v) { record(slot)->integer = v; }
// A float lives in the first vector element, so setFloat and the x of setVec write the same place.
void setFloat(int slot, double v) { record(slot)->vec[0] = v; }
void setVec(int slot, double x, double y, double z) {
    PanelValue *r = record(slot);
    r->vec[0] = x;
    r->vec[1] = y;
    r->vec[2] = z;
}
void setName(char *buffer, const std::string &name) { qpro::copyName(buffer, name.c_str()); }

// Replaces both arrays with separate copies, so changing the working sets leaves the loaded ones
// alone. An empty list gives two null pointers and a count of 0. Memory comes from malloc because
// the old arrays are released with free.
void setSets(const std::vector<CoordinateSet> &sets) {
    free(gPro.loadedSets);
    free(gPro.workingSets);
    size_t n = sets.size();
    gPro.loadedSets = n ? (CoordinateSet *)malloc(n * sizeof(CoordinateSet)) : nullptr;
    gPro.workingSets = n ? (CoordinateSet *)malloc(n * sizeof(CoordinateSet)) : nullptr;
    if (n) {
        memcpy(gPro.loadedSets, sets.data(), n * sizeof(CoordinateSet));
        memcpy(gPro.workingSets, sets.data(), n * sizeof(CoordinateSet));
    }
    gPro.coordinateSetCount = (int32_t)n;
}

// Shifts the bytes out lowest first, so the result is the same on any machine: 258 gives 02 01 00
// 00. The unsigned copy makes negative values well defined, and -1 gives four FF bytes.
std::string int32Bytes(int32_t v) {
    uint32_t u = (uint32_t)v;
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = (char)(u >> (8 * i));
    return b;
}

// Copies the bit pattern instead of converting the number: 1.0 gives six zero bytes, then F0 3F.
std::string doubleBytes(double v) {
    uint64_t u;
    memcpy(&u, &v, sizeof u);
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = (char)(u >> (8 * i));
    return b;
}

// The stored length leaves out the closing zero byte. One set with the name "p" takes 4 + 24 + 4 +
// 1 + 1 = 34 bytes.
std::string projectHead(const std::vector<CoordinateSet> &sets, const std::string &name) {
    std::string b = int32Bytes((int32_t)sets.size());
    for (auto &s : sets) b += doubleBytes(s.x) + doubleBytes(s.y) + doubleBytes(s.z);
    return b + int32Bytes((int32_t)name.size()) + name + std::string(1, '\0');
}

std::string crlf(const std::vector<std::string> &lines) {
    std::string out;
    for (auto &l : lines) out += l + "\r\n";
    return out;
}

// Position and rotation go on the first line; scale, frame, linear and the three tcb values go on
// the second. %f always writes six decimals, so 1.5 becomes "1.500000".
std::string keyLines(const double p[3], const double r[3], const double s[3], int frame,
                     int linear, const double tcb[3]) {
    char a[512], b[512];
    snprintf(a, sizeof a, "%f %f %f %f %f %f", p[0], p[1], p[2], r[0], r[1], r[2]);
    snprintf(b, sizeof b, "%f %f %f %d %d %f %f %f", s[0], s[1], s[2], frame, linear, tcb[0],
             tcb[1], tcb[2]);
    return crlf({a, b});
}

// Splits the text into lines, then walks them with one index that the key loop also advances.
// Every line after a block's keys goes to that block's trailer until the next object starts.
std::vector<Block> readScene(const std::string &path) {
    std::string text = qt::readFile(path);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // Text after the last CR LF is dropped, so an unfinished last line never reaches a block.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    std::vector<Block> blocks;
    // The first six lines stand before the objects and are skipped.
    for (size_t i = 6; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        if (l.rfind("LoadObject ", 0) == 0 || l == "AddNullObject Null") {
            blocks.push_back({});
            blocks.back().load = l;
            blocks.back().hidden = lines[i + 1] == "ShowObject 0 0";
            i += 3;  // ShowObject, ObjectMotion, 9
            if (!blocks.back().hidden) {
                int count = atoi(lines[++i].c_str());
                for (int k = 0; k < count; ++k) {
                    Key key;
                    sscanf(lines[++i].c_str(), "%lf %lf %lf %lf %lf %lf", &key.p[0], &key.p[1],
                           &key.p[2], &key.r[0], &key.r[1], &key.r[2]);
                    sscanf(lines[++i].c_str(), "%lf %lf %lf %d %d %lf %lf %lf", &key.s[0],
                           &key.s[1], &key.s[2], &key.frame, &key.linear, &key.tcb[0],
                           &key.tcb[1], &key.tcb[2]);
                    blocks.back().keys.push_back(key);
                }
            }
        } else if (!blocks.empty()) {
            blocks.back().trailer.push_back(l);
        }
    }
    return blocks;
}

// The clock is set after the state reset and before the activation, so the first-time build
// already runs with it. The second fake::reset() removes the traces of that build, and each test
// starts with an empty log.
void ProTest::SetUp() {
    qpro::resetProState();
    fake::reset();
    gPro.clock = fixedClock;
    fake::mainAction(qpro::ACTION_DONE);
    fake::activate();
    fake::reset();
    dir = qt::scratchDir();
}

void ProTest::TearDown() { qpro::resetProState(); }

void ProTestInDir::SetUp() {
    ProTest::SetUp();
    // A failed assertion in SetUp keeps the test body from running, so no test writes its files
    // into the wrong folder.
    ASSERT_EQ(getcwd(previous, sizeof previous), previous);
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

// Leaves the scratch folder before the base class cleans up, so the next test starts from the
// original folder.
void ProTestInDir::TearDown() {
    (void)!chdir(previous);
    ProTest::TearDown();
}

// Puts a project in place without a file or Load. The names carry the scratch folder, so this also
// works in tests that do not change the working folder.
void ProTest::useProject(const std::vector<CoordinateSet> &sets) {
    setSets(sets);
    setName(gPro.sceneFileName, path("scene.lws"));
    setName(gPro.objectFileName, path("rock.lwo"));
    setInt(qpro::SLOT_END_FRAME, 60);
    gPro.projectLoaded = 1;
}

}  // namespace pt
