// The binary glTF writer (see gltf_writer.h for what the file holds).
//
// Scenes hold a hundred thousand nodes and more, and their file is several times the scene's
// size, so the file is never held whole.  The plan works out, node by node, everything that can
// refuse the scene and everything whose size must be known before the first byte is written:
// every accessor's place and count, the key frames' data (a few keys per node), the meshes.  The
// JSON is then made twice by the same code, once only counted (the header holds its length) and
// once written; the binary chunk follows, its per-frame rotations (most of the file) computed a
// block of frames at a time as they are written (rotations.h).  Every byte goes out through one
// reused buffer.
#include "headless/gltf/gltf_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/files.h"
#include "headless/gltf/rotations.h"
#include "headless/preview/spline.h"

namespace qg {

const char *const kDefaultSurface = "Default";

namespace {

// More frames than this cannot all have times of their own in a 32-bit float.
constexpr long long kMaxSampledFrames = 1ll << 23;
// The largest file a glb's 32-bit lengths can describe.
constexpr uint64_t kMaxFile = 0xFFFFFFFFull;

struct Refusal {
    std::string reason;
};

[[noreturn]] void tooLarge() { throw Refusal{"the file would be larger than the 4 GB a binary glTF can hold"}; }

enum ComponentType : uint16_t { kShort = 5122, kUnsignedShort = 5123, kUnsignedInt = 5125, kFloat = 5126 };

// ---- JSON ---------------------------------------------------------------------------------------

// The length of v's decimal text.
inline size_t digitCount(uint64_t v) {
    size_t n = 0;
    for (;;) {
        if (v < 10) return n + 1;
        if (v < 100) return n + 2;
        if (v < 1000) return n + 3;
        if (v < 10000) return n + 4;
        v /= 10000;
        n += 4;
    }
}

// The length of the valid UTF-8 sequence at v[i], 0 for none.
size_t utf8Length(std::string_view v, size_t i) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > v.size()) return 0;
    unsigned char c1 = static_cast<unsigned char>(v[i + 1]);
    if ((c1 & 0xC0) != 0x80) return 0;
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
        return 0;  // overlong forms, surrogates, beyond U+10FFFF
    for (size_t k = 2; k < n; ++k)
        if ((static_cast<unsigned char>(v[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// The JSON text is made by templates over its output: JsonCount only counts the bytes, Output
// writes them, so the length the header gives is that of the text written.

// v's decimal digits from `at` on; the end of them.
inline char *decimal(char *at, uint64_t v) {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char *end = at + digitCount(v), *p = end;
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) std::memcpy(p - 2, kPairs + 2 * v, 2);
    else p[-1] = char('0' + v);
    return end;
}

// Counts the bytes of the text.
struct JsonCount {
    uint64_t n = 0;

    template <size_t N>
    void raw(const char (&)[N]) { n += N - 1; }
    void raw(std::string_view v) { n += v.size(); }
    void ch(char) { ++n; }
    void integer(long long v) { n += v < 0 ? 1 + digitCount(0ull - static_cast<unsigned long long>(v)) : digitCount(uint64_t(v)); }
    void number(float f) {
        char b[32];
        n += size_t(std::to_chars(b, b + sizeof b, f).ptr - b);
    }
};

// Writes bytes to a sink through one buffer.
class Output {
public:
    static constexpr size_t kSize = size_t(1) << 20;

    explicit Output(ByteSink &sink) : sink_(sink), buffer_(new char[kSize]) {}

    void bytes(const void *data, size_t n) {
        if (n > kSize - used_) {
            flush();
            if (n >= kSize) {
                sink_.write(data, n);
                written_ += n;
                return;
            }
        }
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
    }
    template <size_t N>
    void raw(const char (&text)[N]) {
        if (N - 1 > kSize - used_) flush();
        std::memcpy(buffer_.get() + used_, text, N - 1);
        used_ += N - 1;
    }
    void raw(std::string_view v) { bytes(v.data(), v.size()); }
    void ch(char c) {
        if (used_ == kSize) flush();
        buffer_[used_++] = c;
    }
    void integer(long long v) {
        if (kSize - used_ < 24) flush();
        char *at = buffer_.get() + used_;
        if (v < 0) *at++ = '-';
        used_ = size_t(decimal(at, v < 0 ? 0ull - static_cast<unsigned long long>(v) : uint64_t(v)) - buffer_.get());
    }
    // The float's shortest text that reads back as the same float.
    void number(float f) {
        if (kSize - used_ < 32) flush();
        char *at = buffer_.get() + used_;
        used_ += size_t(std::to_chars(at, at + 32, f).ptr - at);
    }
    // Room for n bytes (at most kSize), which `took` then counts as written.
    char *room(size_t n) {
        if (n > kSize - used_) flush();
        return buffer_.get() + used_;
    }
    void took(size_t bytes) { used_ += bytes; }
    void flush() {
        if (used_) sink_.write(buffer_.get(), used_);
        written_ += used_;
        used_ = 0;
    }
    uint64_t written() const { return written_ + used_; }

private:
    ByteSink &sink_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    uint64_t written_ = 0;
};

template <class Out>
void numbers(Out &j, const float *v, size_t n) {
    j.ch('[');
    for (size_t i = 0; i < n; ++i) {
        if (i) j.ch(',');
        j.number(v[i]);
    }
    j.ch(']');
}

// A JSON string of UTF-8 text; a byte that is not part of valid UTF-8 becomes U+FFFD.
template <class Out>
void jsonString(Out &j, std::string_view v) {
    j.ch('"');
    size_t plain = 0;  // printable ASCII other than the quote and the backslash, as it is
    while (plain < v.size()) {
        unsigned char c = static_cast<unsigned char>(v[plain]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++plain;
    }
    j.raw(v.substr(0, plain));
    for (size_t i = plain; i < v.size();) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        if (c == '"' || c == '\\') {
            j.ch('\\');
            j.ch(char(c));
            ++i;
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            j.raw("\\u00");
            j.ch(kHex[c >> 4]);
            j.ch(kHex[c & 15]);
            ++i;
        } else if (c < 0x80) {
            j.ch(char(c));
            ++i;
        } else {
            size_t n = utf8Length(v, i);
            if (n == 0) {
                j.raw("\xEF\xBF\xBD");
                ++i;
            } else {
                j.raw(v.substr(i, n));
                i += n;
            }
        }
    }
    j.ch('"');
}

// A JSON text made whole in memory, for the short parts worked out during the plan.
struct JsonText {
    std::string s;

    template <size_t N>
    void raw(const char (&text)[N]) { s.append(text, N - 1); }
    void raw(std::string_view v) { s.append(v); }
    void ch(char c) { s.push_back(c); }
    void integer(long long v) {
        char b[24];
        s.append(b, std::to_chars(b, b + sizeof b, v).ptr);
    }
    void number(float f) {
        char b[32];
        s.append(b, std::to_chars(b, b + sizeof b, f).ptr);
    }
};

// ---- binary data --------------------------------------------------------------------------------

// Bytes appended in blocks that never move: the data worked out before it is written.
class Blocks {
public:
    uint64_t size() const { return size_; }

    void append(const void *data, size_t n) {
        const char *p = static_cast<const char *>(data);
        while (n) {
            size_t at = size_t(size_ % kBlock);
            if (at == 0 && size_ / kBlock == blocks_.size()) blocks_.emplace_back(new char[kBlock]);
            size_t part = std::min(n, kBlock - at);
            std::memcpy(blocks_.back().get() + at, p, part);
            p += part;
            n -= part;
            size_ += part;
        }
    }
    void padTo4() {
        static const char kZeros[4] = {0, 0, 0, 0};
        if (size_ % 4) append(kZeros, size_t(4 - size_ % 4));
    }
    void writeTo(Output &out) const {
        for (size_t b = 0; b < blocks_.size(); ++b)
            out.bytes(blocks_[b].get(), size_t(std::min<uint64_t>(kBlock, size_ - uint64_t(b) * kBlock)));
    }

private:
    static constexpr size_t kBlock = size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    uint64_t size_ = 0;
};

// How messages name a node.
std::string nodeName(const Node &n) {
    return n.line > 0 ? n.name + " (line " + std::to_string(n.line) + ")" : n.name;
}

[[noreturn, gnu::cold, gnu::noinline]] void doesNotFit(double v, const std::string &who, const char *what) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", v);
    throw Refusal{who + ": " + what + " " + text + " does not fit a 32-bit float"};
}
[[noreturn, gnu::cold, gnu::noinline]] void doesNotFit(double v, const Node &n, const char *what) {
    doesNotFit(v, nodeName(n), what);
}

// The value as a 32-bit float; refused, naming `who` and `what`, when it does not fit.
inline float toFloat(double v, const std::string &who, const char *what) {
    float f = static_cast<float>(v);
    if (!std::isfinite(f)) doesNotFit(v, who, what);
    return f;
}
inline float toFloat(double v, const Node &n, const char *what) {
    float f = static_cast<float>(v);
    if (!std::isfinite(f)) doesNotFit(v, n, what);
    return f;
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

// `channels` hold n channels' keys (n from 1 to 3), all with the same frames; the spline's keys
// go to `keys` (`groups` is scratch).  The value at each frame from `origin` on equals
// evaluateChannel's: where several keys share a frame, the value jumps to the last of them at
// that frame, which a curve through one value per key cannot do, so a key one frame earlier is
// added, and the curve between the two is a straight line.
void splineKeys(const std::vector<qp::ChannelKey> *channels, int n, int origin, std::vector<SplineKey> &keys,
                std::vector<size_t> &groups) {
    const std::vector<qp::ChannelKey> &first = channels[0];
    const size_t count = first.size();
    groups.clear();  // the first key of each run of keys at one frame
    for (size_t i = 0; i < count; ++i)
        if (i == 0 || first[i].frame != first[i - 1].frame) groups.push_back(i);
    auto lastOf = [&](size_t g) { return (g + 1 < groups.size() ? groups[g + 1] : count) - 1; };

    keys.clear();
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
}

// splineKeys of the three channels from `first` of two keys at two frames, a < b: the one
// segment, its tangents as qp::channelSegment makes them (the chord times 1 - tension, or the
// chord for a linear segment).
void twoKeySpline(const MotionKey &a, const MotionKey &b, int first, SplineKey keys[2]) {
    SplineKey &from = keys[0], &to = keys[1];
    from = {a.frame, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    to = {b.frame, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int c = 0; c < 3; ++c) {
        double d = b.values[first + c] - a.values[first + c];
        from.value[c] = a.values[first + c];
        to.value[c] = b.values[first + c];
        from.out[c] = a.linear == 1 ? d : (1 - a.tension) * d;
        to.in[c] = a.linear == 1 ? d : (1 - b.tension) * d;
    }
}

bool allEqual(const std::vector<qp::ChannelKey> &keys) {
    for (const qp::ChannelKey &k : keys)
        if (k.value != keys[0].value) return false;
    return true;
}

void channelOf(const std::vector<const MotionKey *> &order, int c, std::vector<qp::ChannelKey> &keys) {
    keys.clear();
    for (const MotionKey *k : order)
        keys.push_back({double(k->frame), k->values[c], k->tension, k->continuity, k->bias, k->linear});
}

// The node's keys in order of their frames, ties in the order given.
void sortKeys(const Node &n, std::vector<const MotionKey *> &order) {
    order.clear();
    for (const MotionKey &k : n.keys) order.push_back(&k);
    auto earlier = [](const MotionKey *a, const MotionKey *b) { return a->frame < b->frame; };
    if (order.size() <= 16) {
        // Insertion sort, stable, for the few keys most nodes have.
        for (size_t i = 1; i < order.size(); ++i)
            for (size_t j = i; j > 0 && earlier(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
    } else {
        std::stable_sort(order.begin(), order.end(), earlier);
    }
}

// ---- the plan -----------------------------------------------------------------------------------

// The binary chunk's views, in this order: the key frames' data (times, splines, weights), the
// per-frame rotations, the vertices, the indices.
enum View : uint8_t { kKeyView, kRotationView, kVertexView, kIndexView, kViewCount };

enum Path : uint8_t { kTranslation, kRotation, kScale, kWeights };
constexpr std::string_view kPathName[] = {"translation", "rotation", "scale", "weights"};
constexpr std::string_view kShapeName[] = {"", "SCALAR", "", "VEC3", "VEC4"};

struct AccessorPlan {
    uint32_t offset;      // in its view
    uint32_t count;
    int32_t bounds;       // the first of `shape` minima, then as many maxima, in bounds_; -1: none
    uint16_t type;        // ComponentType
    uint8_t view;
    uint8_t shape;        // components: 1 SCALAR, 3 VEC3, 4 VEC4
    bool normalized;
};

struct ChannelPlan {
    int32_t node;
    int32_t input, output;  // accessors
    uint8_t path;
    bool cubic;
};

// A value a node holds for the whole animation: its own translation, rotation, scale or weights.
struct StaticValue {
    int32_t node;
    uint8_t path;
    uint32_t at, count;  // in staticFloats_
};

// The per-frame rotations of one node: `count` frames from `first`; bit c of `still` set when
// heading (0), pitch (1) or bank (2) never changes.
struct RotationPlan {
    int32_t node;
    int32_t first;
    uint32_t count;
    uint32_t still;
};

// The shared input accessors, found by their frames.
class TimeTable {
public:
    int find(const int *frames, size_t n) const {
        auto range = index_.equal_range(hash(frames, n));
        for (auto it = range.first; it != range.second; ++it) {
            const Entry &e = entries_[it->second];
            if (e.count == n && std::equal(frames, frames + n, frames_.begin() + std::ptrdiff_t(e.at))) return e.accessor;
        }
        return -1;
    }
    void add(const int *frames, size_t n, int accessor) {
        index_.emplace(hash(frames, n), entries_.size());
        entries_.push_back({frames_.size(), n, accessor});
        frames_.insert(frames_.end(), frames, frames + n);
    }

private:
    struct Entry {
        size_t at, count;
        int accessor;
    };
    static uint64_t hash(const int *frames, size_t n) {
        uint64_t h = 1469598103934665603ull ^ n;
        for (size_t i = 0; i < n; ++i) h = (h ^ uint32_t(frames[i])) * 1099511628211ull;
        return h;
    }
    std::unordered_multimap<uint64_t, size_t> index_;
    std::vector<Entry> entries_;
    std::vector<int> frames_;
};

}  // namespace

struct GlbPlan::Builder {
    explicit Builder(const Scene &scene) : scene_(scene) {}

    void plan();
    void write(ByteSink &sink);
    uint64_t size() const { return fileSize_; }

    // ---- the plan ----
    void frameWindow();
    void meshes();
    int material(const std::string &name, const qh::ObjectData &object);
    void nodes();
    void node(size_t index);
    void finish();

    int addAccessor(View view, uint64_t offset, uint16_t type, uint64_t count, uint8_t shape, bool normalized,
                    const float *lo = nullptr, const float *hi = nullptr) {
        if (offset > kMaxFile || count > kMaxFile) tooLarge();
        AccessorPlan a{uint32_t(offset), uint32_t(count), -1, type, view, shape, normalized};
        if (lo) {
            a.bounds = int32_t(bounds_.size());
            bounds_.insert(bounds_.end(), lo, lo + shape);
            bounds_.insert(bounds_.end(), hi, hi + shape);
        }
        accessors_.push_back(a);
        return int(accessors_.size() - 1);
    }
    // Data into a view held until it is written.
    int heldAccessor(View view, const void *data, size_t bytes, uint16_t type, uint64_t count, uint8_t shape,
                     const float *lo = nullptr, const float *hi = nullptr) {
        Blocks &v = views_[view];
        uint64_t offset = v.size();
        if (offset + bytes > kMaxFile) tooLarge();
        v.append(data, bytes);
        return addAccessor(view, offset, type, count, shape, false, lo, hi);
    }
    int vertexAccessor(const std::vector<float> &xyz);
    int indexAccessor(const std::vector<uint32_t> &indices, bool wide);
    int timeAccessor(const int *frames, size_t n);
    int sampledTimeAccessor(int first, int last);
    void channel(int node, Path path, int input, int output, bool cubic) {
        channels_.push_back({node, input, output, path, cubic});
    }
    void staticValue(int node, Path path, const float *v, size_t n) {
        statics_.push_back({node, path, uint32_t(staticFloats_.size()), uint32_t(n)});
        staticFloats_.insert(staticFloats_.end(), v, v + n);
    }
    float time(int frame) const {
        return static_cast<float>((double(frame) - double(frameOrigin_)) / scene_.framesPerSecond);
    }

    // ---- the text ----
    template <class Out> void json(Out &j) const;
    template <class Out> void nodeList(Out &j) const;
    template <class Out> void accessor(Out &j, const AccessorPlan &a) const;

    // ---- the bytes ----
    void rotations(Output &out);

    const Scene &scene_;
    int frameOrigin_ = 0;  // F0
    int frameEnd_ = 0;     // the last frame of the window

    Blocks views_[kViewCount];        // the data held: the key view, the vertices, the indices
    uint64_t rotationBytes_ = 0;      // the rotation view's size
    uint64_t viewOffset_[kViewCount] = {};
    int viewNumber_[kViewCount] = {};  // -1: left out (empty)
    uint64_t binSize_ = 0, jsonSize_ = 0, fileSize_ = 0;

    std::vector<AccessorPlan> accessors_;
    std::vector<float> bounds_;
    std::vector<ChannelPlan> channels_;
    std::vector<StaticValue> statics_;
    std::vector<float> staticFloats_;
    std::vector<RotationPlan> rotations_;
    TimeTable times_;
    std::unordered_map<uint64_t, int> sampledTimes_;
    uint64_t lastSampledKey_ = 0;      // the window of the last sampled times asked for
    int lastSampled_ = -1;
    std::vector<int> lastFrames_;      // the frames of the last time accessor asked for
    int lastTimes_ = -1;

    JsonText meshes_, materials_;
    size_t meshCount_ = 0, materialCount_ = 0;
    std::map<std::pair<std::string, std::array<double, 3>>, int> materialIndex_;
    std::vector<size_t> meshTargets_;  // each mesh's number of morph targets
    std::vector<int> meshIndex_;       // each source mesh's glTF mesh, -1 for one without points
    std::vector<int> nodeMesh_;        // each node's glTF mesh, -1 for none
    std::vector<uint32_t> childStart_;  // node i's children: children_[childStart_[i] .. childStart_[i + 1])
    std::vector<int> children_;
    std::vector<int> roots_;

    // Scratch, kept from node to node.
    std::vector<const MotionKey *> order_;
    std::vector<qp::ChannelKey> keyChannels_[3];
    std::vector<SplineKey> splineKeys_;
    std::vector<size_t> groups_;
    std::vector<int> frames_;
    std::vector<float> keyTimes_, floats_;
};

// ---- time ---------------------------------------------------------------------------------------

void GlbPlan::Builder::frameWindow() {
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

// The input accessor of the times of `frames` (increasing), shared by every channel with the
// same frames.
int GlbPlan::Builder::timeAccessor(const int *frames, size_t n) {
    if (lastTimes_ >= 0 && lastFrames_.size() == n) {
        size_t i = 0;
        while (i < n && frames[i] == lastFrames_[i]) ++i;
        if (i == n) return lastTimes_;
    }
    int a = times_.find(frames, n);
    if (a < 0) {
        std::vector<float> &t = floats_;
        t.resize(n);
        for (size_t i = 0; i < n; ++i) {
            t[i] = time(frames[i]);
            if (i && !(t[i] > t[i - 1]))
                throw Refusal{"frames " + std::to_string(frames[i - 1]) + " and " + std::to_string(frames[i]) +
                              " fall on the same 32-bit time"};
        }
        a = heldAccessor(kKeyView, t.data(), n * sizeof(float), kFloat, n, 1, &t.front(), &t.back());
        times_.add(frames, n, a);
    }
    lastFrames_.assign(frames, frames + n);
    lastTimes_ = a;
    return a;
}

// The times of every frame from `first` to `last`.
int GlbPlan::Builder::sampledTimeAccessor(int first, int last) {
    uint64_t key = uint64_t(uint32_t(first)) << 32 | uint32_t(last);
    if (lastSampled_ >= 0 && key == lastSampledKey_) return lastSampled_;
    auto found = sampledTimes_.find(key);
    if (found != sampledTimes_.end()) {
        lastSampledKey_ = key;
        return lastSampled_ = found->second;
    }
    std::vector<int> frames;
    frames.reserve(size_t(last - first) + 1);
    for (long long f = first; f <= last; ++f) frames.push_back(int(f));
    int a = timeAccessor(frames.data(), frames.size());
    sampledTimes_.emplace(key, a);
    lastSampledKey_ = key;
    return lastSampled_ = a;
}

// ---- meshes and materials -----------------------------------------------------------------------

int GlbPlan::Builder::material(const std::string &surface, const qh::ObjectData &object) {
    std::string name = surface.empty() ? std::string(kDefaultSurface) : surface;
    std::array<double, 3> color = {kDefaultGrey, kDefaultGrey, kDefaultGrey};
    qh::surfaceColor(object, surface, color);
    // Surfaces of the same name and colour, as the file stores it, share one material.
    for (double &c : color) c = double(float(std::min(1.0, std::max(0.0, c))));
    auto key = std::make_pair(name, color);
    auto found = materialIndex_.find(key);
    if (found != materialIndex_.end()) return found->second;
    JsonText &j = materials_;
    if (materialCount_) j.ch(',');
    j.raw("{\"name\":");
    jsonString(j, name);
    j.raw(",\"pbrMetallicRoughness\":{\"baseColorFactor\":");
    float factor[4] = {float(color[0]), float(color[1]), float(color[2]), 1};
    numbers(j, factor, 4);
    j.raw(",\"metallicFactor\":0,\"roughnessFactor\":1}}");
    int index = int(materialCount_++);
    materialIndex_.emplace(key, index);
    return index;
}

namespace {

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

}  // namespace

// Float VEC3 data into the vertex view, with its bounds.
int GlbPlan::Builder::vertexAccessor(const std::vector<float> &xyz) {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    size_t n = xyz.size() / 3;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            float f = xyz[3 * i + k];
            if (i == 0 || f < lo[k]) lo[k] = f;
            if (i == 0 || f > hi[k]) hi[k] = f;
        }
    return heldAccessor(kVertexView, xyz.data(), xyz.size() * sizeof(float), kFloat, n, 3, lo, hi);
}

int GlbPlan::Builder::indexAccessor(const std::vector<uint32_t> &indices, bool wide) {
    int a;
    if (wide) {
        a = heldAccessor(kIndexView, indices.data(), indices.size() * sizeof(uint32_t), kUnsignedInt, indices.size(), 1);
    } else {
        std::vector<uint16_t> narrow(indices.begin(), indices.end());
        a = heldAccessor(kIndexView, narrow.data(), narrow.size() * sizeof(uint16_t), kUnsignedShort, indices.size(), 1);
    }
    views_[kIndexView].padTo4();
    return a;
}

void GlbPlan::Builder::meshes() {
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

        JsonText &j = meshes_;
        if (meshCount_) j.ch(',');
        j.raw("{\"name\":");
        jsonString(j, source.name);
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
                jsonString(j, source.targetNames[t]);
            }
            j.raw("]}");
        }
        j.ch('}');
        meshIndex_.push_back(int(meshCount_++));
    }
}

// ---- nodes --------------------------------------------------------------------------------------

void GlbPlan::Builder::node(size_t index) {
    const Node &n = scene_.nodes[index];
    const int self = static_cast<int>(index);
    int mesh = n.mesh >= 0 ? meshIndex_[size_t(n.mesh)] : -1;
    size_t targets = n.mesh >= 0 ? meshTargets_[size_t(n.mesh)] : 0;
    if (mesh < 0) targets = 0;
    nodeMesh_.push_back(mesh);

    std::vector<const MotionKey *> &order = order_;
    sortKeys(n, order);

    // Translation and scale: cubic splines, or a value of the node when they never change.
    const Path paths[2] = {kTranslation, kScale};
    const int firstChannel[2] = {0, 6};
    // Two keys at two frames, as most nodes have: the spline is the one segment between them.
    const bool twoKeys = order.size() == 2 && order[0]->frame != order[1]->frame;
    for (int part = 0; part < 2 && !order.empty(); ++part) {
        bool still = true;
        for (int c = 0; c < 3; ++c)
            for (const MotionKey *k : order) still = still && k->values[firstChannel[part] + c] == order[0]->values[firstChannel[part] + c];
        const double sign[3] = {1, 1, part == 0 ? -1.0 : 1.0};  // z is negated, scale is not
        const char *what = part == 0 ? "a position" : "a scale";
        const char *tangent = part == 0 ? "a position's slope" : "a scale's slope";
        if (still) {
            float v[3];
            for (int c = 0; c < 3; ++c) v[c] = toFloat(sign[c] * order[0]->values[firstChannel[part] + c], n, what);
            bool plain = part == 0 ? (v[0] == 0 && v[1] == 0 && v[2] == 0) : (v[0] == 1 && v[1] == 1 && v[2] == 1);
            if (!plain) staticValue(self, paths[part], v, 3);
            continue;
        }
        bool finite = true;  // (a value that is not makes splineKeys see a jump)
        for (int c = 0; c < 3 && twoKeys; ++c)
            finite = finite && std::isfinite(order[0]->values[firstChannel[part] + c]) &&
                     std::isfinite(order[1]->values[firstChannel[part] + c]);
        SplineKey two[2];
        const SplineKey *keys = two;
        size_t count = 2;
        if (twoKeys && finite) {
            twoKeySpline(*order[0], *order[1], firstChannel[part], two);
        } else {
            std::vector<qp::ChannelKey> *channels = keyChannels_;
            for (int c = 0; c < 3; ++c) channelOf(order, firstChannel[part] + c, channels[c]);
            splineKeys(channels, 3, frameOrigin_, splineKeys_, groups_);
            keys = splineKeys_.data();
            count = splineKeys_.size();
        }
        std::vector<int> &frames = frames_;
        std::vector<float> &times = keyTimes_;
        frames.resize(count);
        times.resize(count);
        for (size_t k = 0; k < count; ++k) {
            frames[k] = keys[k].frame;
            times[k] = time(keys[k].frame);
        }
        int input = timeAccessor(frames.data(), count);
        std::vector<float> &data = floats_;
        data.resize(count * 9);
        for (size_t k = 0; k < count; ++k) {
            double before = k ? double(times[k]) - double(times[k - 1]) : 0;
            double after = k + 1 < count ? double(times[k + 1]) - double(times[k]) : 0;
            for (int c = 0; c < 3; ++c) {
                data[9 * k + 3 + c] = toFloat(sign[c] * keys[k].value[c], n, what);
                data[9 * k + c] = before > 0 ? toFloat(sign[c] * keys[k].in[c] / before, n, tangent) : 0;
                data[9 * k + 6 + c] = after > 0 ? toFloat(sign[c] * keys[k].out[c] / after, n, tangent) : 0;
            }
        }
        int output = heldAccessor(kKeyView, data.data(), data.size() * sizeof(float), kFloat, count * 3, 3);
        channel(self, paths[part], input, output, true);
    }

    // Rotation: sampled at every frame over which heading, pitch or bank change.
    if (!order.empty()) {
        std::vector<qp::ChannelKey> *channels = keyChannels_;
        bool still[3];
        for (int c = 0; c < 3; ++c) {
            still[c] = true;
            for (const MotionKey *k : order) still[c] = still[c] && k->values[3 + c] == order[0]->values[3 + c];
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
            for (int c = 0; c < 3; ++c) {
                channelOf(order, 3 + c, channels[c]);
                v[c] = qp::evaluateChannel(channels[c].data(), channels[c].size(), double(lo));
            }
            double q[4];
            rotationQuaternion(v[0], v[1], v[2], q);
            if (!(q[0] == 0 && q[1] == 0 && q[2] == 0)) {
                float f[4] = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
                staticValue(self, kRotation, f, 4);
            }
        } else {
            // The samples themselves are made as the file is written.
            size_t count = size_t(hi - lo) + 1;
            int input = sampledTimeAccessor(int(lo), int(hi));
            if (rotationBytes_ + uint64_t(count) * 8 > kMaxFile) tooLarge();
            int output = addAccessor(kRotationView, rotationBytes_, kShort, count, 4, true);
            rotationBytes_ += uint64_t(count) * 8;
            rotations_.push_back({self, int32_t(lo), uint32_t(count), uint32_t(still[0] | still[1] << 1 | still[2] << 2)});
            channel(self, kRotation, input, output, false);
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
                staticValue(self, kWeights, w.data(), w.size());
            }
        } else if (!after) {
            std::vector<SplineKey> &keys = splineKeys_;
            splineKeys(&weight, 1, frameOrigin_, keys, groups_);
            std::vector<int> &frames = frames_;
            frames.clear();
            for (const SplineKey &k : keys) frames.push_back(k.frame);
            int input = timeAccessor(frames.data(), frames.size());
            std::vector<float> data(keys.size() * 3 * targets, 0.0f);
            for (size_t k = 0; k < keys.size(); ++k) {
                double before = k ? double(time(keys[k].frame)) - double(time(keys[k - 1].frame)) : 0;
                double later = k + 1 < keys.size() ? double(time(keys[k + 1].frame)) - double(time(keys[k].frame)) : 0;
                float *at = &data[k * 3 * targets];
                at[targets + t] = toFloat(keys[k].value[0], n, what);
                at[t] = before > 0 ? toFloat(keys[k].in[0] / before, n, tangent) : 0;
                at[2 * targets + t] = later > 0 ? toFloat(keys[k].out[0] / later, n, tangent) : 0;
            }
            int output = heldAccessor(kKeyView, data.data(), data.size() * sizeof(float), kFloat, data.size(), 1);
            channel(self, kWeights, input, output, true);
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
            int input = sampledTimeAccessor(int(lo), int(hi));
            int output = heldAccessor(kKeyView, data.data(), data.size() * sizeof(float), kFloat, data.size(), 1);
            channel(self, kWeights, input, output, false);
        }
    }
}

void GlbPlan::Builder::nodes() {
    const size_t count = scene_.nodes.size();
    // Each node's children, in order, one list after the other.
    childStart_.assign(count + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        int parent = scene_.nodes[i].parent;
        if (parent >= 0 && size_t(parent) < i) ++childStart_[size_t(parent) + 1];
        else roots_.push_back(int(i));
    }
    for (size_t i = 0; i < count; ++i) childStart_[i + 1] += childStart_[i];
    children_.resize(childStart_[count]);
    std::vector<uint32_t> filled(childStart_.begin(), childStart_.end() - 1);
    for (size_t i = 0; i < count; ++i) {
        int parent = scene_.nodes[i].parent;
        if (parent >= 0 && size_t(parent) < i) children_[filled[size_t(parent)]++] = int(i);
    }
    nodeMesh_.reserve(count);
    // Room for the usual three channels of every node with keys, so the lists are not moved as
    // they grow.
    size_t keyed = 0;
    for (const Node &n : scene_.nodes) keyed += !n.keys.empty();
    channels_.reserve(3 * keyed);
    accessors_.reserve(accessors_.size() + 3 * keyed + 16);
    rotations_.reserve(keyed);
    for (size_t i = 0; i < count; ++i) node(i);
}

// The views' places in the binary chunk (each at a multiple of 4, the empty ones left out), and
// the lengths of the JSON and of the file.
void GlbPlan::Builder::finish() {
    uint64_t at = 0;
    int number = 0;
    for (int v = 0; v < kViewCount; ++v) {
        uint64_t size = v == kRotationView ? rotationBytes_ : views_[v].size();
        viewNumber_[v] = -1;
        if (size == 0) continue;
        at = (at + 3) / 4 * 4;
        viewOffset_[v] = at;
        viewNumber_[v] = number++;
        at += size;
    }
    binSize_ = (at + 3) / 4 * 4;
    JsonCount count;
    json(count);
    jsonSize_ = (count.n + 3) / 4 * 4;
    fileSize_ = 12 + 8 + jsonSize_ + (binSize_ ? 8 + binSize_ : 0);
    if (fileSize_ > kMaxFile) tooLarge();
}

void GlbPlan::Builder::plan() {
    frameWindow();
    meshes();
    nodes();
    finish();
}

// ---- the text -----------------------------------------------------------------------------------

template <class Out>
void GlbPlan::Builder::accessor(Out &j, const AccessorPlan &a) const {
    j.raw("{\"bufferView\":");
    j.ch(char('0' + viewNumber_[a.view]));  // fewer than ten views
    if (a.offset) {
        j.raw(",\"byteOffset\":");
        j.integer(a.offset);
    }
    switch (a.type) {
    case kShort: j.raw(",\"componentType\":5122"); break;
    case kUnsignedShort: j.raw(",\"componentType\":5123"); break;
    case kUnsignedInt: j.raw(",\"componentType\":5125"); break;
    default: j.raw(",\"componentType\":5126"); break;
    }
    if (a.normalized) j.raw(",\"normalized\":true");
    j.raw(",\"count\":");
    j.integer(a.count);
    j.raw(",\"type\":\"");
    j.raw(kShapeName[a.shape]);
    j.ch('"');
    if (a.bounds >= 0) {
        j.raw(",\"min\":");
        numbers(j, &bounds_[size_t(a.bounds)], a.shape);
        j.raw(",\"max\":");
        numbers(j, &bounds_[size_t(a.bounds) + a.shape], a.shape);
    }
    j.ch('}');
}

template <class Out>
void GlbPlan::Builder::nodeList(Out &j) const {
    size_t s = 0;  // the next static value
    for (size_t i = 0; i < scene_.nodes.size(); ++i) {
        if (i) j.ch(',');
        j.raw("{\"name\":");
        jsonString(j, scene_.nodes[i].name);
        if (nodeMesh_[i] >= 0) {
            j.raw(",\"mesh\":");
            j.integer(nodeMesh_[i]);
        }
        if (childStart_[i + 1] > childStart_[i]) {
            j.raw(",\"children\":[");
            for (uint32_t c = childStart_[i]; c < childStart_[i + 1]; ++c) {
                if (c > childStart_[i]) j.ch(',');
                j.integer(children_[c]);
            }
            j.ch(']');
        }
        for (; s < statics_.size() && statics_[s].node == int32_t(i); ++s) {
            const StaticValue &v = statics_[s];
            j.raw(",\"");
            j.raw(kPathName[v.path]);
            j.raw("\":");
            numbers(j, &staticFloats_[v.at], v.count);
        }
        j.ch('}');
    }
}

template <class Out>
void GlbPlan::Builder::json(Out &j) const {
    j.raw("{\"asset\":{\"version\":\"2.0\",\"generator\":");
    jsonString(j, scene_.generator);
    j.raw("},\"scene\":0,\"scenes\":[{\"name\":\"scene\"");
    // A scene without nodes has no list of them (glTF refuses an empty one).
    if (!roots_.empty()) {
        j.raw(",\"nodes\":[");
        for (size_t r = 0; r < roots_.size(); ++r) {
            if (r) j.ch(',');
            j.integer(roots_[r]);
        }
        j.ch(']');
    }
    j.raw(",\"extras\":{\"framesPerSecond\":");
    j.number(float(scene_.framesPerSecond));
    j.raw(",\"firstFrame\":");
    j.integer(scene_.firstFrame);
    j.raw(",\"lastFrame\":");
    j.integer(scene_.lastFrame);
    j.raw(",\"frameAtTimeZero\":");
    j.integer(frameOrigin_);
    j.raw("}}]");
    if (!scene_.nodes.empty()) {
        j.raw(",\"nodes\":[");
        nodeList(j);
        j.ch(']');
    }
    if (meshCount_) {
        j.raw(",\"meshes\":[");
        j.raw(meshes_.s);
        j.ch(']');
    }
    if (materialCount_) {
        j.raw(",\"materials\":[");
        j.raw(materials_.s);
        j.ch(']');
    }
    if (!channels_.empty()) {
        // Channel k has sampler k.
        j.raw(",\"animations\":[{\"name\":\"scene\",\"channels\":[");
        for (size_t c = 0; c < channels_.size(); ++c) {
            if (c) j.ch(',');
            j.raw("{\"sampler\":");
            j.integer(static_cast<long long>(c));
            j.raw(",\"target\":{\"node\":");
            j.integer(channels_[c].node);
            j.raw(",\"path\":\"");
            j.raw(kPathName[channels_[c].path]);
            j.raw("\"}}");
        }
        j.raw("],\"samplers\":[");
        for (size_t c = 0; c < channels_.size(); ++c) {
            if (c) j.ch(',');
            j.raw("{\"input\":");
            j.integer(channels_[c].input);
            if (channels_[c].cubic) j.raw(",\"interpolation\":\"CUBICSPLINE\"");
            j.raw(",\"output\":");
            j.integer(channels_[c].output);
            j.ch('}');
        }
        j.raw("]}]");
    }
    if (!accessors_.empty()) {
        j.raw(",\"accessors\":[");
        for (size_t a = 0; a < accessors_.size(); ++a) {
            if (a) j.ch(',');
            accessor(j, accessors_[a]);
        }
        j.ch(']');
    }
    if (binSize_) {
        j.raw(",\"bufferViews\":[");
        bool first = true;
        for (int v = 0; v < kViewCount; ++v) {
            if (viewNumber_[v] < 0) continue;
            if (!first) j.ch(',');
            first = false;
            j.raw("{\"buffer\":0,\"byteOffset\":");
            j.integer(static_cast<long long>(viewOffset_[v]));
            j.raw(",\"byteLength\":");
            j.integer(static_cast<long long>(v == kRotationView ? rotationBytes_ : views_[v].size()));
            if (v == kVertexView) j.raw(",\"byteStride\":12,\"target\":34962");
            if (v == kIndexView) j.raw(",\"target\":34963");
            j.ch('}');
        }
        j.raw("],\"buffers\":[{\"byteLength\":");
        j.integer(static_cast<long long>(binSize_));
        j.raw("}]");
    }
    j.ch('}');
}

// ---- the bytes ----------------------------------------------------------------------------------

namespace {

void put32(char *to, uint32_t v) {
    for (int i = 0; i < 4; ++i) to[i] = char((v >> (8 * i)) & 0xFF);
}

void padTo4(Output &out) {
    static const char kZeros[4] = {0, 0, 0, 0};
    if (out.written() % 4) out.bytes(kZeros, size_t(4 - out.written() % 4));
}

}  // namespace

void GlbPlan::Builder::rotations(Output &out) {
    RotationSampler sampler;
    for (const RotationPlan &r : rotations_) {
        const Node &n = scene_.nodes[size_t(r.node)];
        sortKeys(n, order_);
        bool still[3];
        double stillValue[3];
        for (int c = 0; c < 3; ++c) {
            still[c] = (r.still >> c) & 1;
            stillValue[c] = order_[0]->values[3 + c];
            if (!still[c]) channelOf(order_, 3 + c, keyChannels_[c]);
        }
        sampler.start(keyChannels_, still, stillValue, r.first);
        for (size_t done = 0; done < r.count;) {
            size_t count = std::min<size_t>(RotationSampler::kFrames, r.count - done);
            sampler.next(count, out.room(count * 4 * sizeof(int16_t)));
            out.took(count * 4 * sizeof(int16_t));
            done += count;
        }
    }
}

void GlbPlan::Builder::write(ByteSink &sink) {
    Output out(sink);
    char head[20];
    put32(head, 0x46546C67);  // "glTF"
    put32(head + 4, 2);
    put32(head + 8, uint32_t(fileSize_));
    put32(head + 12, uint32_t(jsonSize_));
    put32(head + 16, 0x4E4F534A);  // "JSON"
    out.bytes(head, sizeof head);
    json(out);
    while (out.written() % 4) out.ch(' ');
    if (binSize_) {
        char binHead[8];
        put32(binHead, uint32_t(binSize_));
        put32(binHead + 4, 0x004E4942);  // "BIN\0"
        out.bytes(binHead, sizeof binHead);
        const uint64_t binStart = out.written();
        for (int v = 0; v < kViewCount; ++v) {
            if (viewNumber_[v] < 0) continue;
            padTo4(out);
            if (out.written() - binStart != viewOffset_[v]) throw std::logic_error("glTF view misplaced");
            if (v == kRotationView) rotations(out);
            else views_[v].writeTo(out);
        }
        padTo4(out);
    }
    out.flush();
    if (out.written() != fileSize_) throw std::logic_error("glTF length differs from its plan");
}

// ---- the interface ------------------------------------------------------------------------------

GlbPlan::GlbPlan() = default;
GlbPlan::~GlbPlan() = default;

bool GlbPlan::plan(const Scene &scene, std::string &error) {
    builder_.reset();
    try {
        auto builder = std::make_unique<Builder>(scene);
        builder->plan();
        builder_ = std::move(builder);
        return true;
    } catch (const Refusal &r) {
        error = r.reason;
    } catch (const std::bad_alloc &) {
        error = "there is not enough memory for the glTF";
    } catch (const std::length_error &) {
        error = "there is not enough memory for the glTF";
    }
    return false;
}

uint64_t GlbPlan::size() const { return builder_ ? builder_->size() : 0; }

void GlbPlan::write(ByteSink &sink) {
    if (builder_) builder_->write(sink);
}

namespace {

void put32(std::string &to, uint32_t v) {
    for (int i = 0; i < 4; ++i) to.push_back(char((v >> (8 * i)) & 0xFF));
}

// Collects the bytes in memory.
struct MemorySink : ByteSink {
    std::string bytes;
    void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), size); }
};

// How much a long file's writer writes between asking the system to start putting it on the
// disk (fileStartSync), so that the sync at the end has less left to wait for.
constexpr size_t kStartSyncEvery = size_t(4) << 20;

// Writes the bytes to an open file through the file table, remembering the first failure.
struct FileSink : ByteSink {
    explicit FileSink(FILE *f) : file(f) {}
    void write(const void *data, size_t size) override {
        if (!ok) return;
        if (fileWrite(file, data, size) != 1) {
            ok = false;
            code = errno;
            return;
        }
        unsynced += size;
        if (unsynced >= kStartSyncEvery) {
            fileStartSync(file);  // a hint: its failure loses nothing
            unsynced = 0;
        }
    }
    FILE *file;
    bool ok = true;
    int code = 0;
    size_t unsynced = 0;
};

std::string reason(int code) { return code ? std::strerror(code) : "unknown error"; }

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
        GlbPlan plan;
        if (!plan.plan(scene, error)) return false;
        MemorySink sink;
        sink.bytes.reserve(size_t(plan.size()));
        plan.write(sink);
        const std::string &b = sink.bytes;
        size_t jsonLength = size_t(uint8_t(b[12])) | size_t(uint8_t(b[13])) << 8 | size_t(uint8_t(b[14])) << 16 |
                            size_t(uint8_t(b[15])) << 24;
        out.json.push_back(b.substr(20, jsonLength));
        if (b.size() > 20 + jsonLength) out.bin = b.substr(28 + jsonLength);
        return true;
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

bool writeGlb(const std::string &path, const Scene &scene, std::string &error) {
    GlbPlan plan;
    if (!plan.plan(scene, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return writeGlb(path, plan, error);
}

bool writeGlb(const std::string &path, GlbPlan &plan, std::string &error) {
    try {
        // The scope gives the temporary up should anything below throw.
        ReplacementScope scope;
        ReplacementFile &file = scope.file;
        if (replacementOpen(&file, path.c_str()) != 0) {
            error = "cannot write " + path + ": " + reason(errno);
            return false;
        }
        FileSink sink(file.file);
        plan.write(sink);
        if (!sink.ok) {
            replacementAbort(&file);
            error = "cannot write " + path + ": " + reason(sink.code);
            return false;
        }
        if (replacementCommit(&file) != 0) {
            error = "cannot write " + path + ": " + reason(errno);
            return false;
        }
        return true;
    } catch (const std::bad_alloc &) {
        error = "cannot write " + path + ": there is not enough memory for the glTF";
    } catch (const std::length_error &) {  // a size beyond what a container can hold
        error = "cannot write " + path + ": there is not enough memory for the glTF";
    } catch (const std::logic_error &e) {
        error = "cannot write " + path + ": " + e.what();
    }
    return false;
}

}  // namespace qg
