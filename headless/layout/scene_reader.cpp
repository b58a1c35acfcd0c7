// Reads scene files for the generic-layout record's `loadScene` (see scene_reader.h for the
// format as read).
//
// Scenes run to hundreds of megabytes, so the reader makes one pass over the file's bytes where
// they lie: a regular file is mapped (anything else is read to its end into one buffer), tokens
// are views of those bytes, numbers go through std::from_chars, and no text is built unless
// something is wrong.  Behind the cursor the mapped pages are handed back as the parse moves on,
// so the memory a load needs is about that of the records it returns.
#include "headless/layout/scene_reader.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <unordered_set>

#include "base/files.h"
#include "headless/common/host_core.h"
#include "headless/objects/object_io.h"

namespace ql {

int SceneInfo::hiddenCount() const {
    int n = 0;
    for (const auto &o : objects) n += o.hidden;
    return n;
}

int SceneInfo::keyCount() const {
    int n = 0;
    for (const auto &o : objects) n += o.keys;
    return n;
}

namespace {

struct ParseError {
    std::string reason;
};

// What a token stands for, in the words of an error text ("motion key 3 value", "\"ShowObject\"",
// "FirstFrame value").  Cheap to make; the text is built only when there is an error to report.
struct What {
    const char *head;        // a literal
    int index = -1;          // a key's number, -1 for none
    const char *tail = "";
    bool quoted = false;     // the head is a word of the file, shown in quotes

    std::string text() const {
        std::string t = quoted ? "\"" + std::string(head) + "\"" : std::string(head);
        if (index >= 0) t += " " + std::to_string(index);
        return t + tail;
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Skips a run of digits from `i`; answers how many there were.
size_t digits(std::string_view t, size_t &i) {
    size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i - start;
}

// An optional sign and digits: what "%d" writes.
bool isInteger(std::string_view t) {
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    return digits(t, i) > 0 && i == t.size();
}

// A decimal number: an optional sign, digits with an optional fraction, an optional exponent.
// Words such as "nan" and "inf" that the C library would also take are no numbers here.
bool isDecimal(std::string_view t) {
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    size_t whole = digits(t, i), fraction = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        fraction = digits(t, i);
    }
    if (whole + fraction == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        if (digits(t, i) == 0) return false;
    }
    return i == t.size();
}

std::string lineText(long long line) { return "line " + std::to_string(line); }

// Faults are rare; their texts are built out of the way of the token loop.
[[noreturn, gnu::cold, gnu::noinline]] void lineFault(long long line, const char *what) {
    throw ParseError{lineText(line) + what};
}

// A cursor over the scene text: whitespace-separated tokens, with the line of each token and a
// check of every line end it passes (CR LF only).
class SceneLexer {
public:
    SceneLexer(const char *begin, const char *end) : begin_(begin), p_(begin), end_(end) {}

    // The line of the last token taken.
    long long line() const { return tokenLine_; }
    const char *position() const { return p_; }

    // The next token; false at the end of the text.
    bool next(std::string_view &token) {
        skipSpace();
        if (p_ >= end_) return false;
        const char *start = p_;
        while (p_ < end_ && !isSpace(*p_)) ++p_;
        token = std::string_view(start, size_t(p_ - start));
        tokenLine_ = line_;
        return true;
    }

    // The next token without taking it, and its line; "" at the end of the text.
    std::string_view peek(long long *line = nullptr) {
        SceneLexer copy = *this;
        std::string_view token;
        if (!copy.next(token)) return {};
        if (line) *line = copy.tokenLine_;
        return token;
    }

    // Whether the next token is `word` (nothing taken).
    bool peekIs(std::string_view word) {
        SceneLexer copy = *this;
        copy.skipSpace();
        return size_t(copy.end_ - copy.p_) >= word.size() && std::memcmp(copy.p_, word.data(), word.size()) == 0 &&
               copy.atSpaceOrEnd(copy.p_ + word.size());
    }
    bool atEnd() {
        SceneLexer copy = *this;
        copy.skipSpace();
        return copy.p_ >= copy.end_;
    }

    // The start of the next token, its line taken; false at the end of the text (nothing taken).
    bool startToken() {
        skipSpace();
        if (p_ >= end_) return false;
        tokenLine_ = line_;
        return true;
    }
    const char *end() const { return end_; }
    // Ends the token that `startToken` began at `to` (a space or the end of the text).
    void endToken(const char *to) { p_ = to; }
    // The whole token from the current position, taken (for the slow paths and error texts).
    std::string_view takeToken() {
        const char *start = p_;
        while (p_ < end_ && !isSpace(*p_)) ++p_;
        return std::string_view(start, size_t(p_ - start));
    }
    bool atSpaceOrEnd(const char *at) const { return at == end_ || isSpace(*at); }

    // The rest of the current line, without its leading and trailing blanks (object names may
    // hold spaces).
    std::string_view restOfLine() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
        const char *start = p_;
        while (p_ < end_ && *p_ != '\r' && *p_ != '\n') ++p_;
        const char *last = p_;
        while (last > start && (last[-1] == ' ' || last[-1] == '\t')) --last;
        return std::string_view(start, size_t(last - start));
    }

    // The text must end with a complete CR LF line.
    void checkEnd() {
        skipSpace();
        size_t n = size_t(end_ - begin_);
        if (n < 2 || end_[-2] != '\r' || end_[-1] != '\n')
            lineFault(line_, " (the last) does not end with CR LF");
    }

private:
    void skipSpace() {
        while (p_ < end_) {
            char c = *p_;
            if (c == ' ') {
                ++p_;
            } else if (c > ' ') {
                return;
            } else if (c == '\r') {
                if (p_ + 1 >= end_) lineFault(line_, " (the last) does not end with CR LF");
                if (p_[1] != '\n') lineFault(line_, " holds a CR that does not end the line");
                p_ += 2;
                ++line_;
            } else if (c == '\n') {
                if (p_ == begin_ || p_[-1] != '\r') lineFault(line_, " ends with LF alone, not CR LF");
                ++p_;
                ++line_;
            } else if (c == '\t' || c == '\f' || c == '\v') {
                ++p_;
            } else {
                return;
            }
        }
    }

    const char *begin_, *p_, *end_;
    long long line_ = 1;       // the line at p_
    long long tokenLine_ = 1;  // the line of the last token taken
};

// Hands back the pages of the text that the parse has left behind (see readSceneFile).
struct PageRelease {
    const char *base = nullptr;   // page-aligned start of the mapping
    const char *released = nullptr;
};

// Reads the scene's grammar from the lexer's tokens.
class SceneParser {
public:
    SceneParser(std::string_view text, bool withKeys, PageRelease *release, SceneKeySink *sink)
        : lex_(text.data(), text.data() + text.size()), withKeys_(withKeys), values_(withKeys || sink),
          release_(release), sink_(sink) {}

    void parse(SceneInfo &scene) {
        if (lex_.peek().empty()) throw ParseError{"the file is empty"};
        if (lex_.peek() != "LWSC") throw ParseError{"not a scene file: it does not begin with LWSC"};
        word("LWSC");
        int version = integer({"scene version"});
        if (version != 1)
            fail("scene version " + std::to_string(version) + " is not supported (1 expected)");
        scene.firstFrame = keyword("FirstFrame");
        scene.lastFrame = keyword("LastFrame");
        scene.frameStep = keyword("FrameStep");
        word("FramesPerSecond");
        scene.framesPerSecond = number({"FramesPerSecond value"});
        auto names = std::make_shared<std::deque<std::string>>();
        names_ = names.get();
        scene.names = names;
        if (sink_) sink_->begin(scene);
        while (!lex_.atEnd()) {
            scene.objects.emplace_back();
            objectBlock(scene.objects.back(), int(scene.objects.size()), scene);
            releaseBehind();
        }
        lex_.checkEnd();
        for (const auto &o : scene.objects)
            if (o.morph && (o.morphTarget < 1 || o.morphTarget > int(scene.objects.size())))
                throw ParseError{lineText(o.line) + ": MorphTarget " + std::to_string(o.morphTarget) +
                                 " names no object of the scene"};
    }

private:
    // A fault at the last token taken, or at the given line.
    [[noreturn, gnu::cold, gnu::noinline]] void fail(const std::string &what, long long line = 0) {
        throw ParseError{lineText(line ? line : lex_.line()) + ": " + what};
    }

    [[noreturn, gnu::cold, gnu::noinline]] void endsEarly(const What &what) {
        throw ParseError{"the file ends early after " + lineText(lex_.line()) + ": " + what.text() + " expected"};
    }

    [[noreturn, gnu::cold, gnu::noinline]] void wrongWord(std::string_view w, std::string_view t) {
        fail("\"" + std::string(w) + "\" expected, found \"" + std::string(t) + "\"");
    }

    std::string_view token(const What &what) {
        std::string_view t;
        if (!lex_.next(t)) endsEarly(what);
        return t;
    }

    void word(std::string_view w) {
        std::string_view t;
        if (!lex_.next(t)) endsEarly({w.data(), -1, "", true});
        if (t != w) wrongWord(w, t);
    }

    // An integer as "%d" writes it.  The usual token, digits with an optional minus, goes
    // straight through std::from_chars; anything else takes the slow path, which also words the
    // fault.
    int integer(const What &what) {
        if (!lex_.startToken()) endsEarly(what);
        const char *s = lex_.position(), *end = lex_.end();
        if (isDigit(*s) || (*s == '-' && s + 1 < end && isDigit(s[1]))) {
            int32_t v;
            auto [to, ec] = std::from_chars(s, end, v);
            if (ec == std::errc() && lex_.atSpaceOrEnd(to)) {
                lex_.endToken(to);
                return v;
            }
        }
        return integerSlow(what);
    }

    [[gnu::noinline]] int integerSlow(const What &what) {
        std::string_view t = lex_.takeToken();
        if (!isInteger(t)) fail(what.text() + " \"" + std::string(t) + "\" is not an integer");
        long long v = 0;
        std::string_view d = t[0] == '+' ? t.substr(1) : t;
        auto [to, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
        if (ec != std::errc() || v < INT32_MIN || v > INT32_MAX)
            fail(what.text() + " " + std::string(t) + " is out of range");
        return int(v);
    }

    // A decimal number.  A token that starts like one goes through std::from_chars; when that
    // takes the whole token the value is the one strtod would give.  Everything else (a leading
    // plus, a value beyond the double range, a word) takes the slow path, which checks the
    // token's form and words the fault.
    double number(const What &what) {
        if (!lex_.startToken()) endsEarly(what);
        const char *s = lex_.position(), *end = lex_.end();
        const char *d = s + (*s == '-');
        // The form the plug-in writes ("%.6f"): at most 15 digits, so the digits as an integer m
        // and 10^k for k fraction digits are exact doubles, and m / 10^k, rounded once, is the
        // value from_chars rounds the decimal to.
        {
            static constexpr double kTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const char *q = d;
            int64_t m = 0;
            int digits = 0, fraction = 0;
            while (q < end && isDigit(*q) && digits < 16) m = m * 10 + (*q++ - '0'), ++digits;
            bool whole = digits > 0, point = q < end && *q == '.';
            if (point) {
                ++q;
                while (q < end && isDigit(*q) && digits < 16) m = m * 10 + (*q++ - '0'), ++digits, ++fraction;
            }
            if (whole && (!point || fraction > 0) && digits <= 15 && lex_.atSpaceOrEnd(q)) {
                double v = double(m) / kTens[fraction];
                lex_.endToken(q);
                return *s == '-' ? -v : v;
            }
        }
        if (d < end && (isDigit(*d) || *d == '.')) {
            double v;
            auto [to, ec] = std::from_chars(s, end, v);
            if (ec == std::errc() && lex_.atSpaceOrEnd(to)) {
                lex_.endToken(to);
                return v;
            }
        }
        return numberSlow(what);
    }

    // A number whose value is not kept (a key when keys are not asked for): only its form is
    // checked.  Digits with an optional minus and fraction and no exponent, in a token too short
    // to pass the double range, are a good number whatever their value; anything else (a plus,
    // an exponent, a word) takes the full path.
    void skipNumber(const What &what) {
        if (!lex_.startToken()) endsEarly(what);
        const char *s = lex_.position(), *end = lex_.end();
        const char *q = s + (*s == '-');
        const char *whole = q;
        while (q < end && isDigit(*q)) ++q;
        bool some = q > whole;
        if (q < end && *q == '.') {
            const char *fraction = ++q;
            while (q < end && isDigit(*q)) ++q;
            some = some || q > fraction;
        }
        if (some && lex_.atSpaceOrEnd(q) && q - s <= 300) {
            lex_.endToken(q);
            return;
        }
        numberSlow(what);
    }

    [[gnu::noinline]] double numberSlow(const What &what) {
        std::string_view t = lex_.takeToken();
        if (!isDecimal(t)) fail(what.text() + " \"" + std::string(t) + "\" is not a number");
        // Beyond the double range at either end: the C library's answer (infinity is refused,
        // a value too small to hold reads as zero or a subnormal).
        std::string copy(t);
        double v = std::strtod(copy.c_str(), nullptr);
        if (!std::isfinite(v)) fail(what.text() + " " + copy + " is out of range");
        return v;
    }

    int keyword(std::string_view w) {
        word(w);
        return integer({w.data(), -1, " value"});
    }

    int count(const What &what) {
        int n = integer(what);
        if (n < 0) fail(what.text() + " " + std::to_string(n) + " is negative");
        return n;
    }

    // One motion key: position and rotation, then scale, frame, linear flag and tension,
    // continuity, bias.  Without keys asked for, only the numbers' forms are checked.
    void motionKey(int k, SceneKey &key) {
        const What value{"motion key", k, " value"}, velocity{"motion key", k, " velocity value"};
        if (values_) {
            for (double &v : key.values) v = number(value);
        } else {
            for (int i = 0; i < 9; ++i) skipNumber(value);
        }
        key.frame = integer({"motion key", k, " frame"});
        key.linear = integer({"motion key", k, " linear flag"});
        if (values_) {
            key.tension = number(velocity);
            key.continuity = number(velocity);
            key.bias = number(velocity);
        } else {
            for (int i = 0; i < 3; ++i) skipNumber(velocity);
        }
    }

    // One envelope key: value, frame, linear flag, tension, continuity, bias.  Without keys
    // asked for, only the numbers' forms are checked.
    void envelopeKey(int k, SceneEnvelopeKey &key) {
        const What value{"envelope key", k, " value"}, velocity{"envelope key", k, " velocity value"};
        if (withKeys_) key.value = number(value);
        else skipNumber(value);
        key.frame = integer({"envelope key", k, " frame"});
        key.linear = integer({"envelope key", k, " linear flag"});
        if (withKeys_) {
            key.tension = number(velocity);
            key.continuity = number(velocity);
            key.bias = number(velocity);
        } else {
            for (int i = 0; i < 3; ++i) skipNumber(velocity);
        }
    }

    // The name as one of the scene's distinct names; scenes name the same object file again and
    // again, so the last one is tried first.
    std::string_view internName(std::string_view name) {
        if (name == lastName_) return lastName_;
        auto found = nameIndex_.find(name);
        if (found == nameIndex_.end()) {
            names_->emplace_back(name);
            found = nameIndex_.insert(std::string_view(names_->back())).first;
        }
        lastName_ = *found;
        return lastName_;
    }

    void objectBlock(SceneObject &o, int index, SceneInfo &scene) {
        std::string_view start = token({"an object block"});
        o.line = int(std::min<long long>(lex_.line(), INT_MAX));
        if (start == "AddNullObject") o.isNull = true;
        else if (start != "LoadObject")
            fail("LoadObject or AddNullObject expected, found \"" + std::string(start) + "\"");
        std::string_view name = lex_.restOfLine();
        if (name.empty()) fail(std::string(start) + " without a name");
        o.name = internName(name);

        word("ShowObject");
        int a = integer({"ShowObject value"}), b = integer({"ShowObject value"});
        o.hidden = a == 0 && b == 0;
        word("ObjectMotion");
        word("(unnamed)");
        int channels = integer({"motion channel count"});
        if (channels != 9) fail("the motion has " + std::to_string(channels) + " channels (9 expected)");
        if (o.hidden) {
            long long at = 0;
            std::string_view following = lex_.peek(&at);
            if (following != "EndBehavior")
                fail("a hidden object has no motion keys: \"EndBehavior\" expected, found \"" +
                         std::string(following) + "\"",
                     at ? at : lex_.line());
        } else {
            o.keys = count({"motion key count"});
            // A key takes at least 28 bytes of text, so a count the text cannot hold reserves
            // no more than the text could.
            if (withKeys_)
                o.motion.reserve(std::min<size_t>(size_t(o.keys), size_t(lex_.end() - lex_.position()) / 28));
            SceneKey key;
            if (sink_) passed_.clear();
            for (int k = 1; k <= o.keys; ++k) {
                motionKey(k, key);
                if (withKeys_) o.motion.push_back(key);
                else if (sink_) passed_.push_back(key);
            }
        }
        keyword("EndBehavior");
        if (lex_.peekIs("ParentObject")) {
            o.parent = keyword("ParentObject");
            if (o.parent < 1 || o.parent >= index)
                fail("ParentObject " + std::to_string(o.parent) + " of object " + std::to_string(index) +
                     " names no earlier object");
        }
        keyword("ShadowOptions");
        if (sink_) {
            if (withKeys_) sink_->object(scene, o.motion.data(), o.motion.size());
            else sink_->object(scene, o.hidden ? nullptr : passed_.data(), o.hidden ? 0 : passed_.size());
        }
        if (lex_.peekIs("Metamorph")) {
            SceneMorph *kept = nullptr;
            if (withKeys_) {
                kept = &scene.morphs.emplace_back();
                kept->object = index;
            }
            morphSection(o, kept);
        }
    }

    // "Metamorph (envelope)", the envelope body unless the envelope could not be read, and the
    // three closing morph lines.
    // With `kept`, the envelope's keys and end behaviour are kept there.
    void morphSection(SceneObject &o, SceneMorph *kept) {
        word("Metamorph");
        word("(envelope)");
        o.morph = true;
        if (!lex_.peekIs("EndBehavior")) {
            o.morphBody = true;
            count({"envelope channel count"});
            o.morphKeys = count({"envelope key count"});
            // An envelope key takes at least 12 bytes of text (see the motion keys).
            if (kept)
                kept->keys.reserve(std::min<size_t>(size_t(o.morphKeys), size_t(lex_.end() - lex_.position()) / 12));
            SceneEnvelopeKey key;
            for (int k = 1; k <= o.morphKeys; ++k) {
                envelopeKey(k, key);
                if (kept) kept->keys.push_back(key);
            }
        }
        int behavior = keyword("EndBehavior");
        if (kept) kept->endBehavior = behavior;
        o.morphTarget = keyword("MorphTarget");
        keyword("MorphSurfaces");
    }

    // Gives the mapped pages well behind the cursor back (in steps of 1 MB); the parse never
    // looks back more than one byte, and a page touched again would simply be read again.
    void releaseBehind() {
#ifndef _WIN32
        if (!release_) return;
        constexpr size_t kStep = size_t(1) << 20, kMargin = 4096;
        size_t done = size_t(lex_.position() - release_->base), released = size_t(release_->released - release_->base);
        if (done < released + kStep + kMargin) return;
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        size_t upTo = (done - kMargin) / page * page;
        ::madvise(const_cast<char *>(release_->released), upTo - released, MADV_DONTNEED);
        release_->released = release_->base + upTo;
#endif
    }

    SceneLexer lex_;
    bool withKeys_;
    bool values_;              // the keys' values are read: kept, or passed to the sink
    PageRelease *release_;
    SceneKeySink *sink_;
    std::vector<SceneKey> passed_;  // the current block's keys, for the sink
    std::deque<std::string> *names_ = nullptr;
    std::unordered_set<std::string_view> nameIndex_;
    std::string_view lastName_;
};

bool parseText(std::string_view text, SceneInfo &scene, std::string &error, bool withKeys,
               PageRelease *release, SceneKeySink *sink) {
    scene = SceneInfo{};
    try {
        SceneParser(text, withKeys, release, sink).parse(scene);
        return true;
    } catch (const ParseError &e) {
        scene = SceneInfo{};
        error = e.reason;
        return false;
    } catch (const std::bad_alloc &) {
        scene = SceneInfo{};
        error = "there is not enough memory for the scene";
        return false;
    }
}

void closeDescriptor(int fd) { gFileOperations.closeRead(fd); }

// Reads what is left of `fd` to its end, for files that cannot be mapped (pipes, devices, files
// whose size the system does not tell).
bool readToEnd(int fd, std::string &bytes) {
    size_t size = 0;
    bytes.resize(size_t(1) << 16);
    for (;;) {
        if (size == bytes.size()) bytes.resize(bytes.size() * 2);
        long got = gFileOperations.read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0) return false;
        if (got == 0) break;
        size += size_t(got);
    }
    bytes.resize(size);
    return true;
}

// One problem with a scene: a line on standard error and a scene_error event.
int reportSceneError(const std::string &file, const std::string &reason) {
    const std::string &program = qh::core().program.empty() ? std::string("quendal-layout") : qh::core().program;
    qh::flushRepeatedMessage();
    std::fprintf(stderr, "%s: cannot load scene %s: %s\n", program.c_str(), file.c_str(), reason.c_str());
    std::fflush(stderr);
    if (qh::core().log.enabled())
        qh::core().log.write(qh::Json{{"ev", "scene_error"}, {"file", file}, {"reason", reason}});
    return 0;
}

}  // namespace

bool parseScene(std::string_view text, SceneInfo &scene, std::string &error, bool withKeys,
                SceneKeySink *sink) {
    return parseText(text, scene, error, withKeys, nullptr, sink);
}

bool readSceneFile(const char *path, SceneInfo &scene, std::string &error, bool withKeys,
                   SceneKeySink *sink) {
    scene = SceneInfo{};
    int fd = path ? gFileOperations.openInput(path) : -1;
    if (fd < 0) {
        error = "the file cannot be opened";
        return false;
    }
#ifndef _WIN32
    // Windows has no mapping here: the file is read whole.
    FileStatus info;
    if (gFileOperations.openedStatus(fd, &info) == 0 && info.kind == FILE_REGULAR && info.size > 0 &&
        info.size <= SIZE_MAX) {
        size_t size = size_t(info.size);
        void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            closeDescriptor(fd);
            ::madvise(map, size, MADV_SEQUENTIAL);
            PageRelease release{static_cast<const char *>(map), static_cast<const char *>(map)};
            bool good = parseText(std::string_view(static_cast<const char *>(map), size), scene, error, withKeys,
                                  &release, sink);
            ::munmap(map, size);
            return good;
        }
    }
#endif
    std::string bytes;
    bool read = false;
    try {
        read = readToEnd(fd, bytes);
    } catch (const std::bad_alloc &) {
        closeDescriptor(fd);
        error = "there is not enough memory for the scene";
        return false;
    }
    closeDescriptor(fd);
    if (!read) {
        error = "the file cannot be read";
        return false;
    }
    return parseText(bytes, scene, error, withKeys, nullptr, sink);
}

bool checkSceneObjects(const SceneInfo &scene, std::string &error) {
    std::set<std::string_view> checked;
    for (const auto &o : scene.objects) {
        if (o.isNull || checked.count(o.name)) continue;
        qh::ObjectData data;
        std::string why, name(o.name);
        if (!qh::readObjectFile(name, data, why)) {
            error = lineText(o.line) + ": object file " + name + " cannot be read: " + why;
            return false;
        }
        checked.insert(o.name);
    }
    return true;
}

int loadScene(const char *file, const char *, SceneInfo *kept, SceneKeySink *sink, bool keepKeys) {
    std::string path = file ? file : "";
    if (path.empty()) return reportSceneError(path, "no scene file named");

    // A scene written to a device or a pipe went where it was written: reading one back would
    // wait for a writer that never comes, or read what the device makes up.
    FileStatus named;
    if (gFileOperations.status(path.c_str(), 1, &named) == 0 &&
        (named.kind == FILE_DEVICE || named.kind == FILE_PIPE))
        return reportSceneError(path, "a device or a pipe cannot be read back as a scene");

    SceneInfo scene;
    std::string error;
    if (!readSceneFile(path.c_str(), scene, error, kept != nullptr && keepKeys, sink) ||
        !checkSceneObjects(scene, error))
        return reportSceneError(path, error);

    int objects = int(scene.objects.size()), hidden = scene.hiddenCount(), keys = scene.keyCount();
    if (qh::core().log.enabled())
        qh::core().log.write(qh::Json{{"ev", "scene"}, {"file", path}, {"objects", objects},
                                      {"hidden", hidden}, {"keys", keys},
                                      {"first", scene.firstFrame}, {"last", scene.lastFrame}});
    qh::hostLine(false, "scene " + path + ": " + std::to_string(objects) + " objects (" + std::to_string(hidden) +
                            " hidden), " + std::to_string(keys) + " keys, frames " +
                            std::to_string(scene.firstFrame) + " to " + std::to_string(scene.lastFrame));
    if (kept) *kept = std::move(scene);
    return 1;
}

int loadSceneEntry(void *, const char *file, const char *name) { return loadScene(file, name); }

}  // namespace ql
