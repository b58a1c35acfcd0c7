// The Layout host's page (see scene_html.h).
#include "headless/layout/scene_html.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

#include "base/files.h"
#include "headless/layout/page_template.h"
#include "headless/layout/scene_gltf.h"

namespace ql {
namespace {

constexpr size_t kStartSyncEvery = size_t(4) << 20;

const char kOpen[] = "<script type=\"application/octet-stream\" class=\"quendal-glb\">";
const char kClose[] = "</script>\n";

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two digits of every 12 bits, so a group of three bytes takes two lookups.
struct DigitPairs {
    char pair[4096][2];
};

constexpr DigitPairs makeDigitPairs() {
    DigitPairs d{};
    for (int i = 0; i < 4096; ++i) {
        d.pair[i][0] = kDigits[i >> 6];
        d.pair[i][1] = kDigits[i & 63];
    }
    return d;
}
constexpr DigitPairs kDigitPairs = makeDigitPairs();

// Base64 (RFC 4648, with padding, no line breaks) written through a buffer to the file, the
// glb's bytes fed in as they are made so it is never held whole; every kPageChunk input bytes
// the element is closed and the next one opened.
class Base64Writer : public qg::ByteSink {
public:
    explicit Base64Writer(FILE *file) : file_(file), buffer_(new char[kBuffer + kSlack]) {}

    void write(const void *data, size_t size) override {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        while (size && ok_) {
            // Whole groups of three straight from the input while the element has room.
            if (carried_ == 0) {
                size_t room = kPageChunk - inChunk_;
                size_t groups = std::min(size, room) / 3;
                if (groups) {
                    encode(p, groups);
                    p += groups * 3;
                    size -= groups * 3;
                    inChunk_ += groups * 3;
                    nextChunkIfFull();
                    continue;
                }
            }
            carry_[carried_++] = *p++;
            --size;
            if (carried_ == 3) {
                encode(carry_, 1);
                carried_ = 0;
                inChunk_ += 3;
                nextChunkIfFull();
            }
        }
    }

    // The last bytes with their padding, and the element closed.
    bool finish() {
        if (carried_) {
            uint32_t v = uint32_t(carry_[0]) << 16 | (carried_ > 1 ? uint32_t(carry_[1]) << 8 : 0);
            char last[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], carried_ > 1 ? kDigits[(v >> 6) & 63] : '=', '='};
            append(last, sizeof last);
            carried_ = 0;
        }
        append(kClose, sizeof kClose - 1);
        flush();
        return ok_;
    }

    bool start() {
        append(kOpen, sizeof kOpen - 1);
        return ok_;
    }

    bool ok() const { return ok_; }
    int code() const { return code_; }  // errno of the write that failed

private:
    static constexpr size_t kBuffer = size_t(1) << 20;
    static constexpr size_t kSlack = 256;  // room for the elements' tags past kBuffer

    void encode(const unsigned char *p, size_t groups) {
        while (groups) {
            if (used_ >= kBuffer) flush();
            size_t n = std::min(groups, (kBuffer - used_) / 4 + 1);  // at most 4 bytes past kBuffer
            char *out = buffer_.get() + used_;
            for (size_t g = 0; g < n; ++g, p += 3, out += 4) {
                uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                std::memcpy(out, kDigitPairs.pair[v >> 12], 2);
                std::memcpy(out + 2, kDigitPairs.pair[v & 4095], 2);
            }
            used_ += n * 4;
            groups -= n;
            if (used_ >= kBuffer) flush();
        }
    }

    void append(const char *text, size_t n) {
        if (used_ + n > kBuffer + kSlack) flush();
        std::memcpy(buffer_.get() + used_, text, n);
        used_ += n;
    }

    void nextChunkIfFull() {
        if (inChunk_ < kPageChunk) return;
        append(kClose, sizeof kClose - 1);
        append(kOpen, sizeof kOpen - 1);
        inChunk_ = 0;
    }

    void flush() {
        if (ok_ && used_ && fileWrite(file_, buffer_.get(), used_) != 1) {
            ok_ = false;
            code_ = errno;
        }
        // Every few megabytes the system starts putting the page on the disk, so the sync at
        // the end has less left to wait for (a hint: its failure loses nothing).
        unsynced_ += used_;
        if (ok_ && unsynced_ >= kStartSyncEvery) {
            fileStartSync(file_);
            unsynced_ = 0;
        }
        used_ = 0;
    }

    FILE *file_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    unsigned char carry_[3] = {0, 0, 0};
    int carried_ = 0;
    size_t inChunk_ = 0;
    bool ok_ = true;
    int code_ = 0;
    size_t unsynced_ = 0;
};

// The page, the glb's bytes coming from `glb`, which feeds them to the sink it is given.
template <class Feed>
bool writePage(const std::string &path, Feed &&glb, std::string &error) {
    auto reason = [](int code) { return std::string(code ? std::strerror(code) : "unknown error"); };
    if (!kPageTemplate.available) {
        error = "cannot write " + path + ": " + kPageTemplate.missing;
        return false;
    }
    // The scope gives the temporary up should anything below throw.
    ReplacementScope scope;
    ReplacementFile &out = scope.file;
    if (replacementOpen(&out, path.c_str()) != 0) {
        error = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    bool ok = fileWrite(out.file, kPageTemplate.head, kPageTemplate.headSize) == 1;
    int code = ok ? 0 : errno;
    Base64Writer text(out.file);
    if (ok) {
        text.start();
        glb(text);
        ok = text.finish();
        code = ok ? 0 : text.code();
    }
    if (ok) {
        ok = fileWrite(out.file, kPageTemplate.tail, kPageTemplate.tailSize) == 1;
        code = ok ? 0 : errno;
    }
    if (ok) {
        ok = replacementCommit(&out) == 0;
        code = ok ? 0 : errno;
    } else {
        replacementAbort(&out);
    }
    if (!ok) {
        error = "cannot write " + path + ": " + reason(code);
        return false;
    }
    return true;
}

}  // namespace

bool pageAvailable(std::string &why) {
    if (kPageTemplate.available) return true;
    why = kPageTemplate.missing;
    return false;
}

bool savePage(const std::string &path, const qg::Glb &glb, std::string &error) {
    return writePage(
        path,
        [&](qg::ByteSink &sink) {
            const std::string head = glb.header(), binHead = glb.binHeader();
            sink.write(head.data(), head.size());
            for (const std::string &part : glb.json) sink.write(part.data(), part.size());
            if (!glb.bin.empty()) {
                sink.write(binHead.data(), binHead.size());
                sink.write(glb.bin.data(), glb.bin.size());
            }
        },
        error);
}

bool writeScenePage(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                    const std::string &path, std::string &error) {
    ScenePlan planned;
    if (!planSceneGltf(scene, ground, groundName, planned, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return writeScenePage(path, planned.plan, error);
}

bool writeScenePage(const std::string &path, qg::GlbPlan &plan, std::string &error) {
    try {
        return writePage(path, [&](qg::ByteSink &sink) { plan.write(sink); }, error);
    } catch (const std::bad_alloc &) {
        error = "cannot write " + path + ": there is not enough memory for the glTF";
    } catch (const std::length_error &) {  // a size beyond what a container can hold
        error = "cannot write " + path + ": there is not enough memory for the glTF";
    } catch (const std::logic_error &e) {
        error = "cannot write " + path + ": " + e.what();
    }
    return false;
}

}  // namespace ql
