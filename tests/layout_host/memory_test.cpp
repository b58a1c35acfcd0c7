// Memory that runs out in the Layout host.
//
// In process, the panel services with their first allocation failing (the allocation hook of
// tests/support/allocation_faults.cpp): no panel, no control, a panel not shown, a field kept,
// nothing half made.  Through the test build of the host (quendal-layout-allocation-faults) and
// the real plug-in, a sample of the allocations inside the services: never an abort, exit 5
// with "out of memory" last, the scene and the project either whole or as they were.  Under a real address space limit, a script larger
// than the limit ends the host with exit 1 before anything runs.
#include <array>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "headless/layout/panels.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/test_support.h"

namespace {

using qt::Json;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

class PanelMemory : public ::testing::Test {
protected:
    void SetUp() override {
        qh::HostCore &c = qh::core();
        c.program = "quendal-layout";
        c.run = &run_;
        c.dialogCursor = 0;
        c.outOfMemory = c.runFailed = false;
    }
    void TearDown() override {
        qt::failServiceAllocation(0);
        ql::destroyAllPanels();
        qh::HostCore &c = qh::core();
        c.run = nullptr;
        c.outOfMemory = c.runFailed = false;
    }
    PanelControl *add(Panel *p, const char *typeName, const char *label) {
        ControlDescription d{};
        d.type = ql::controlTypeCode(typeName);
        if (d.type == QDL_TYPE_TEXT) d.data.width = 25;
        return ps->addControl(p, typeName, &d, label);
    }
    static std::string text(PanelControl *c) {
        char buffer[QDL_FILE_FIELD_LENGTH + 1] = "";
        PanelValue v{};
        tvSetText(&v, buffer, QDL_FILE_FIELD_LENGTH);
        c->getControlValue(c, QDL_CONTROL_VALUE, &v);
        return buffer;
    }
    static void setText(PanelControl *c, const char *t) {
        std::string buffer = t;
        PanelValue v{};
        tvSetText(&v, buffer.data(), QDL_FILE_FIELD_LENGTH);
        c->setControlValue(c, QDL_CONTROL_VALUE, &v);
    }
    static int32_t row(PanelControl *c) {
        PanelValue v{};
        c->getControlValue(c, QDL_CONTROL_Y, &v);
        return v.integer;
    }
    // The next allocation inside a service fails; true when the service noted it.
    static bool ranOut(const std::function<void()> &call) {
        qh::core().outOfMemory = false;
        qt::failServiceAllocation(1);
        call();
        qt::failServiceAllocation(0);
        return qh::core().outOfMemory;
    }

    PanelServices *ps = ql::panelService();
    qh::ScriptRun run_;
};

TEST_F(PanelMemory, EachPanelServiceAnswersItsFailureAndLeavesNothingHalfMade) {
    Panel *created = reinterpret_cast<Panel *>(1);
    EXPECT_TRUE(ranOut([&] { created = ps->createPanel("A panel that runs out of memory", ps); }));
    EXPECT_EQ(created, nullptr);

    Panel *p = ps->createPanel("A panel that runs out of memory", ps);
    ASSERT_NE(p, nullptr);
    PanelControl *file = add(p, QDL_CONTROL_FILE, "Scene File:");
    ASSERT_NE(file, nullptr);
    PanelControl *refused = file;
    EXPECT_TRUE(ranOut([&] { refused = add(p, QDL_CONTROL_NUM, "Count:"); }));
    EXPECT_EQ(refused, nullptr);
    // The refused control took no row: the next one goes where it would have gone.
    PanelControl *count = add(p, QDL_CONTROL_NUM, "Count:");
    EXPECT_EQ(row(count), 35);

    setText(file, "kept.lws");
    EXPECT_TRUE(ranOut([&] { setText(file, "a scene name longer than a short string holds.lws"); }));
    EXPECT_EQ(text(file), "kept.lws");

    // The showing: the script's value is not taken, the panel reports it was not shown.
    qh::DialogEntry entry;
    entry.title = "A panel that runs out of memory";
    entry.set = Json{{"Scene File:", "typed.lws"}};
    run_.dialogs = {entry};
    int shown = 1;
    EXPECT_TRUE(ranOut([&] { shown = ps->openPanel(p, QDL_PANEL_BLOCKING); }));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(text(file), "kept.lws");

    // With the memory there again, every service works.
    qh::core().dialogCursor = 0;
    EXPECT_EQ(ps->openPanel(p, QDL_PANEL_BLOCKING), 1);
    EXPECT_EQ(text(file), "typed.lws");
}

// ---- through the host --------------------------------------------------------------------

// Load the project "p" (three sets of the box object), end the scene at frame 30, produce p.lws,
// save the project.
class LayoutFaultedRuns : public ::testing::Test {
protected:
    static constexpr const char *kMain = "Quendal3DPro Layout Plug-in (V1.0)";
    static constexpr const char *kPrevious = "the previous scene\n";

    void SetUp() override {
        if (!qt::fileExists(qt::bin("qndlpro.so"))) GTEST_SKIP() << "the Layout plug-in is not built";
        dir = qt::scratchDir();
        std::filesystem::copy_file(qt::objectFile("LWO2_boxuv.lwo"), dir + "/p.lwo");
        input = qt::projectFile({{0, 0, 0}, {1, 2, 3}, {-4, 5, -6}}, "p");
        auto main = [](const std::string &action, const std::string &name = "") {
            Json set = Json::object();
            if (!name.empty()) set["Project File:"] = name;
            set[""] = action;
            return Json{{"title", kMain}, {"set", set}};
        };
        qt::writeJson(dir + "/s.json",
                      Json{{"runs", Json::array({{{"dialogs", Json::array({main("Load", dir + "/p"), main("Configure"),
                                                                          {{"title", "Quendal3DPro Settings for *"},
                                                                           {"set", {{"Ending frame:    ", 30}}}},
                                                                          main("Produce"), main("Save"),
                                                                          main("DONE")})}}})}});
        Outcome clean = run(0, 0);
        ASSERT_EQ(clean.result.exitCode, 0) << clean.result.err;
        scene = clean.scene;
        saved = clean.project;
        ASSERT_NE(scene, kPrevious);
    }

    struct Outcome {
        qt::RunResult result;
        std::string scene, project;
    };

    Outcome run(long n, size_t from) {
        qt::writeFile(dir + "/p.qdl", input);
        qt::writeFile(dir + "/p.lws", kPrevious);
        Outcome out;
        out.result = qt::run(qt::bin("quendal-layout-allocation-faults"),
                             {"--script", dir + "/s.json", "--log", dir + "/l.jsonl"},
                             {"QDL_FAIL_ALLOCATION=" + std::to_string(n),
                              "QDL_FAIL_ALLOCATION_FROM=" + std::to_string(from)});
        out.scene = qt::readFile(dir + "/p.lws");
        out.project = qt::readFile(dir + "/p.qdl");
        return out;
    }

    bool expectCleanEnd(const Outcome &o, long n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        if (o.result.exitCode == 0 && o.result.err.find("out of memory") == std::string::npos) return false;
        EXPECT_EQ(o.result.exitCode, 5) << o.result.err;
        EXPECT_THAT(o.result.err, EndsWith("quendal-layout: out of memory\n"));
        EXPECT_THAT(o.result.err, Not(HasSubstr("terminate")));
        EXPECT_TRUE(o.scene == scene || o.scene == kPrevious);
        EXPECT_TRUE(o.project == saved || o.project == input);
        EXPECT_NO_THROW(qt::readLog(dir + "/l.jsonl"));
        return true;
    }

    std::string dir, input, scene, saved;
};

// The Layout host's services make no allocation larger than the reserve, so each one that finds
// no memory is served by it (one in 53 is tried); a failure the reserve cannot serve is tried in
// process above.
TEST_F(LayoutFaultedRuns, AtTheAllocationsOfTheServicesTheRunEndsCleanly) {
    long failed = 0;
    for (long n = 1; n < 100000; n += 53) {
        if (!expectCleanEnd(run(n, 0), n)) break;
        ++failed;
    }
    EXPECT_GT(failed, 10);
}

// Reading the script is the host's own work: a script of 1 GiB cannot be read into 256 MiB.
TEST(LayoutMemory, AScriptLargerThanTheAddressSpaceEndsTheHostWithExit1) {
    if (!qt::kAddressSpaceLimits) GTEST_SKIP() << "address space limits do not work under the sanitizer";
    std::string dir = qt::scratchDir();
    std::string large = dir + "/large.json";
    qt::writeFile(large, "");
    std::filesystem::resize_file(large, std::uintmax_t(1) << 30);  // sparse: no disk taken
    qt::RunResult r = qt::run("/bin/bash", {"-c", "ulimit -v 262144; exec \"$0\" \"$@\"", qt::bin("quendal-layout"),
                                            "--script", large, "--log", dir + "/l.jsonl"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-layout: out of memory\n");
    EXPECT_FALSE(qt::fileExists(dir + "/l.jsonl"));
}

}  // namespace
