// The glTF's animation against the scene's own motion: for a table of scenes, every node's
// translation, rotation, scale and morph weight, evaluated as glTF defines its samplers, equals at
// every frame of the window the preview's evaluation of the same keys (headless/preview/spline.h),
// converted to glTF's axes: the cubic-spline channels to the precision of 32-bit floats, the
// rotations to that of their 16-bit components.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "headless/layout/scene_gltf.h"
#include "headless/layout/scene_preview.h"
#include "headless/preview/spline.h"
#include "tests/gltf/gltf_reader.h"
#include "tests/support/test_support.h"

namespace {

// A copy block: keys as "x y z h p b sx sy sz frame linear t c b".
std::string block(const std::string &object, const std::vector<std::string> &keys, int parent = 0,
                  const std::string &morph = "") {
    std::string s = "LoadObject " + object + "\r\nShowObject 7 7\r\nObjectMotion (unnamed)\r\n9\r\n" +
                    std::to_string(keys.size()) + "\r\n";
    for (const std::string &k : keys) {
        // The first six numbers on one line, the rest on the next.
        size_t at = 0;
        for (int i = 0; i < 6; ++i) at = k.find(' ', at) + 1;
        s += k.substr(0, at - 1) + "\r\n" + k.substr(at) + "\r\n";
    }
    s += "EndBehavior 1\r\n";
    if (parent) s += "ParentObject " + std::to_string(parent) + "\r\n";
    s += "ShadowOptions 7\r\n" + morph;
    return s;
}

// A morph section towards block `target`: keys as "value frame linear t c b".
std::string morph(const std::vector<std::string> &keys, int end, int target) {
    std::string s = "Metamorph (envelope)\r\n1\r\n " + std::to_string(keys.size()) + "\r\n";
    for (const std::string &k : keys) {
        size_t space = k.find(' ');
        s += k.substr(0, space) + "\r\n" + k.substr(space) + "\r\n";
    }
    return s + "EndBehavior " + std::to_string(end) + "\r\nMorphTarget " + std::to_string(target) +
           "\r\nMorphSurfaces 0\r\n";
}

std::string scene(int first, int last, const std::string &blocks, double fps = 30) {
    return "LWSC\r\n1\r\nFirstFrame " + std::to_string(first) + "\r\nLastFrame " + std::to_string(last) +
           "\r\nFrameStep 1\r\nFramesPerSecond " + std::to_string(fps) + "\r\nAddNullObject Null\r\n"
           "ShowObject 0 0\r\nObjectMotion (unnamed)\r\n9\r\nEndBehavior 1\r\nShadowOptions 7\r\n" + blocks;
}

struct Case {
    const char *name;
    int first, last;
    std::vector<std::string> keys;
    std::vector<std::string> envelope;  // with a morph towards the hidden block 2
    int envelopeEnd = 1;
};

const char *kTarget = "LoadObject TARGET\r\nShowObject 0 0\r\nObjectMotion (unnamed)\r\n9\r\nEndBehavior 1\r\n"
                      "ParentObject 1\r\nShadowOptions 7\r\n";

std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

class Channels : public ::testing::TestWithParam<Case> {};

TEST_P(Channels, EveryFrameFollowsTheScenesOwnMotion) {
    const Case &c = GetParam();
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n");
    qt::writeFile(dir + "/swell.obj", "v 0 1 0\nv 1 1 0\nv 0 2 0\nv 0 1 1\nf 1 2 3\nf 1 3 4\n");
    std::string morphText = c.envelope.empty() ? "" : morph(c.envelope, c.envelopeEnd, 2);
    std::string text = scene(c.first, c.last, replaceAll(kTarget, "TARGET", dir + "/swell.obj") +
                                                   block(dir + "/rock.obj", c.keys, 1, morphText));
    ql::SceneInfo info;
    std::string error;
    ASSERT_TRUE(ql::parseScene(text, info, error, true)) << error;
    std::deque<qh::ObjectData> objects;
    qg::Scene records;
    ASSERT_TRUE(ql::sceneGltfRecords(info, nullptr, "", objects, records, error)) << error;
    qg::Glb glb;
    ASSERT_TRUE(qg::buildGlb(records, glb, error)) << error;
    gt::GlbFile f = gt::parseGlb(qg::glbBytes(glb));
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.json["nodes"].size(), 3u);
    EXPECT_EQ(f.json["nodes"][2]["name"], "object-3");

    int origin = c.first;
    for (const ql::SceneKey &k : info.objects[2].motion) origin = std::min(origin, k.frame);
    for (const ql::SceneEnvelopeKey &k : info.morphs.empty() ? std::vector<ql::SceneEnvelopeKey>{} : info.morphs.back().keys)
        origin = std::min(origin, k.frame);
    EXPECT_EQ(f.json["scenes"][0]["extras"]["frameAtTimeZero"], origin);

    double extent = 1;
    for (const ql::SceneKey &k : info.objects[2].motion)
        for (double v : k.values) extent = std::max(extent, std::fabs(v));
    for (int frame = origin; frame <= std::max(c.last, origin); ++frame) {
        double t = double(float((double(frame) - origin) / 30.0));
        gt::NodeState got = gt::nodeAt(f, 2, t);
        const std::vector<ql::SceneKey> &keys = info.objects[2].motion;
        const double sign[3] = {1, 1, -1};
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(got.t[a], sign[a] * qp::channelValue(keys, a, frame), 2e-6 * extent)
                << c.name << " frame " << frame << " axis " << a;
            EXPECT_NEAR(got.s[a], qp::channelValue(keys, 6 + a, frame), 2e-6 * extent)
                << c.name << " frame " << frame << " scale " << a;
        }
        // The rotation: S R S of the preview's turn, S flipping z.
        double hpb[3], one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a) hpb[a] = qp::channelValue(keys, 3 + a, frame);
        qp::Transform r = qp::placement(zero, hpb, one);
        auto m = gt::matrixOf(got.r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m[i][j], sign[i] * sign[j] * r.m[i][j], 2e-4)
                    << c.name << " frame " << frame << " rotation " << i << j;
        if (!c.envelope.empty()) {
            std::vector<qp::ChannelKey> weight;
            for (const ql::SceneEnvelopeKey &k : info.morphs.back().keys)
                weight.push_back({double(k.frame), k.value, k.tension, k.continuity, k.bias, k.linear});
            std::stable_sort(weight.begin(), weight.end(), [](auto &a, auto &b) { return a.frame < b.frame; });
            double firstKey = weight.front().frame, lastKey = weight.back().frame, expected;
            if (frame <= lastKey || c.envelopeEnd == 1)
                expected = qp::evaluateChannel(weight.data(), weight.size(), frame);
            else if (c.envelopeEnd == 3)
                expected = 0;
            else
                expected = qp::evaluateChannel(weight.data(), weight.size(),
                                               firstKey + std::fmod(frame - firstKey, lastKey - firstKey));
            ASSERT_EQ(got.weights.size(), 1u) << c.name;
            EXPECT_NEAR(got.weights[0], expected, 2e-6) << c.name << " frame " << frame;
        }
    }
}

// The per-frame rotations in 128-bit lanes give the bytes the 256-bit ones give (on a processor
// without AVX2 both runs take the 128-bit kernel).
TEST_P(Channels, BothRotationKernelsGiveTheSameBytes) {
    const Case &c = GetParam();
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n");
    std::string text = scene(c.first, c.last, block(dir + "/rock.obj", c.keys) + block(dir + "/rock.obj", c.keys, 1));
    ql::SceneInfo info;
    std::string error;
    ASSERT_TRUE(ql::parseScene(text, info, error, true)) << error;
    std::deque<qh::ObjectData> objects;
    qg::Scene records;
    ASSERT_TRUE(ql::sceneGltfRecords(info, nullptr, "", objects, records, error)) << error;
    qg::Glb wide, narrow;
    ASSERT_TRUE(qg::buildGlb(records, wide, error)) << error;
    qg::allowWideRotations(false);
    bool built = qg::buildGlb(records, narrow, error);
    qg::allowWideRotations(true);
    ASSERT_TRUE(built) << error;
    EXPECT_TRUE(qg::glbBytes(wide) == qg::glbBytes(narrow)) << c.name;
}

std::string key(double x, double y, double z, double h, double p, double b, double s, int frame, int linear = 0,
                double t = 0, double c = 0, double bias = 0) {
    char text[256];
    std::snprintf(text, sizeof text, "%f %f %f %f %f %f %f %f %f %d %d %f %f %f", x, y, z, h, p, b, s, s, s, frame,
                  linear, t, c, bias);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Channels,
    ::testing::Values(
        Case{"spline keys", 0, 60,
             {key(-45, 35, -45, 0, 0, 0, 1, 0), key(-6.7, 35, 43, 77, 10, -5, 1, 17, 0, 0.2, -0.4, 0.3),
              key(30, 35, -21, 196, -30, 20, 1.5, 30, 0, -0.5, 0.6, -0.2), key(-60, 0.7, 0.8, 0, 0, 0, 2.5, 53, 0, 0.5)}, {}, 1},
        Case{"linear keys", 0, 40,
             {key(0, 0, 0, 0, 0, 0, 1, 0, 1), key(10, 5, -3, 90, 0, 0, 2, 10, 0, 0.5), key(-4, 0, 8, 400, 45, 0, 1, 25, 1),
              key(0, 0, 0, 10, 0, 0, 1, 40)}, {}, 1},
        Case{"keys out of order and sharing frames", 0, 50,
             {key(5, 0, 0, 0, 0, 0, 1, 20), key(0, 0, 0, 0, 0, 0, 1, 0), key(9, 1, -2, 30, 0, 10, 2, 20),
              key(3, 3, 3, 0, 0, 0, 1, 35), key(3, 3, 3, 0, 0, 0, 1, 36)}, {}, 1},
        Case{"keys before the first frame and after the last", 10, 60,
             {key(1, 2, 3, 0, 0, 0, 1, -12), key(-8, 4, 6, 180, 20, 0, 0.5, 5, 0, 0.3), key(0, 0, 0, 0, 0, 0, 1, 100)}, {}, 1},
        Case{"one key", 0, 20, {key(4, -2, 7, 45, 10, 5, 3, 8)}, {}, 1},
        // Rotations are made a block of frames at a time: a window of several blocks, with
        // segments ending inside them and every axis turning.
        Case{"a long flight over several blocks of frames", 0, 700,
             {key(0, 0, 0, 0, 0, 0, 1, 0), key(20, 5, -8, 1000, 20, -15, 1.5, 300, 0, 0.3, 0.2, -0.4),
              key(-5, 3, 9, -200, -35, 40, 0.8, 650, 0, -0.2), key(0, 0, 0, -180, 0, 0, 1, 690)}, {}, 1},
        // Steps of 250 degrees: each sample is put on the side of the one before it.
        Case{"more than half a turn from frame to frame", 0, 12,
             {key(0, 0, 0, 0, 0, 0, 1, 0, 1), key(0, 0, 0, 2500, 0, 0, 1, 10)}, {}, 1},
        // Angles beyond a million radians take the project's own sine and cosine, next to
        // frames whose angles do not.
        Case{"headings of hundreds of millions of degrees", 0, 30,
             {key(0, 0, 0, 0, 0, 0, 1, 0, 1), key(0, 0, 0, 400000000, 0, 0, 1, 20)}, {}, 1},
        Case{"a morph that holds", 0, 120, {key(0, 0, 0, 0, 0, 0, 1, 0), key(1, 1, 1, 90, 0, 0, 1, 120)},
             {"0 0 0 0 0 0", "1.017732 62 0 0 0 0", "0.228098 115 0 0 0 0"}, 1},
        Case{"a morph that repeats", 0, 90, {key(0, 0, 0, 0, 0, 0, 1, 0), key(1, 1, 1, 0, 0, 0, 1, 30)},
             {"0 0 0 0 0 0", "1 15 0 0.5 0 0", "0.5 20 1 0 0 0"}, 2},
        Case{"a morph that resets, its keys sharing frames", 0, 60, {key(0, 0, 0, 0, 0, 0, 1, 0), key(1, 1, 1, 0, 0, 0, 1, 30)},
             {"0.2 5 0 0 0 0", "0.8 25 0 0 0 0", "0.4 25 0 0 0 0"}, 3}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
