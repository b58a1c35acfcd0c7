// The hosts' own writers and readers, with every file operation failed at every call in turn
// through the hosts' file-operation table, for targets of every kind (a plain file, a link to
// one, a file beside stale temporaries, a device): SAVE (the surfacing template), --save-model
// and the picture give their failure with the system's reason and keep the previous file byte
// for byte with no temporary left; the log, streamed as the run goes, is opened through links
// and onto devices, and a failed open or write ends the host with exit 1 and a message; the
// object readers refuse a file that cannot be looked at, opened or read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "fault_table.h"
#include "headless/common/host_core.h"
#include "headless/layout/scene_reader.h"
#include "headless/modeler/commands.h"
#include "headless/modeler/model.h"
#include "headless/modeler/save_model.h"
#include "headless/objects/object_io.h"
#include "headless/preview/raster.h"
#include "tests/support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

std::string reason(int op) { return std::strerror(ft::faultErrno(op)); }

class HostWriterFaults : public ::testing::TestWithParam<ft::Kind> {
protected:
    void SetUp() override {
        dir = qt::scratchDir();
        qh::ObjectLayer triangle;
        triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        triangle.polygons = {{{0, 1, 2}, "Rock"}};
        std::string error;
        ASSERT_TRUE(model.appendObject(0, triangle, error)) << error;
    }
    void TearDown() override { ft::uninstall(); }

    // Runs `write` (true on success, else the reason in `error`) at every fault for a target of
    // this test's kind; `failure` is the reason a failed run gives for the failing operation.
    void everyFaultOf(const std::function<bool(const std::string &, std::string &)> &write, const std::string &file,
                      const std::function<std::string(const std::string &target, int op)> &failure) {
        ft::Target target{GetParam(), dir, file};
        std::string error;
        ft::everyFaultOf(
            target,
            [&] {
                error.clear();
                return write(target.path(), error);
            },
            [&](const ft::Fault *f, bool saved) {
                EXPECT_EQ(error, saved ? "" : failure(target.path(), f ? f->op : -1));
            });
    }

    // The object writer's reasons: "cannot create FILE (REASON)" before a byte is written,
    // "cannot write FILE (REASON)" after.
    static std::string objectFailure(const std::string &target, int op) {
        return (ft::beforeWriting(op) ? "cannot create " : "cannot write ") + target + " (" + reason(op) + ")";
    }

    std::string dir;
    qm::Model model;
};

TEST_P(HostWriterFaults, SaveFailsWholeAtEveryOperation) {
    everyFaultOf([&](const std::string &path, std::string &error) { return qm::save(model, path, error); },
                 "rock.lwo", objectFailure);
}

TEST_P(HostWriterFaults, SaveModelFailsWholeAtEveryOperation) {
    everyFaultOf(
        [&](const std::string &path, std::string &error) {
            return qm::saveModel(path, model, error, [](const std::string &) {});
        },
        "model.lwo", objectFailure);
}

TEST_P(HostWriterFaults, ThePictureFailsWholeAtEveryOperation) {
    qp::Canvas canvas(3, 2, qp::Rgb{10, 20, 30});
    everyFaultOf([&](const std::string &path, std::string &error) { return qp::writePng(path, canvas, error); },
                 "picture.png",
                 [](const std::string &target, int op) { return "cannot write " + target + ": " + reason(op); });
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostWriterFaults,
                         ::testing::Values(ft::Kind::Plain, ft::Kind::Link, ft::Kind::Stale, ft::Kind::Device),
                         [](const auto &info) { return std::string(ft::kindName(info.param)); });

// The log is written as the run goes; a line that cannot be written ends the host.
TEST(HostLogFaults, AFailedLogWriteOrFlushEndsTheHostWithExit1) {
    std::string dir = qt::scratchDir();
    qh::core().program = "quendal-test";
    for (int op : {ft::kWrite, ft::kFlush}) {
        EXPECT_EXIT(
            {
                qh::EventLog log;
                if (!log.open(dir + "/log.jsonl")) std::exit(9);
                log.write(qh::Json{{"ev", "first"}});
                ft::plan(op, 1);
                log.write(qh::Json{{"ev", "second"}});
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "quendal-test: cannot write the log .*log.jsonl \\(No space left on device\\)")
            << ft::opName(op);
    }
}

// Opens the log at `path` and writes two lines; exits 0 when both went, 7 when the log could
// not be opened (the host's "cannot create the log" line), and 1 (by the log itself) when a
// line could not be written.
[[noreturn]] void logTwoLines(const std::string &path) {
    qh::EventLog log;
    if (!log.open(path)) std::exit(7);
    log.write(qh::Json{{"ev", "first"}});
    log.write(qh::Json{{"ev", "second"}});
    std::exit(0);
}

class HostLogTargets : public ::testing::TestWithParam<ft::Kind> {
protected:
    void TearDown() override { ft::uninstall(); }
};

// The log's target is told apart as every writer's is: a link is written through to its file
// and stays a link, a device is written where it is; every call of a run fails in turn.
TEST_P(HostLogTargets, TheLogIsOpenedThroughLinksAndOntoDevicesAndFailsAtEveryCall) {
    qh::core().program = "quendal-test";
    ft::Target target{GetParam(), qt::scratchDir(), "log.jsonl"};
    target.reset();
    const std::string lines = "{\"ev\":\"first\"}\n{\"ev\":\"second\"}\n";
    // The calls of a run without faults, counted in a child as the runs below are.
    int calls[ft::kOpCount] = {};
    {
        ft::plan(-1, 0);
        qh::EventLog log;
        ASSERT_TRUE(log.open(target.path()));
        log.write(qh::Json{{"ev", "first"}});
        log.write(qh::Json{{"ev", "second"}});
        std::copy(std::begin(ft::gCalls), std::end(ft::gCalls), calls);
        ft::uninstall();
    }
    if (target.kind != ft::Kind::Device) {
        EXPECT_EQ(qt::readFile(target.held()), lines);
    }
    if (target.kind == ft::Kind::Link) {
        EXPECT_TRUE(std::filesystem::is_symlink(target.path()));
        EXPECT_EQ(ft::entries(target.dir), (Strings{"elsewhere", "log.jsonl"}));
    }
    if (target.kind == ft::Kind::Device) {
        struct stat st;
        ASSERT_EQ(lstat(target.path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode) || S_ISLNK(st.st_mode));
    }
    EXPECT_GE(calls[ft::kOpenInPlace], 1);
    for (const ft::Fault &f : ft::everyFault(calls)) {
        SCOPED_TRACE(ft::where(f));
        target.reset();
        int code = ft::beforeWriting(f.op) ? 7 : ft::tidiesUp(f.op) ? 0 : 1;
        std::string says = code == 1 ? "cannot write the log .*log.jsonl \\(" + reason(f.op) + "\\)" : "";
        EXPECT_EXIT(
            {
                ft::plan(f.op, f.at);
                logTwoLines(target.path());
            },
            ::testing::ExitedWithCode(code), says);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostLogTargets,
                         ::testing::Values(ft::Kind::Plain, ft::Kind::Link, ft::Kind::Device),
                         [](const auto &info) { return std::string(ft::kindName(info.param)); });

// The hosts' object readers: a file that cannot be looked at or opened is refused as "cannot
// open", one that fails while it is read as "cannot read"; one read whole whose descriptor fails
// to close is read.  An OBJ file's material library is read through the same reader: one that
// fails while it is read fails the object.
TEST(HostReaderFaults, AnObjectFileThatCannotBeReadIsRefusedAtEveryCall) {
    std::string dir = qt::scratchDir();
    std::string lwo = qt::objectFile("LWO2_boxuv.lwo");
    qt::writeFile(dir + "/box.mtl", "newmtl Stone\nKd 0.5 0.5 0.5\n");
    qt::writeFile(dir + "/box.obj", "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Stone\nf 1 2 3\n");
    // The same object without its library, whose calls are the object file's own.
    qt::writeFile(dir + "/alone.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    int own[ft::kOpCount];
    qh::ObjectData data;
    std::string error;
    ASSERT_TRUE(ft::countCalls([&] { return qh::readObjectFile(dir + "/alone.obj", data, error); }, own));
    for (const std::string &path : {lwo, dir + "/box.obj"}) {
        SCOPED_TRACE(path);
        bool obj = path == dir + "/box.obj";
        int calls[ft::kOpCount];
        ASSERT_TRUE(ft::countCalls([&] { return qh::readObjectFile(path, data, error); }, calls)) << error;
        if (obj) {
            ASSERT_EQ(data.layers.at(0).polygons.at(0).surface, "Stone");
        }
        EXPECT_EQ(calls[ft::kStatus], obj ? 2 : 1);
        EXPECT_EQ(calls[ft::kOpenInput], obj ? 2 : 1);
        for (const ft::Fault &f : ft::everyFault(calls)) {
            SCOPED_TRACE(ft::where(f));
            error.clear();
            ft::plan(f.op, f.at);
            bool ok = qh::readObjectFile(path, data, error);
            ft::uninstall();
            // The calls after the object file's own are the material library's.
            bool library = obj && f.at > own[f.op];
            if (ft::tidiesUp(f.op)) {
                EXPECT_TRUE(ok) << error;
            } else if (library && (f.op == ft::kStatus || f.op == ft::kOpenInput)) {
                // A library that cannot be opened is not there: the default surface.
                EXPECT_TRUE(ok) << error;
                EXPECT_NE(data.layers.at(0).polygons.at(0).surface, "Stone");
            } else if (library) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, path + ": the material library " + dir + "/box.mtl cannot be read");
            } else {
                EXPECT_FALSE(ok);
                bool opening = f.op == ft::kStatus || f.op == ft::kOpenInput;
                EXPECT_EQ(error, (opening ? "cannot open " : "cannot read ") + path);
            }
        }
    }
}

// The Layout host's scene reader: a scene that cannot be opened or read is refused with its
// reason at every call; the opened file's status only decides whether the file is mapped or read,
// and its descriptor's close comes after the scene is whole.
TEST(HostReaderFaults, ASceneThatCannotBeReadIsRefusedAtEveryCall) {
    std::string path = qt::scratchDir() + "/s.lws";
    qt::writeFile(path, "LWSC\r\n1\r\nFirstFrame 0\r\nLastFrame 60\r\nFrameStep 1\r\nFramesPerSecond 30.000000\r\n"
                        "AddNullObject Null\r\nShowObject 0 0\r\nObjectMotion (unnamed)\r\n9\r\n"
                        "EndBehavior 1\r\nShadowOptions 7\r\n");
    ql::SceneInfo scene;
    std::string error;
    int calls[ft::kOpCount];
    ASSERT_TRUE(ft::countCalls([&] { return ql::readSceneFile(path.c_str(), scene, error); }, calls)) << error;
    EXPECT_EQ(calls[ft::kOpenInput], 1);
    EXPECT_EQ(calls[ft::kOpenedStatus], 1);
    EXPECT_EQ(calls[ft::kCloseRead], 1);
    // The same file read instead of mapped, for the faults of its reads.
    ft::plan(ft::kOpenedStatus, 1);
    ASSERT_TRUE(ql::readSceneFile(path.c_str(), scene, error)) << error;
    int read[ft::kOpCount];
    std::copy(std::begin(ft::gCalls), std::end(ft::gCalls), read);
    ft::uninstall();
    EXPECT_GE(read[ft::kRead], 2);
    for (const auto *counts : {&calls, &read}) {
        for (const ft::Fault &f : ft::everyFault(*counts)) {
            if (counts == &read && f.op == ft::kOpenedStatus) continue;
            SCOPED_TRACE(ft::where(f) + (counts == &read ? " (read)" : " (mapped)"));
            ft::plan(f.op, f.at);
            if (counts == &read) {
                // The opened file's status fails in every run of this table, so the file is read.
                ft::planAlso(ft::kOpenedStatus, 1);
            }
            error.clear();
            bool ok = ql::readSceneFile(path.c_str(), scene, error);
            ft::uninstall();
            if (f.op == ft::kOpenedStatus || ft::tidiesUp(f.op)) {
                EXPECT_TRUE(ok) << error;
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, f.op == ft::kOpenInput ? "the file cannot be opened" : "the file cannot be read");
            }
        }
    }
}

}  // namespace
