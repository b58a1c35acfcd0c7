// The fixture of the plug-in's in-process tests: a fresh module state and a fake host, with
// short ways to script the settings dialogue and to set slots directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "lite/driver.h"
#include "lite/locations.h"
#include "lite/settings.h"
#include "lite/state.h"
#include "tests/lite/fake_host.h"

namespace lite_test {

using namespace qlite;

// How often `name` occurs in `names`.
inline long countOf(const std::vector<std::string> &names, const std::string &name) {
    return std::count(names.begin(), names.end(), name);
}

inline const char kMain[] = "QuendalLite/Pro";
inline const char kGlobal[] = "QuendalLite/Pro Global Settings";

class LiteTest : public ::testing::Test {
protected:
    fake::FakeHost host;

    void SetUp() override { resetLiteState(); }
    void TearDown() override { resetLiteState(); }

    int activate(int version = 1) {
        return activateQuendal(version, fake::lookupService, &host.commands, nullptr);
    }

    // For tests that call a stage directly: what the activation would have set up.
    void connect() {
        gLite.messages = &host.messages;
        lookupCommands(&host.commands);
        host.trace.clear();
        host.commandLog.clear();
    }

    // Main requester to the Global requester, which is accepted with `values`.
    void scriptGlobal(std::vector<std::pair<std::string, fake::Value>> values) {
        host.answer(kMain, {{"Settings:", "Global"}, {" ", "Continue"}});
        host.answer(kGlobal, std::move(values));
    }
    // Main requester to a group requester titled `title`.
    void scriptGroup(const std::string &group, const std::string &title,
                     std::vector<std::pair<std::string, fake::Value>> values) {
        host.answer(kMain, {{"Settings:", group}, {" ", "Continue"}});
        host.answer(title, std::move(values));
    }
    // The main requester accepted with "Completed" (and `extra` values).
    void scriptCompleted(std::vector<std::pair<std::string, fake::Value>> extra = {}) {
        extra.push_back({" ", std::string("Completed")});
        host.answer(kMain, std::move(extra));
    }

    // Runs the location stage for `n` copies of Locations mode `mode`, as the driver would.
    int sample(int mode, int n) {
        connect();
        allocateCopyTables(n);
        setIndex(SLOT_LOCATIONS, mode);
        setIndex(SLOT_COPY_COUNT, n);
        return gatherLocations(fake::lookupService, &host.commands);
    }

    static void setIndex(int slot, int value) {
        gLite.settings[slot].type = QDL_TYPE_CHOICE;
        gLite.settings[slot].integer = value;
    }
    static void setFloat(int slot, double v) {
        gLite.settings[slot].type = QDL_TYPE_FLOAT;
        gLite.settings[slot].vec[0] = v;
    }
    static void setVector(int slot, double x, double y, double z) {
        gLite.settings[slot].type = QDL_TYPE_VECTOR;
        gLite.settings[slot].vec[0] = x;
        gLite.settings[slot].vec[1] = y;
        gLite.settings[slot].vec[2] = z;
    }

    // The generator state after `draws` draws from `start`.
    static uint32_t stateAfter(uint32_t start, int draws) {
        HostRandom r{start};
        for (int i = 0; i < draws; ++i) hostRandomNext(&r);
        return r.state;
    }

    // A unit square in the XZ plane as two upward-facing triangles.
    void addGroundSquare() {
        host.addTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        host.addTriangle({1, 0, 0}, {0, 0, 1}, {1, 0, 1});
    }
};

}  // namespace lite_test
