// A fixture for tests that run the real plug-in inside the real headless Layout host from a
// script: a scratch folder holding the project "p" and its object file, helpers for the
// main-panel and settings-panel entries, and the run's log and messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pro_fixture.h"

namespace pt {

class LayoutHostRun : public ::testing::Test {
protected:
    static constexpr const char *kMain = "Quendal3DPro Layout Plug-in (V1.0)";

    void SetUp() override {
        if (!qt::fileExists(qt::bin("quendal-layout"))) GTEST_SKIP() << "quendal-layout is not built";
        dir = qt::scratchDir();
        project = dir + "/p";
        std::filesystem::copy_file(qt::objectFile("LWO2_boxuv.lwo"), project + ".lwo");
    }
    // A main-panel entry choosing `action`, optionally typing the project name first.
    static qt::Json main(const std::string &action, const std::string &name = "") {
        qt::Json set = qt::Json::object();
        if (!name.empty()) set["Project File:"] = name;
        set[""] = action;
        return {{"title", kMain}, {"set", set}};
    }
    qt::Json settings(const qt::Json &set) const {
        return {{"title", "Quendal3DPro Settings for " + project}, {"set", set}};
    }
    // One run: Load the project, set `set` in the settings panel, Produce, DONE.
    qt::Json produceRun(const qt::Json &set) const {
        return qt::Json::array(
            {{{"dialogs", {main("Load", project), main("Configure"), settings(set), main("Produce"),
                           main("DONE")}}}});
    }
    // Runs the host on `runs`.  With `fixedClock` the host runs under faketime with the clock
    // standing still at 2026-01-01 00:00:00 UTC, for behaviour that reads the calendar time.
    qt::RunResult host(const qt::Json &runs, const std::vector<std::string> &extraArgs = {},
                       bool fixedClock = false) {
        qt::writeJson(dir + "/s.json", {{"runs", runs}});
        std::vector<std::string> args = {"--script", dir + "/s.json", "--log", dir + "/l.jsonl"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        if (!fixedClock) return qt::run("quendal-layout", args);
        args.insert(args.begin(), qt::bin("quendal-layout"));
        args.insert(args.begin(), {"-f", "2026-01-01 00:00:00"});
        // The faketime library preloads itself; a sanitizer build must accept that.
        return qt::run("/usr/bin/faketime", args, {"TZ=UTC", "ASAN_OPTIONS=verify_asan_link_order=0"});
    }
    std::vector<qt::Json> log() const { return qt::readLog(dir + "/l.jsonl"); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (auto &e : qt::eventsOf(log(), "message")) out.push_back(e["text"].get<std::string>());
        return out;
    }
    void writeProject(const std::vector<CoordinateSet> &sets) {
        qt::writeFile(project + ".qdl", projectHead(sets, "p"));
    }
    // The frames of every visible block's keys, block by block.
    std::vector<std::vector<int>> keyFrames() const {
        std::vector<std::vector<int>> out;
        for (auto &b : readScene(project + ".lws")) {
            if (b.hidden) continue;
            std::vector<int> frames;
            for (auto &k : b.keys) frames.push_back(k.frame);
            out.push_back(frames);
        }
        return out;
    }

    std::string dir, project;
};

}  // namespace pt
