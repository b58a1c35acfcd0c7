// The glTF and the page are written as they are made, through the hosts' file-operation table:
// with every operation failed at every call in turn, for targets of every kind (a plain file, a
// link to one, a file beside stale temporaries, a device), each gives its failure with the
// system's reason and keeps the previous file byte for byte with no temporary left.  The scenes
// make files of several of the writers' buffers, long enough for the system to be asked to start
// putting them on the disk before their sync, so failures land between buffers and at that hint
// too (which fails nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "headless/layout/scene_gltf.h"
#include "headless/layout/scene_html.h"
#include "tests/faults/fault_table.h"
#include "tests/support/test_support.h"

namespace {

// 7 000 copies of a triangle turning from frame 0 to frame 120: about 6 MB of glTF.
qg::Scene turningCopies(qh::ObjectData &triangle) {
    triangle.layers.emplace_back().points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.layers[0].polygons.push_back({{0, 1, 2}, ""});
    qg::Scene scene;
    scene.generator = "fault test";
    scene.lastFrame = 120;
    scene.meshes.push_back({"triangle.obj", &triangle, {}, {}});
    const int copies = 7000;
    for (int i = 0; i < copies; ++i) {
        qg::MotionKey from, to;
        to.frame = 120;
        to.values[0] = i;
        to.values[3] = 0.09 * i;
        scene.keys.insert(scene.keys.end(), {from, to});
    }
    for (int i = 0; i < copies; ++i) {
        qg::Node &n = scene.nodes.emplace_back();
        n.name = "object-" + std::to_string(i + 1);
        n.mesh = 0;
        n.keys = std::span<const qg::MotionKey>(scene.keys).subspan(2 * size_t(i), 2);
    }
    return scene;
}

class GltfWriterFaults : public ::testing::TestWithParam<ft::Kind> {
protected:
    void TearDown() override { ft::uninstall(); }

    // The target in `dir`, which the runs empty between them.
    void everyFaultOf(const std::function<bool(const std::string &, std::string &)> &write, const std::string &dir,
                      const std::string &file) {
        ft::Target target{GetParam(), dir, file};
        std::string error;
        ft::everyFaultOf(
            target,
            [&] {
                error.clear();
                return write(target.path(), error);
            },
            [&](const ft::Fault *f, bool saved) {
                std::string expected = saved ? "" : "cannot write " + target.path() + ": ";
                // The page reads its object file through the table too: a failure there comes
                // before the page is opened.
                if (!saved && error.find(": object file ") != std::string::npos) expected = error;
                else if (!saved) expected += std::strerror(ft::faultErrno(f ? f->op : -1));
                EXPECT_EQ(error, expected);
            });
    }
};

TEST_P(GltfWriterFaults, TheGltfFailsWholeAtEveryOperation) {
    qh::ObjectData triangle;
    qg::Scene scene = turningCopies(triangle);
    qg::Glb glb;
    std::string error;
    ASSERT_TRUE(qg::buildGlb(scene, glb, error)) << error;
    ASSERT_GT(qg::glbBytes(glb).size(), size_t(5) << 20);
    std::string dir = qt::scratchDir();
    int calls[ft::kOpCount];
    ASSERT_TRUE(ft::countCalls([&] { return qg::writeGlb(dir + "/counted.glb", scene, error); }, calls)) << error;
    EXPECT_GE(calls[ft::kStartSync], 1);
    everyFaultOf([&](const std::string &path, std::string &e) { return qg::writeGlb(path, scene, e); }, dir, "scene.glb");
}

TEST_P(GltfWriterFaults, ThePageFailsWholeAtEveryOperation) {
    std::string why;
    if (!ql::pageAvailable(why)) GTEST_SKIP() << why;
    // The scene read back as the Layout host has it: 5 000 turning copies of the triangle.
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    std::string text = "LWSC\r\n1\r\nFirstFrame 0\r\nLastFrame 120\r\nFrameStep 1\r\nFramesPerSecond 30\r\n";
    for (int i = 0; i < 5000; ++i)
        text += "LoadObject " + dir + "/triangle.obj\r\nShowObject 7 7\r\nObjectMotion (unnamed)\r\n9\r\n2\r\n"
                "0 0 0 0 0 0\r\n1 1 1 0 0 0 0 0\r\n" + std::to_string(i) + " 0 0 " + std::to_string(0.1 * i) +
                " 0 0\r\n1 1 1 120 0 0 0 0\r\nEndBehavior 1\r\nShadowOptions 7\r\n";
    ql::SceneInfo scene;
    std::string error;
    ASSERT_TRUE(ql::parseScene(text, scene, error, true)) << error;
    std::filesystem::create_directory(dir + "/page");
    int calls[ft::kOpCount];
    ASSERT_TRUE(ft::countCalls([&] { return ql::writeScenePage(scene, nullptr, "", dir + "/counted.html", error); }, calls))
        << error;
    EXPECT_GE(calls[ft::kStartSync], 1);
    everyFaultOf([&](const std::string &path, std::string &e) { return ql::writeScenePage(scene, nullptr, "", path, e); },
                 dir + "/page", "scene.html");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, GltfWriterFaults,
                         ::testing::Values(ft::Kind::Plain, ft::Kind::Link, ft::Kind::Stale, ft::Kind::Device),
                         [](const auto &info) { return std::string(ft::kindName(info.param)); });

}  // namespace
