// A small reader of the binary glTF the hosts write, for the tests: the JSON, the accessors'
// values, and every node's transform and morph weights at a time, worked out as glTF defines
// its samplers (linear, spherical linear for rotations, cubic spline with in- and out-tangents),
// independently of the writer.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gt {

using Json = nlohmann::json;

// Opens a binary glTF and works out where a node is at a given second. parseGlb splits the bytes
// into JSON and binary chunk, and a caller must see ok true before using either. nodeAt starts
// from the node's own static values and lets each animation channel aimed at that node replace one
// of them, with a value from sample, which decodes the sampler's times and outputs through
// accessorValues. Nothing is kept between calls, so every sample decodes its accessors again.
struct GlbFile {
    Json json;
    std::string bin;
    bool ok = false;
};

// Each byte passes through uint8_t first because char may be signed: 0x80 would widen to
// 0xFFFFFF80 and its high bits would spoil the OR. Four bytes must be there from `at` on, which
// parseGlb checks before it calls.
inline uint32_t le32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

inline GlbFile parseGlb(const std::string &bytes) {
    GlbFile f;
    // Twenty bytes are the 12-byte header and the first chunk's length and type. The stored total
    // has to equal the real size, so a file cut short or with bytes added gives ok false.
    if (bytes.size() < 20 || le32(bytes, 0) != 0x46546C67 || le32(bytes, 4) != 2 || le32(bytes, 8) != bytes.size())
        return f;
    uint32_t jsonLength = le32(bytes, 12);
    if (le32(bytes, 16) != 0x4E4F534A || 20 + size_t(jsonLength) > bytes.size()) return f;
    f.json = Json::parse(bytes.substr(20, jsonLength));
    size_t at = 20 + jsonLength;
    // The binary chunk is optional: a file that ends after its JSON is ok with an empty bin, while
    // a second chunk of another type is refused.
    if (at + 8 <= bytes.size()) {
        uint32_t binLength = le32(bytes, at);
        if (le32(bytes, at + 4) != 0x004E4942) return f;
        f.bin = bytes.substr(at + 8, binLength);
    }
    f.ok = true;
    return f;
}

// An accessor's values as doubles, normalized integers turned into [-1, 1].
inline std::vector<double> accessorValues(const GlbFile &f, int index) {
    const Json &a = f.json["accessors"][index];
    const Json &view = f.json["bufferViews"][a["bufferView"].get<int>()];
    size_t offset = view.value("byteOffset", 0) + a.value("byteOffset", 0);
    std::string type = a["type"];
    int components = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : 4;
    size_t n = a["count"].get<size_t>() * components;
    int ct = a["componentType"];
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        if (ct == 5126) {
            float v;
            std::memcpy(&v, f.bin.data() + offset + 4 * i, 4);
            out[i] = v;
        } else if (ct == 5122) {
            int16_t v;
            std::memcpy(&v, f.bin.data() + offset + 2 * i, 2);
            // -32768 / 32767 is a little below -1, so the lowest short is clamped.
            out[i] = std::max(double(v) / 32767.0, -1.0);
        } else if (ct == 5123) {
            uint16_t v;
            std::memcpy(&v, f.bin.data() + offset + 2 * i, 2);
            out[i] = v;
        } else {
            uint32_t v;
            std::memcpy(&v, f.bin.data() + offset + 4 * i, 4);
            out[i] = v;
        }
    }
    return out;
}

// A sampler's value (n components) at time t.
inline std::vector<double> sample(const GlbFile &f, const Json &sampler, double t, size_t n, bool rotation) {
    std::vector<double> times = accessorValues(f, sampler["input"]);
    std::vector<double> out = accessorValues(f, sampler["output"]);
    std::string interpolation = sampler.value("interpolation", std::string("LINEAR"));
    bool cubic = interpolation == "CUBICSPLINE";
    // A cubic output holds three groups of n numbers per key. For a translation (n = 3) the value
    // of key 2 starts at (3 * 2 + 1) * 3 = 21; in a linear output it starts at 2 * 3 = 6.
    auto value = [&](size_t k, size_t part) {  // part: 0 in-tangent, 1 value, 2 out-tangent
        std::vector<double> v(n);
        for (size_t c = 0; c < n; ++c) v[c] = cubic ? out[(3 * k + part) * n + c] : out[k * n + c];
        return v;
    };
    size_t count = times.size();
    if (t <= times[0]) return value(0, 1);
    if (t >= times[count - 1]) return value(count - 1, 1);
    // t now lies strictly between the first and last times, so the search stops before the last
    // key. A t exactly on a key picks that key with s = 0, which gives its stored value.
    size_t k = 0;
    while (times[k + 1] <= t) ++k;
    double td = times[k + 1] - times[k], s = (t - times[k]) / td;
    std::vector<double> r(n);
    // Tangents are slopes per second, hence the factor td. Halfway, at s = 0.5, the four weights
    // are 0.5, 0.125 td, 0.5 and -0.125 td.
    if (cubic) {
        std::vector<double> v0 = value(k, 1), b0 = value(k, 2), v1 = value(k + 1, 1), a1 = value(k + 1, 0);
        double s2 = s * s, s3 = s2 * s;
        for (size_t c = 0; c < n; ++c)
            r[c] = (2 * s3 - 3 * s2 + 1) * v0[c] + td * (s3 - 2 * s2 + s) * b0[c] + (-2 * s3 + 3 * s2) * v1[c] +
                   td * (s3 - s2) * a1[c];
        if (rotation) {
            double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
            for (double &x : r) x /= l;
        }
        return r;
    }
    std::vector<double> v0 = value(k, 1), v1 = value(k + 1, 1);
    if (!rotation) {
        for (size_t c = 0; c < n; ++c) r[c] = v0[c] + s * (v1[c] - v0[c]);
        return r;
    }
    // q and -q are the same turn. A negative dot product means the farther of the two was stored,
    // so the second key is negated to turn the shorter way.
    double d = v0[0] * v1[0] + v0[1] * v1[1] + v0[2] * v1[2] + v0[3] * v1[3];
    double sign = d < 0 ? -1 : 1;
    d *= sign;
    double a = std::acos(std::min(1.0, d));
    // For nearly equal keys sin(a) goes to zero and the quotients would break down, so plain
    // linear weights stand in.
    double w0 = a < 1e-9 ? 1 - s : std::sin((1 - s) * a) / std::sin(a);
    double w1 = a < 1e-9 ? s : std::sin(s * a) / std::sin(a);
    for (size_t c = 0; c < 4; ++c) r[c] = w0 * v0[c] + sign * w1 * v1[c];
    double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (double &x : r) x /= l;
    return r;
}

// A node's local transform at time t: translation, rotation (x, y, z, w), scale, weights.
struct NodeState {
    std::array<double, 3> t{0, 0, 0}, s{1, 1, 1};
    std::array<double, 4> r{0, 0, 0, 1};
    std::vector<double> weights;
};

inline NodeState nodeAt(const GlbFile &f, int node, double t) {
    NodeState st;
    const Json &n = f.json["nodes"][node];
    if (n.contains("translation"))
        for (int c = 0; c < 3; ++c) st.t[c] = n["translation"][c];
    if (n.contains("scale"))
        for (int c = 0; c < 3; ++c) st.s[c] = n["scale"][c];
    if (n.contains("rotation"))
        for (int c = 0; c < 4; ++c) st.r[c] = n["rotation"][c];
    if (n.contains("weights"))
        for (const auto &w : n["weights"]) st.weights.push_back(w);
    if (!f.json.contains("animations")) return st;
    const Json &animation = f.json["animations"][0];
    for (const Json &ch : animation["channels"]) {
        if (ch["target"]["node"] != node) continue;
        std::string path = ch["target"]["path"];
        const Json &sampler = animation["samplers"][ch["sampler"].get<int>()];
        if (path == "translation") {
            auto v = sample(f, sampler, t, 3, false);
            for (int c = 0; c < 3; ++c) st.t[c] = v[c];
        } else if (path == "scale") {
            auto v = sample(f, sampler, t, 3, false);
            for (int c = 0; c < 3; ++c) st.s[c] = v[c];
        } else if (path == "rotation") {
            auto v = sample(f, sampler, t, 4, true);
            for (int c = 0; c < 4; ++c) st.r[c] = v[c];
        } else if (path == "weights") {
            // A weights output has one number per morph target for each key, so the group size
            // comes from the mesh and not from the accessor's type.
            size_t targets = f.json["meshes"][n["mesh"].get<int>()]["primitives"][0]["targets"].size();
            st.weights = sample(f, sampler, t, targets, false);
        }
    }
    return st;
}

// The rotation matrix of a unit quaternion (x, y, z, w), rows first.
inline std::array<std::array<double, 3>, 3> matrixOf(const std::array<double, 4> &q) {
    // Holds for unit length only. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives the first
    // row 0, -1, 0.
    double x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

}  // namespace gt
