// The binary glTF writer (see gltf_writer.h for what the file holds).
//
// Scenes hold a hundred thousand nodes and more, so the JSON is written by hand into one string
// (numbers through std::to_chars, floats in their shortest form), every input time list is shared
// by all the channels that have it, and the bytes go to the file in four writes.
#include "headless/gltf/gltf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "base/numeric.h"
#include "headless/preview/spline.h"

namespace qg {

const char *const kDefaultSurface = "Default";

namespace {

constexpr double kPi = 3.14159265358979323846;
// More frames than this cannot all have times of their own in a 32-bit float.
constexpr long long kMaxSampledFrames = 1ll << 23;

struct Refusal {
    std::string reason;
};

enum ComponentType { kShort = 5122, kUnsignedShort = 5123, kUnsignedInt = 5125, kFloat = 5126 };

// ---- JSON ---------------------------------------------------------------------------------------

struct JsonText {
    std::string s;

    void raw(std::string_view v) { s.append(v); }
    void ch(char c) { s.push_back(c); }
    void integer(long long v) {
        char b[24];
        auto r = std::to_chars(b, b + sizeof b, v);
        s.append(b, r.ptr);
    }
    // The float's shortest text that reads back as the same float.
    void number(float f) {
        char b[32];
        auto r = std::to_chars(b, b + sizeof b, f);
        s.append(b, r.ptr);
    }
    void numbers(const float *v, int n) {
        ch('[');
        for (int i = 0; i < n; ++i) {
            if (i) ch(',');
            number(v[i]);
        }
        ch(']');
    }
    // A JSON string of UTF-8 text; a byte that is not part of valid UTF-8 becomes U+FFFD.
    void string(std::string_view v) {
        ch('"');
        for (size_t i = 0; i < v.size();) {
            unsigned char c = static_cast<unsigned char>(v[i]);
            if (c == '"' || c == '\\') {
                ch('\\');
                ch(char(c));
                ++i;
            } else if (c < 0x20) {
                static const char kHex[] = "0123456789abcdef";
                raw("\\u00");
                ch(kHex[c >> 4]);
                ch(kHex[c & 15]);
                ++i;
            } else if (c < 0x80) {
                ch(char(c));
                ++i;
            } else {
                size_t n = utf8Length(v, i);
                if (n == 0) {
                    raw("\xEF\xBF\xBD");
                    ++i;
                } else {
                    s.append(v.substr(i, n));
                    i += n;
                }
            }
        }
        ch('"');
    }

    // The length of the valid UTF-8 sequence at v[i], 0 for none.
    static size_t utf8Length(std::string_view v, size_t i) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (n == 0 || i + n > v.size()) return 0;
        unsigned char c1 = static_cast<unsigned char>(v[i + 1]);
        if ((c1 & 0xC0) != 0x80) return 0;
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
            (c == 0xF4 && c1 > 0x8F))
            return 0;  // overlong forms, surrogates, beyond U+10FFFF
        for (size_t k = 2; k < n; ++k)
            if ((static_cast<unsigned char>(v[i + k]) & 0xC0) != 0x80) return 0;
        return n;
    }
};

// A JSON array written one element at a time.
struct JsonList {
    JsonText text;
    size_t count = 0;

    JsonText &next() {
        if (count++) text.ch(',');
        return text;
    }
};

// ---- binary data --------------------------------------------------------------------------------

void append(std::string &to, const void *data, size_t size) {
    to.append(static_cast<const char *>(data), size);
}

void padTo4(std::string &to, char with = 0) {
    while (to.size() % 4) to.push_back(with);
}

// How messages name a node.
std::string nodeName(const Node &n) {
    return n.line > 0 ? n.name + " (line " + std::to_string(n.line) + ")" : n.name;
}

[[noreturn, gnu::cold, gnu::noinline]] void doesNotFit(double v, const std::string &who, const char *what) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", v);
    throw Refusal{who + ": " + what + " " + text + " does not fit a 32-bit float"};
}

// The value as a 32-bit float; refused, naming `who` and `what`, when it does not fit.
inline float toFloat(double v, const std::string &who, const char *what) {
    float f = static_cast<float>(v);
    if (!std::isfinite(f)) doesNotFit(v, who, what);
    return f;
}
inline float toFloat(double v, const Node &n, const char *what) {
    float f = static_cast<float>(v);
    if (!std::isfinite(f)) doesNotFit(v, nodeName(n), what);
    return f;
}

// ---- the document being built -------------------------------------------------------------------

// The binary chunk's views, in this order: the animation's data (by far the largest, so it
// becomes the chunk without a copy), the vertices, the indices.
enum View { kAnimationView, kVertexView, kIndexView, kViewCount };

class Builder {
public:
    explicit Builder(const Scene &scene) : scene_(scene) {}

    void build(Glb &out);

private:
    // ---- accessors ----
    int accessor(View view, size_t offset, int type, size_t count, const char *shape, bool normalized = false,
                 const float *lo = nullptr, const float *hi = nullptr, int components = 0) {
        JsonText &j = accessors_.next();
        j.raw("{\"bufferView\":");
        j.integer(viewIndex(view));
        if (offset) {
            j.raw(",\"byteOffset\":");
            j.integer(static_cast<long long>(offset));
        }
        j.raw(",\"componentType\":");
        j.integer(type);
        if (normalized) j.raw(",\"normalized\":true");
        j.raw(",\"count\":");
        j.integer(static_cast<long long>(count));
        j.raw(",\"type\":\"");
        j.raw(shape);
        j.ch('"');
        if (lo) {
            j.raw(",\"min\":");
            j.numbers(lo, components);
            j.raw(",\"max\":");
            j.numbers(hi, components);
        }
        j.ch('}');
        used_[view] = true;
        return static_cast<int>(accessors_.count - 1);
    }
    // Views are numbered in the order of the enumeration, leaving out the unused ones, which
    // is known only once everything is added: an accessor names its view by its place in the
    // enumeration (one digit), and `build` puts the view's number in its place.
    static int viewIndex(View view) { return static_cast<int>(view); }

    // Float VEC3 data into the vertex view, with its bounds.
    int vertexAccessor(const std::vector<float> &xyz) {
        std::string &v = views_[kVertexView];
        size_t offset = v.size();
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        size_t n = xyz.size() / 3;
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                float f = xyz[3 * i + k];
                if (i == 0 || f < lo[k]) lo[k] = f;
                if (i == 0 || f > hi[k]) hi[k] = f;
            }
        append(v, xyz.data(), xyz.size() * sizeof(float));
        return accessor(kVertexView, offset, kFloat, n, "VEC3", false, lo, hi, 3);
    }

    int indexAccessor(const std::vector<uint32_t> &indices, bool wide) {
        std::string &v = views_[kIndexView];
        size_t offset = v.size();
        if (wide) {
            append(v, indices.data(), indices.size() * sizeof(uint32_t));
        } else {
            std::vector<uint16_t> narrow(indices.begin(), indices.end());
            append(v, narrow.data(), narrow.size() * sizeof(uint16_t));
        }
        padTo4(v);
        return accessor(kIndexView, offset, wide ? kUnsignedInt : kUnsignedShort, indices.size(), "SCALAR");
    }

    int animationFloats(const float *data, size_t floats, size_t count, const char *shape) {
        std::string &v = views_[kAnimationView];
        size_t offset = v.size();
        append(v, data, floats * sizeof(float));
        return accessor(kAnimationView, offset, kFloat, count, shape);
    }

    // The input accessor of the times of `frames` (increasing), shared by every channel with the
    // same frames.
    int timeAccessor(const std::vector<int> &frames) {
        auto found = times_.find(frames);
        if (found != times_.end()) return found->second;
        std::vector<float> t(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            t[i] = time(frames[i]);
            if (i && !(t[i] > t[i - 1]))
                throw Refusal{"frames " + std::to_string(frames[i - 1]) + " and " + std::to_string(frames[i]) +
                              " fall on the same 32-bit time"};
        }
        std::string &v = views_[kAnimationView];
        size_t offset = v.size();
        append(v, t.data(), t.size() * sizeof(float));
        int a = accessor(kAnimationView, offset, kFloat, t.size(), "SCALAR", false, &t.front(), &t.back(), 1);
        times_.emplace(frames, a);
        return a;
    }
    // The times of every frame from `first` to `last`.
    int sampledTimeAccessor(int first, int last) {
        auto found = sampledTimes_.find({first, last});
        if (found != sampledTimes_.end()) return found->second;
        std::vector<int> frames;
        frames.reserve(size_t(last - first) + 1);
        for (long long f = first; f <= last; ++f) frames.push_back(int(f));
        int a = timeAccessor(frames);
        sampledTimes_.emplace(std::make_pair(first, last), a);
        return a;
    }

    float time(int frame) const {
        return static_cast<float>((double(frame) - double(frameOrigin_)) / scene_.framesPerSecond);
    }

    // ---- animation ----
    void channel(int node, const char *path, int input, int output, const char *interpolation) {
        JsonText &s = samplers_.next();
        s.raw("{\"input\":");
        s.integer(input);
        if (interpolation) {
            s.raw(",\"interpolation\":\"");
            s.raw(interpolation);
            s.ch('"');
        }
        s.raw(",\"output\":");
        s.integer(output);
        s.ch('}');
        JsonText &c = channels_.next();
        c.raw("{\"sampler\":");
        c.integer(static_cast<long long>(samplers_.count - 1));
        c.raw(",\"target\":{\"node\":");
        c.integer(node);
        c.raw(",\"path\":\"");
        c.raw(path);
        c.raw("\"}}");
    }

    void frameWindow();
    void meshes();
    int material(const std::string &name, const qh::ObjectData &object);
    void nodes();
    void node(size_t index, JsonText &j);

    const Scene &scene_;
    int frameOrigin_ = 0;  // F0
    int frameEnd_ = 0;     // the last frame of the window
    std::string views_[kViewCount];
    bool used_[kViewCount] = {};
    JsonList accessors_, samplers_, channels_, materials_, meshes_;
    std::map<std::pair<std::string, std::array<double, 3>>, int> materialIndex_;
    std::map<std::vector<int>, int> times_;
    std::map<std::pair<int, int>, int> sampledTimes_;
    std::vector<size_t> meshTargets_;  // each mesh's number of morph targets
    std::vector<int> meshIndex_;       // each source mesh's glTF mesh, -1 for one without points
    JsonList nodes_;
    // Scratch of the per-frame rotations, kept from node to node.
    std::vector<double> angles_[3], sines_[3], cosines_[3];
    std::vector<int16_t> shorts_;
    std::vector<const MotionKey *> order_;
    std::vector<qp::ChannelKey> keyChannels_[3];
    std::vector<int> frames_;
    std::vector<float> floats_;
    std::vector<std::vector<int>> children_;
    std::vector<int> roots_;
};

// ---- time ---------------------------------------------------------------------------------------

void Builder::frameWindow() {
    if (!(scene_.framesPerSecond > 0) || !std::isfinite(scene_.framesPerSecond))
        throw Refusal{"the scene's frames per second, " + std::to_string(scene_.framesPerSecond) +
                      ", is not a positive number"};
    long long origin = scene_.firstFrame;
    for (const Node &n : scene_.nodes) {
        for (const MotionKey &k : n.keys) origin = std::min<long long>(origin, k.frame);
        if (n.mesh >= 0 && n.morphTarget >= 0)
            for (const EnvelopeKey &k : n.envelope) origin = std::min<long long>(origin, k.frame);
    }
    frameOrigin_ = int(origin);
    frameEnd_ = std::max(scene_.lastFrame, frameOrigin_);
}

// ---- meshes and materials -----------------------------------------------------------------------

int Builder::material(const std::string &surface, const qh::ObjectData &object) {
    std::string name = surface.empty() ? std::string(kDefaultSurface) : surface;
    std::array<double, 3> color = {kDefaultGrey, kDefaultGrey, kDefaultGrey};
    qh::surfaceColor(object, surface, color);
    // Surfaces of the same name and colour, as the file stores it, share one material.
    for (double &c : color) c = double(float(std::min(1.0, std::max(0.0, c))));
    auto key = std::make_pair(name, color);
    auto found = materialIndex_.find(key);
    if (found != materialIndex_.end()) return found->second;
    JsonText &j = materials_.next();
    j.raw("{\"name\":");
    j.string(name);
    j.raw(",\"pbrMetallicRoughness\":{\"baseColorFactor\":");
    float factor[4] = {float(color[0]), float(color[1]), float(color[2]), 1};
    j.numbers(factor, 4);
    j.raw(",\"metallicFactor\":0,\"roughnessFactor\":1}}");
    int index = static_cast<int>(materials_.count - 1);
    materialIndex_.emplace(key, index);
    return index;
}

// Every layer's points together, in the glTF's axes.
std::vector<float> meshPoints(const qh::ObjectData &object, const std::string &name) {
    std::vector<float> xyz;
    size_t n = 0;
    for (const qh::ObjectLayer &layer : object.layers) n += layer.points.size();
    xyz.reserve(3 * n);
    for (const qh::ObjectLayer &layer : object.layers)
        for (const auto &p : layer.points) {
            xyz.push_back(toFloat(p[0], name, "a point's x"));
            xyz.push_back(toFloat(p[1], name, "a point's y"));
            xyz.push_back(toFloat(-p[2], name, "a point's z"));
        }
    return xyz;
}

void Builder::meshes() {
    for (const MeshSource &source : scene_.meshes) {
        const qh::ObjectData &object = *source.object;
        std::vector<float> points = meshPoints(object, source.name);
        size_t pointCount = points.size() / 3;
        meshTargets_.push_back(source.targets.size());
        if (pointCount == 0) {
            meshIndex_.push_back(-1);
            continue;
        }
        bool wide = pointCount > 65535;

        // The primitives: one per material and kind, in order of first use.  Triangles are fans
        // from each polygon's first point; polygons of two points are lines, of one a point.
        struct Primitive {
            int material, mode;
            std::vector<uint32_t> indices;
        };
        std::vector<Primitive> primitives;
        std::map<std::pair<int, int>, size_t> primitiveIndex;
        std::map<std::string, int> surfaceMaterial;
        uint32_t base = 0;
        for (const qh::ObjectLayer &layer : object.layers) {
            for (const qh::ObjectPolygon &polygon : layer.polygons) {
                size_t n = polygon.points.size();
                if (n == 0) continue;
                auto m = surfaceMaterial.find(polygon.surface);
                if (m == surfaceMaterial.end())
                    m = surfaceMaterial.emplace(polygon.surface, material(polygon.surface, object)).first;
                int mode = n >= 3 ? 4 : n == 2 ? 1 : 0;
                auto key = std::make_pair(m->second, mode);
                auto at = primitiveIndex.find(key);
                if (at == primitiveIndex.end()) {
                    at = primitiveIndex.emplace(key, primitives.size()).first;
                    primitives.push_back({m->second, mode, {}});
                }
                std::vector<uint32_t> &out = primitives[at->second].indices;
                const std::vector<uint32_t> &p = polygon.points;
                if (mode == 4) {
                    for (size_t k = 1; k + 1 < n; ++k) {
                        out.push_back(base + p[0]);
                        out.push_back(base + p[k]);
                        out.push_back(base + p[k + 1]);
                    }
                } else {
                    for (size_t k = 0; k < n; ++k) out.push_back(base + p[k]);
                }
            }
            base += static_cast<uint32_t>(layer.points.size());
        }

        int position = vertexAccessor(points);
        std::vector<int> targets;
        for (size_t t = 0; t < source.targets.size(); ++t) {
            const std::string &targetName = source.targetNames[t];
            std::vector<float> moved = meshPoints(*source.targets[t], targetName);
            if (moved.size() != points.size())
                throw Refusal{"the morph target " + targetName + " has " + std::to_string(moved.size() / 3) +
                              " points, its object " + source.name + " " + std::to_string(pointCount)};
            for (size_t i = 0; i < moved.size(); ++i)
                moved[i] = toFloat(double(moved[i]) - double(points[i]), targetName, "a point's move as a morph target");
            targets.push_back(vertexAccessor(moved));
        }

        JsonText &j = meshes_.next();
        j.raw("{\"name\":");
        j.string(source.name);
        j.raw(",\"primitives\":[");
        if (primitives.empty()) primitives.push_back({material("", object), 0, {}});  // points only
        for (size_t p = 0; p < primitives.size(); ++p) {
            const Primitive &primitive = primitives[p];
            if (p) j.ch(',');
            j.raw("{\"attributes\":{\"POSITION\":");
            j.integer(position);
            j.ch('}');
            if (!primitive.indices.empty()) {
                j.raw(",\"indices\":");
                j.integer(indexAccessor(primitive.indices, wide));
            }
            j.raw(",\"material\":");
            j.integer(primitive.material);
            if (primitive.mode != 4) {
                j.raw(",\"mode\":");
                j.integer(primitive.mode);
            }
            if (!targets.empty()) {
                j.raw(",\"targets\":[");
                for (size_t t = 0; t < targets.size(); ++t) {
                    if (t) j.ch(',');
                    j.raw("{\"POSITION\":");
                    j.integer(targets[t]);
                    j.ch('}');
                }
                j.ch(']');
            }
            j.ch('}');
        }
        j.ch(']');
        if (!targets.empty()) {
            j.raw(",\"extras\":{\"targetNames\":[");
            for (size_t t = 0; t < source.targetNames.size(); ++t) {
                if (t) j.ch(',');
                j.string(source.targetNames[t]);
            }
            j.raw("]}");
        }
        j.ch('}');
        meshIndex_.push_back(static_cast<int>(meshes_.count - 1));
    }
}

// ---- channels -----------------------------------------------------------------------------------

// The keys of up to three channels that share their frames (sorted, ties in the given order), as
// the glTF's cubic-spline keys.  Each glTF segment follows the preview's Hermite segment between
// the same two keys, or a part of it; tangents are given per unit of the segment's parameter.
struct SplineKey {
    int frame;
    double value[3];
    double in[3];   // arriving, over the segment before the key
    double out[3];  // leaving, over the segment after it
};

// The derivative, over the segment's parameter, of the segment's curve at s.
double segmentSlope(const qp::ChannelSegment &g, double s) {
    if (g.linear) return g.to - g.from;
    double s2 = s * s;
    return (6 * s2 - 6 * s) * g.from + (-6 * s2 + 6 * s) * g.to + (3 * s2 - 4 * s + 1) * g.out +
           (3 * s2 - 2 * s) * g.in;
}

// `channels` hold n channels' keys (n from 1 to 3), all with the same frames.  The value at each
// frame from `origin` on equals evaluateChannel's: where several keys share a frame, the value
// jumps to the last of them at that frame, which a curve through one value per key cannot do, so
// a key one frame earlier is added, and the curve between the two is a straight line.
std::vector<SplineKey> splineKeys(const std::vector<qp::ChannelKey> *channels, int n, int origin) {
    const std::vector<qp::ChannelKey> &first = channels[0];
    const size_t count = first.size();
    std::vector<size_t> groups;  // the first key of each run of keys at one frame
    for (size_t i = 0; i < count; ++i)
        if (i == 0 || first[i].frame != first[i - 1].frame) groups.push_back(i);
    auto lastOf = [&](size_t g) { return (g + 1 < groups.size() ? groups[g + 1] : count) - 1; };

    std::vector<SplineKey> keys;
    keys.reserve(groups.size() + 2);
    auto start = [](int frame) {
        SplineKey k{frame, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        return k;
    };

    // Before the first frame the value is the first key's; at it, the last key's there.
    int f0 = int(first[0].frame);
    size_t last0 = lastOf(0);
    bool jump = false;
    for (int c = 0; c < n; ++c) jump = jump || channels[c][0].value != channels[c][last0].value;
    if (jump && (long long)f0 - 1 >= origin) {
        SplineKey before = start(f0 - 1);
        for (int c = 0; c < n; ++c) {
            before.value[c] = channels[c][0].value;
            before.out[c] = channels[c][last0].value - channels[c][0].value;
        }
        keys.push_back(before);
    }
    SplineKey k0 = start(f0);
    for (int c = 0; c < n; ++c) {
        k0.value[c] = channels[c][last0].value;
        if (jump && !keys.empty()) k0.in[c] = keys.back().out[c];
    }
    keys.push_back(k0);

    for (size_t g = 0; g + 1 < groups.size(); ++g) {
        size_t i = lastOf(g), lastB = lastOf(g + 1);
        qp::ChannelSegment seg[3];
        bool apart[3] = {false, false, false};  // the value jumps at the segment's end
        bool any = false;
        for (int c = 0; c < n; ++c) {
            seg[c] = qp::channelSegment(channels[c].data(), count, i);
            apart[c] = seg[c].to != channels[c][lastB].value;
            any = any || apart[c];
        }
        int fa = int(seg[0].start), fb = int(seg[0].end);
        SplineKey end = start(fb);
        for (int c = 0; c < n; ++c) end.value[c] = channels[c][lastB].value;
        if (any && fb - fa >= 2) {
            // The segment's curve up to the frame before the jump, then a straight line.
            int m = fb - 1;
            double sm = (double(m) - seg[0].start) / (seg[0].end - seg[0].start);
            SplineKey split = start(m);
            for (int c = 0; c < n; ++c) {
                keys.back().out[c] = seg[c].out * sm;
                split.value[c] = qp::segmentValue(seg[c], sm);
                double slope = segmentSlope(seg[c], sm);
                split.in[c] = slope * sm;
                if (apart[c]) {
                    split.out[c] = end.in[c] = end.value[c] - split.value[c];
                } else {
                    split.out[c] = slope * (1 - sm);
                    end.in[c] = seg[c].in * (1 - sm);
                }
            }
            keys.push_back(split);
        } else {
            for (int c = 0; c < n; ++c) {
                if (apart[c]) {
                    keys.back().out[c] = end.in[c] = end.value[c] - keys.back().value[c];
                } else {
                    keys.back().out[c] = seg[c].out;
                    end.in[c] = seg[c].in;
                }
            }
        }
        keys.push_back(end);
    }
    return keys;
}

// Evaluates a channel at increasing frames with the preview's own arithmetic (the same bits as
// evaluateChannel), finding each segment once.
class ChannelWalker {
public:
    explicit ChannelWalker(const std::vector<qp::ChannelKey> &keys) : keys_(keys) {}

    double at(double frame) {
        size_t count = keys_.size();
        if (count == 0) return 0;
        if (!(frame >= keys_[0].frame)) return keys_[0].value;
        while (i_ + 1 < count && keys_[i_ + 1].frame <= frame) {
            ++i_;
            have_ = false;
        }
        if (i_ + 1 >= count) return keys_[count - 1].value;
        if (!have_) {
            segment_ = qp::channelSegment(keys_.data(), count, i_);
            have_ = true;
        }
        return qp::segmentValue(segment_, (frame - segment_.start) / (segment_.end - segment_.start));
    }

private:
    const std::vector<qp::ChannelKey> &keys_;
    size_t i_ = 0;
    bool have_ = false;
    qp::ChannelSegment segment_;
};

bool allEqual(const std::vector<qp::ChannelKey> &keys) {
    for (const qp::ChannelKey &k : keys)
        if (k.value != keys[0].value) return false;
    return true;
}

// The quaternion (x, y, z, w) of heading, pitch and bank (degrees) in the glTF's axes:
// S (Ry(h) Rx(p) Rz(b)) S = Ry(-h) Rx(-p) Rz(b), with S the flip of z.
// From the sines and cosines of the half angles -h / 2, -p / 2 and b / 2: qy * qx * qz.
inline void quaternionOf(double sy, double cy, double sx, double cx, double sz, double cz, double q[4]) {
    double ax = cy * sx, ay = cx * sy, az = -sx * sy, aw = cx * cy;  // qy * qx
    q[0] = cz * ax + sz * ay;
    q[1] = cz * ay - sz * ax;
    q[2] = cz * az + sz * aw;
    q[3] = cz * aw - sz * az;
}

void quaternion(double h, double p, double b, double q[4]) {
    double sy, cy, sx, cx, sz, cz;
    qdlSinCos(h * (-kPi / 180 / 2), &sy, &cy);
    qdlSinCos(p * (-kPi / 180 / 2), &sx, &cx);
    qdlSinCos(b * (kPi / 180 / 2), &sz, &cz);
    quaternionOf(sy, cy, sx, cx, sz, cz, q);
}

// A component of a unit quaternion as a 16-bit normalized integer, rounded to nearest.
inline int16_t toShort(double v) {
    double x = v * 32767.0;
    x = x < -32767.0 ? -32767.0 : x > 32767.0 ? 32767.0 : x;
    return static_cast<int16_t>(x < 0 ? -int(0.5 - x) : int(x + 0.5));
}

// Sines and cosines for the per-frame quaternions, which keep 16 bits: reduced by multiples of
// pi / 2 and taken from their Taylor series (within 1e-11 of the true values), with IEEE
// operations only, so every system gives the same bits; far larger angles take the project's
// own evaluation.
void halfTurnSinCos(const double *x, size_t n, double *sine, double *cosine) {
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kPiOver2High = 1.5707963267341256;      // pi / 2 in 33 bits
    constexpr double kPiOver2Low = 6.0771005065061922e-11;   // the rest
    bool far = false;
    for (size_t i = 0; i < n; ++i) far = far || !(x[i] > -1e6 && x[i] < 1e6);
    if (far) {
        for (size_t i = 0; i < n; ++i) qdlSinCos(x[i], sine + i, cosine + i);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        double a = x[i];
        // The nearest multiple of pi / 2, through a 32-bit integer (|a| < 1e6), which the
        // compiler turns into vector code where floor would be a call.
        double t = a * kTwoOverPi + 0.5;
        int whole = static_cast<int>(t);
        double k = double(whole) - (double(whole) > t ? 1.0 : 0.0);
        double r = (a - k * kPiOver2High) - k * kPiOver2Low;
        double r2 = r * r;
        double s = r * (1 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800))))));
        double c = 1 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600))))));
        // The quadrant, k mod 4: odd ones swap sine and cosine, the upper two negate both.
        int q = (whole - (double(whole) > t ? 1 : 0)) & 3;
        double sq = (q & 1) ? c : s, cq = (q & 1) ? -s : c;
        double sign = (q & 2) ? -1.0 : 1.0;
        sine[i] = sq * sign;
        cosine[i] = cq * sign;
    }
}

void channelOf(const std::vector<const MotionKey *> &order, int c, std::vector<qp::ChannelKey> &keys) {
    keys.clear();
    for (const MotionKey *k : order)
        keys.push_back({double(k->frame), k->values[c], k->tension, k->continuity, k->bias, k->linear});
}

// ---- nodes --------------------------------------------------------------------------------------

void Builder::node(size_t index, JsonText &j) {
    const Node &n = scene_.nodes[index];
    const int self = static_cast<int>(index);
    int mesh = n.mesh >= 0 ? meshIndex_[size_t(n.mesh)] : -1;
    size_t targets = n.mesh >= 0 ? meshTargets_[size_t(n.mesh)] : 0;
    if (mesh < 0) targets = 0;

    j.raw("{\"name\":");
    j.string(n.name);
    if (mesh >= 0) {
        j.raw(",\"mesh\":");
        j.integer(mesh);
    }
    if (!children_[index].empty()) {
        j.raw(",\"children\":[");
        for (size_t c = 0; c < children_[index].size(); ++c) {
            if (c) j.ch(',');
            j.integer(children_[index][c]);
        }
        j.ch(']');
    }

    std::vector<const MotionKey *> &order = order_;
    order.clear();
    for (const MotionKey &k : n.keys) order.push_back(&k);
    std::stable_sort(order.begin(), order.end(),
                     [](const MotionKey *a, const MotionKey *b) { return a->frame < b->frame; });

    // Translation and scale: cubic splines, or a value of the node when they never change.
    const char *paths[2] = {"translation", "scale"};
    const int firstChannel[2] = {0, 6};
    for (int part = 0; part < 2 && !order.empty(); ++part) {
        std::vector<qp::ChannelKey> *channels = keyChannels_;
        bool still = true;
        for (int c = 0; c < 3; ++c) {
            channelOf(order, firstChannel[part] + c, channels[c]);
            still = still && allEqual(channels[c]);
        }
        const double sign[3] = {1, 1, part == 0 ? -1.0 : 1.0};  // z is negated, scale is not
        const char *what = part == 0 ? "a position" : "a scale";
        const char *tangent = part == 0 ? "a position's slope" : "a scale's slope";
        if (still) {
            float v[3];
            for (int c = 0; c < 3; ++c) v[c] = toFloat(sign[c] * channels[c][0].value, n, what);
            bool plain = part == 0 ? (v[0] == 0 && v[1] == 0 && v[2] == 0) : (v[0] == 1 && v[1] == 1 && v[2] == 1);
            if (!plain) {
                j.raw(part == 0 ? ",\"translation\":" : ",\"scale\":");
                j.numbers(v, 3);
            }
            continue;
        }
        std::vector<SplineKey> keys = splineKeys(channels, 3, frameOrigin_);
        std::vector<int> &frames = frames_;
        frames.clear();
        for (const SplineKey &k : keys) frames.push_back(k.frame);
        int input = timeAccessor(frames);
        std::vector<float> &data = floats_;
        data.resize(keys.size() * 9);
        for (size_t k = 0; k < keys.size(); ++k) {
            double before = k ? double(time(keys[k].frame)) - double(time(keys[k - 1].frame)) : 0;
            double after = k + 1 < keys.size() ? double(time(keys[k + 1].frame)) - double(time(keys[k].frame)) : 0;
            for (int c = 0; c < 3; ++c) {
                data[9 * k + 3 + c] = toFloat(sign[c] * keys[k].value[c], n, what);
                data[9 * k + c] = before > 0 ? toFloat(sign[c] * keys[k].in[c] / before, n, tangent) : 0;
                data[9 * k + 6 + c] = after > 0 ? toFloat(sign[c] * keys[k].out[c] / after, n, tangent) : 0;
            }
        }
        channel(self, paths[part], input, animationFloats(data.data(), data.size(), keys.size() * 3, "VEC3"),
                "CUBICSPLINE");
    }

    // Rotation: sampled at every frame over which heading, pitch or bank change.
    if (!order.empty()) {
        std::vector<qp::ChannelKey> *channels = keyChannels_;
        bool still[3];
        for (int c = 0; c < 3; ++c) {
            channelOf(order, 3 + c, channels[c]);
            still[c] = allEqual(channels[c]);
        }
        int firstKey = order.front()->frame, lastKey = order.back()->frame;
        long long lo = std::max<long long>(frameOrigin_, (long long)firstKey - 1);
        long long hi = std::min<long long>(frameEnd_, lastKey);
        if (still[0] && still[1] && still[2]) {
            hi = lo;
        } else if (hi - lo > kMaxSampledFrames) {
            throw Refusal{nodeName(n) + ": its rotation changes over more frames (" + std::to_string(lo) + " to " +
                          std::to_string(hi) + ") than 32-bit times can tell apart"};
        }
        if (hi <= lo) {
            // One orientation over the whole window: the value before the keys, or at the one
            // frame of the window.
            double v[3];
            for (int c = 0; c < 3; ++c) v[c] = qp::evaluateChannel(channels[c].data(), channels[c].size(), double(lo));
            double q[4];
            quaternion(v[0], v[1], v[2], q);
            if (!(q[0] == 0 && q[1] == 0 && q[2] == 0)) {
                float f[4] = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
                j.raw(",\"rotation\":");
                j.numbers(f, 4);
            }
        } else {
            // The half angles of every frame, their sines and cosines in blocks (the project's
            // own, so every system gives the same bits), then the quaternions.
            size_t count = size_t(hi - lo) + 1;
            const double half[3] = {-kPi / 180 / 2, -kPi / 180 / 2, kPi / 180 / 2};  // -h, -p, b
            for (int c = 0; c < 3; ++c) {
                angles_[c].resize(still[c] ? 1 : count);
                sines_[c].resize(angles_[c].size());
                cosines_[c].resize(angles_[c].size());
                if (still[c]) {
                    angles_[c][0] = channels[c][0].value * half[c];
                } else {
                    ChannelWalker walk(channels[c]);
                    for (size_t f = 0; f < count; ++f) angles_[c][f] = walk.at(double(lo) + double(f)) * half[c];
                }
                halfTurnSinCos(angles_[c].data(), angles_[c].size(), sines_[c].data(), cosines_[c].data());
            }
            std::vector<int16_t> &data = shorts_;
            data.resize(count * 4);
            double previous[4] = {0, 0, 0, 1};
            for (size_t f = 0; f < count; ++f) {
                size_t a = still[0] ? 0 : f, b = still[1] ? 0 : f, c = still[2] ? 0 : f;
                double q[4];
                quaternionOf(sines_[0][a], cosines_[0][a], sines_[1][b], cosines_[1][b], sines_[2][c],
                             cosines_[2][c], q);
                // Neighbouring samples on the same side, so each step turns the short way.
                if (f && q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0)
                    for (double &x : q) x = -x;
                for (int k = 0; k < 4; ++k) {
                    previous[k] = q[k];
                    data[4 * f + k] = toShort(q[k]);
                }
            }
            std::string &view = views_[kAnimationView];
            size_t offset = view.size();
            append(view, data.data(), data.size() * sizeof(int16_t));
            int output = accessor(kAnimationView, offset, kShort, count, "VEC4", true);
            channel(self, "rotation", sampledTimeAccessor(int(lo), int(hi)), output, nullptr);
        }
    }

    // The morph weight.
    if (targets > 0 && n.morphTarget >= 0 && size_t(n.morphTarget) < targets && !n.envelope.empty()) {
        std::vector<const EnvelopeKey *> envelope;
        for (const EnvelopeKey &k : n.envelope) envelope.push_back(&k);
        std::stable_sort(envelope.begin(), envelope.end(),
                         [](const EnvelopeKey *a, const EnvelopeKey *b) { return a->frame < b->frame; });
        std::vector<qp::ChannelKey> weight;
        for (const EnvelopeKey *k : envelope)
            weight.push_back({double(k->frame), k->value, k->tension, k->continuity, k->bias, k->linear});
        const size_t t = size_t(n.morphTarget);
        const char *what = "a morph weight", *tangent = "a morph weight's slope";
        int firstKey = envelope.front()->frame, lastKey = envelope.back()->frame;
        bool after = (n.envelopeEnd == kEnvelopeRepeat && lastKey > firstKey) || n.envelopeEnd == kEnvelopeReset;
        if (allEqual(weight) && !(n.envelopeEnd == kEnvelopeReset && weight[0].value != 0 && lastKey < frameEnd_)) {
            if (weight[0].value != 0) {
                std::vector<float> w(targets, 0.0f);
                w[t] = toFloat(weight[0].value, n, what);
                j.raw(",\"weights\":");
                j.numbers(w.data(), int(w.size()));
            }
        } else if (!after) {
            std::vector<SplineKey> keys = splineKeys(&weight, 1, frameOrigin_);
            std::vector<int> frames;
            for (const SplineKey &k : keys) frames.push_back(k.frame);
            int input = timeAccessor(frames);
            std::vector<float> data(keys.size() * 3 * targets, 0.0f);
            for (size_t k = 0; k < keys.size(); ++k) {
                double before = k ? double(time(keys[k].frame)) - double(time(keys[k - 1].frame)) : 0;
                double later = k + 1 < keys.size() ? double(time(keys[k + 1].frame)) - double(time(keys[k].frame)) : 0;
                float *at = &data[k * 3 * targets];
                at[targets + t] = toFloat(keys[k].value[0], n, what);
                at[t] = before > 0 ? toFloat(keys[k].in[0] / before, n, tangent) : 0;
                at[2 * targets + t] = later > 0 ? toFloat(keys[k].out[0] / later, n, tangent) : 0;
            }
            channel(self, "weights", input, animationFloats(data.data(), data.size(), data.size(), "SCALAR"),
                    "CUBICSPLINE");
        } else {
            // Repeated or reset after the last key: a value at every frame of the window.
            long long lo = std::max<long long>(frameOrigin_, (long long)firstKey - 1), hi = frameEnd_;
            if (hi - lo > kMaxSampledFrames)
                throw Refusal{nodeName(n) + ": its morph weight changes over more frames (" + std::to_string(lo) +
                              " to " + std::to_string(hi) + ") than 32-bit times can tell apart"};
            if (hi <= lo) hi = lo + 1;
            size_t count = size_t(hi - lo) + 1;
            std::vector<float> data(count * targets, 0.0f);
            double period = double(lastKey) - double(firstKey);
            for (size_t s = 0; s < count; ++s) {
                double frame = double(lo) + double(s), v;
                if (frame <= lastKey)
                    v = qp::evaluateChannel(weight.data(), weight.size(), frame);
                else if (n.envelopeEnd == kEnvelopeReset)
                    v = 0;
                else
                    v = qp::evaluateChannel(weight.data(), weight.size(),
                                            firstKey + std::fmod(frame - firstKey, period));
                data[s * targets + t] = toFloat(v, n, what);
            }
            channel(self, "weights", sampledTimeAccessor(int(lo), int(hi)),
                    animationFloats(data.data(), data.size(), data.size(), "SCALAR"), nullptr);
        }
    }
    j.ch('}');
}

void Builder::nodes() {
    const size_t count = scene_.nodes.size();
    children_.assign(count, {});
    for (size_t i = 0; i < count; ++i) {
        int parent = scene_.nodes[i].parent;
        if (parent >= 0 && size_t(parent) < i) children_[size_t(parent)].push_back(int(i));
        else roots_.push_back(int(i));
    }
    for (size_t i = 0; i < count; ++i) node(i, nodes_.next());
}

void Builder::build(Glb &out) {
    frameWindow();
    meshes();
    nodes();

    // The views, in order, leaving out the empty ones; the accessors name them by their place in
    // the enumeration, mapped here to their place in the file.
    std::string bin;
    JsonList views;
    int number[kViewCount];
    for (int v = 0; v < kViewCount; ++v) {
        number[v] = -1;
        if (!used_[v] || views_[v].empty()) continue;
        padTo4(bin);
        JsonText &j = views.next();
        j.raw("{\"buffer\":0,\"byteOffset\":");
        j.integer(static_cast<long long>(bin.size()));
        j.raw(",\"byteLength\":");
        j.integer(static_cast<long long>(views_[v].size()));
        if (v == kVertexView) j.raw(",\"byteStride\":12,\"target\":34962");
        if (v == kIndexView) j.raw(",\"target\":34963");
        j.ch('}');
        number[v] = static_cast<int>(views.count - 1);
        if (bin.empty()) bin = std::move(views_[v]);
        else bin += views_[v];
        std::string().swap(views_[v]);
    }
    // Patch the view numbers: every accessor begins with {"bufferView":V, V one digit.
    std::string &a = accessors_.text.s;
    for (size_t at = a.find("{\"bufferView\":"); at != std::string::npos; at = a.find("{\"bufferView\":", at + 1)) {
        size_t digit = at + 14;
        a[digit] = char('0' + number[a[digit] - '0']);
    }
    padTo4(bin);

    // The document: short pieces between the long lists, which are moved in as they are.
    std::vector<std::string> &parts = out.json;
    JsonText j;
    j.raw("{\"asset\":{\"version\":\"2.0\",\"generator\":");
    j.string(scene_.generator);
    j.raw("},\"scene\":0,\"scenes\":[{\"name\":\"scene\",\"nodes\":[");
    for (size_t r = 0; r < roots_.size(); ++r) {
        if (r) j.ch(',');
        j.integer(roots_[r]);
    }
    j.raw("],\"extras\":{\"framesPerSecond\":");
    j.number(float(scene_.framesPerSecond));
    j.raw(",\"firstFrame\":");
    j.integer(scene_.firstFrame);
    j.raw(",\"lastFrame\":");
    j.integer(scene_.lastFrame);
    j.raw(",\"frameAtTimeZero\":");
    j.integer(frameOrigin_);
    j.raw("}}]");
    auto flush = [&] {
        parts.push_back(std::move(j.s));
        j.s.clear();
    };
    auto list = [&](const char *head, JsonList &l, const char *tail) {
        if (!l.count) return;
        j.raw(head);
        flush();
        parts.push_back(std::move(l.text.s));
        j.raw(tail);
    };
    list(",\"nodes\":[", nodes_, "]");
    list(",\"meshes\":[", meshes_, "]");
    list(",\"materials\":[", materials_, "]");
    if (channels_.count) {
        list(",\"animations\":[{\"name\":\"scene\",\"channels\":[", channels_, "]");
        list(",\"samplers\":[", samplers_, "]}]");
    }
    list(",\"accessors\":[", accessors_, "]");
    list(",\"bufferViews\":[", views, "]");
    if (!bin.empty()) {
        j.raw(",\"buffers\":[{\"byteLength\":");
        j.integer(static_cast<long long>(bin.size()));
        j.raw("}]");
    }
    j.ch('}');
    size_t size = 0;
    for (const std::string &part : parts) size += part.size();
    while ((size + j.s.size()) % 4) j.ch(' ');
    flush();
    if (uint64_t(out.jsonSize()) + uint64_t(bin.size()) + 28 > 0xFFFFFFFFull)
        throw Refusal{"the file would be larger than the 4 GB a binary glTF can hold"};
    out.bin = std::move(bin);
}

void put32(std::string &to, uint32_t v) {
    for (int i = 0; i < 4; ++i) to.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string Glb::header() const {
    std::string h;
    uint32_t total = uint32_t(12 + 8 + jsonSize() + (bin.empty() ? 0 : 8 + bin.size()));
    put32(h, 0x46546C67);  // "glTF"
    put32(h, 2);
    put32(h, total);
    put32(h, uint32_t(jsonSize()));
    put32(h, 0x4E4F534A);  // "JSON"
    return h;
}

std::string Glb::binHeader() const {
    std::string h;
    put32(h, uint32_t(bin.size()));
    put32(h, 0x004E4942);  // "BIN\0"
    return h;
}

size_t Glb::jsonSize() const {
    size_t size = 0;
    for (const std::string &part : json) size += part.size();
    return size;
}

std::string Glb::jsonText() const {
    std::string text;
    text.reserve(jsonSize());
    for (const std::string &part : json) text += part;
    return text;
}

bool buildGlb(const Scene &scene, Glb &out, std::string &error) {
    out = Glb{};
    try {
        Builder(scene).build(out);
        return true;
    } catch (const Refusal &r) {
        error = r.reason;
    } catch (const std::bad_alloc &) {
        error = "there is not enough memory for the glTF";
    } catch (const std::length_error &) {
        error = "there is not enough memory for the glTF";
    }
    out = Glb{};
    return false;
}

std::string glbBytes(const Glb &glb) {
    std::string bytes = glb.header() + glb.jsonText();
    if (!glb.bin.empty()) bytes += glb.binHeader() + glb.bin;
    return bytes;
}

// The file's bytes through the replacement file of the file table, as every writer of the hosts
// writes: nothing replaces the target until every byte is on the disk.
bool saveGlb(const std::string &path, const Glb &glb, std::string &error) {
    const std::string head = glb.header(), binHead = glb.binHeader();
    std::vector<const void *> parts{head.data()};
    std::vector<size_t> sizes{head.size()};
    for (const std::string &part : glb.json) {
        parts.push_back(part.data());
        sizes.push_back(part.size());
    }
    if (!glb.bin.empty()) {
        parts.insert(parts.end(), {binHead.data(), glb.bin.data()});
        sizes.insert(sizes.end(), {binHead.size(), glb.bin.size()});
    }
    if (replaceWholeFile(path.c_str(), (int)parts.size(), parts.data(), sizes.data()) != 0) {
        int code = errno;
        error = "cannot write " + path + ": " + (code ? std::strerror(code) : "unknown error");
        return false;
    }
    return true;
}

bool writeGlb(const std::string &path, const Scene &scene, std::string &error) {
    Glb glb;
    if (!buildGlb(scene, glb, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return saveGlb(path, glb, error);
}

}  // namespace qg
