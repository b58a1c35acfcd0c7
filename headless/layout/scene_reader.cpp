// Reads scene files for the generic-layout record's `loadScene` (see scene_reader.h for the
// format as read).
#include "headless/layout/scene_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from `i`; answers how many there were.
size_t digits(const std::string &t, size_t &i) {
    size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i - start;
}

// An optional sign and digits: what "%d" writes.
bool isInteger(const std::string &t) {
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    return digits(t, i) > 0 && i == t.size();
}

// A decimal number: an optional sign, digits with an optional fraction, an optional exponent.
// Words such as "nan" and "inf" that the C library would also take are no numbers here.
bool isDecimal(const std::string &t) {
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

// A cursor over the scene text: whitespace-separated tokens, with the line of each token and a
// check of every line end it passes (CR LF only).
class SceneLexer {
public:
    explicit SceneLexer(std::string_view text) : text_(text) {}

    // The line of the last token taken.
    int line() const { return tokenLine_; }

    // The next token; false at the end of the text.
    bool next(std::string &token) {
        skipSpace();
        if (pos_ >= text_.size()) return false;
        size_t start = pos_;
        while (pos_ < text_.size() && !isSpace(text_[pos_])) ++pos_;
        token.assign(text_, start, pos_ - start);
        tokenLine_ = line_;
        return true;
    }

    // The next token without taking it, and its line; "" at the end of the text.
    std::string peek(int *line = nullptr) {
        SceneLexer copy = *this;
        std::string token;
        if (!copy.next(token)) return "";
        if (line) *line = copy.tokenLine_;
        return token;
    }

    // The rest of the current line, without its leading and trailing blanks (object names may
    // hold spaces).
    std::string restOfLine() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
        size_t end = pos_;
        while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
        return std::string(text_.substr(start, end - start));
    }

    // The text must end with a complete CR LF line.
    void checkEnd() {
        skipSpace();
        size_t n = text_.size();
        if (n < 2 || text_[n - 2] != '\r' || text_[n - 1] != '\n')
            throw ParseError{"line " + std::to_string(line_) + " (the last) does not end with CR LF"};
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            char c = text_[pos_];
            if (c == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n')) {
                if (pos_ + 1 >= text_.size())
                    throw ParseError{"line " + std::to_string(line_) + " (the last) does not end with CR LF"};
                throw ParseError{"line " + std::to_string(line_) + " holds a CR that does not end the line"};
            }
            if (c == '\n') {
                if (pos_ == 0 || text_[pos_ - 1] != '\r')
                    throw ParseError{"line " + std::to_string(line_) + " ends with LF alone, not CR LF"};
                ++line_;
            }
            ++pos_;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;       // the line at pos_
    int tokenLine_ = 1;  // the line of the last token taken
};

// Reads the scene's grammar from the lexer's tokens.
class SceneParser {
public:
    SceneParser(std::string_view text, bool withKeys) : lex_(text), withKeys_(withKeys) {}

    void parse(SceneInfo &scene) {
        if (lex_.peek().empty()) throw ParseError{"the file is empty"};
        if (lex_.peek() != "LWSC") throw ParseError{"not a scene file: it does not begin with LWSC"};
        word("LWSC");
        int version = integer("scene version");
        if (version != 1)
            fail("scene version " + std::to_string(version) + " is not supported (1 expected)");
        scene.firstFrame = keyword("FirstFrame");
        scene.lastFrame = keyword("LastFrame");
        scene.frameStep = keyword("FrameStep");
        word("FramesPerSecond");
        scene.framesPerSecond = number("FramesPerSecond value");
        while (!lex_.peek().empty()) scene.objects.push_back(objectBlock(int(scene.objects.size()) + 1));
        lex_.checkEnd();
        for (const auto &o : scene.objects)
            if (o.morph && (o.morphTarget < 1 || o.morphTarget > int(scene.objects.size())))
                throw ParseError{"line " + std::to_string(o.line) + ": MorphTarget " +
                                 std::to_string(o.morphTarget) + " names no object of the scene"};
    }

private:
    // A fault at the last token taken, or at the given line.
    [[noreturn]] void fail(const std::string &what, int line = 0) {
        throw ParseError{"line " + std::to_string(line ? line : lex_.line()) + ": " + what};
    }

    std::string token(const std::string &what) {
        std::string t;
        if (!lex_.next(t))
            throw ParseError{"the file ends early after line " + std::to_string(lex_.line()) +
                             ": " + what + " expected"};
        return t;
    }

    void word(const std::string &w) {
        std::string t = token("\"" + w + "\"");
        if (t != w) fail("\"" + w + "\" expected, found \"" + t + "\"");
    }

    int integer(const std::string &what) {
        std::string t = token(what);
        if (!isInteger(t)) fail(what + " \"" + t + "\" is not an integer");
        errno = 0;
        long long v = std::strtoll(t.c_str(), nullptr, 10);
        if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) fail(what + " " + t + " is out of range");
        return int(v);
    }

    double number(const std::string &what) {
        std::string t = token(what);
        if (!isDecimal(t)) fail(what + " \"" + t + "\" is not a number");
        double v = std::strtod(t.c_str(), nullptr);
        if (!std::isfinite(v)) fail(what + " " + t + " is out of range");
        return v;
    }

    int keyword(const std::string &w) {
        word(w);
        return integer(w + " value");
    }

    int count(const std::string &what) {
        int n = integer(what);
        if (n < 0) fail(what + " " + std::to_string(n) + " is negative");
        return n;
    }

    // One motion key: position and rotation, then scale, frame, linear flag and tension,
    // continuity, bias.
    void motionKey(int k, SceneKey &key) {
        std::string what = "motion key " + std::to_string(k);
        for (int i = 0; i < 9; ++i) key.values[i] = number(what + " value");
        key.frame = integer(what + " frame");
        key.linear = integer(what + " linear flag");
        key.tension = number(what + " velocity value");
        key.continuity = number(what + " velocity value");
        key.bias = number(what + " velocity value");
    }

    // One envelope key: value, frame, linear flag, tension, continuity, bias.
    void envelopeKey(int k) {
        std::string what = "envelope key " + std::to_string(k);
        number(what + " value");
        integer(what + " frame");
        integer(what + " linear flag");
        for (int i = 0; i < 3; ++i) number(what + " velocity value");
    }

    SceneObject objectBlock(int index) {
        SceneObject o;
        std::string start = token("an object block");
        o.line = lex_.line();
        if (start == "AddNullObject") o.isNull = true;
        else if (start != "LoadObject")
            fail("LoadObject or AddNullObject expected, found \"" + start + "\"");
        o.name = lex_.restOfLine();
        if (o.name.empty()) fail(start + " without a name");

        word("ShowObject");
        int a = integer("ShowObject value"), b = integer("ShowObject value");
        o.hidden = a == 0 && b == 0;
        word("ObjectMotion");
        word("(unnamed)");
        int channels = integer("motion channel count");
        if (channels != 9) fail("the motion has " + std::to_string(channels) + " channels (9 expected)");
        if (o.hidden) {
            int at = 0;
            std::string following = lex_.peek(&at);
            if (following != "EndBehavior")
                fail("a hidden object has no motion keys: \"EndBehavior\" expected, found \"" + following + "\"",
                     at ? at : lex_.line());
        } else {
            o.keys = count("motion key count");
            SceneKey key;
            for (int k = 1; k <= o.keys; ++k) {
                motionKey(k, key);
                if (withKeys_) o.motion.push_back(key);
            }
        }
        keyword("EndBehavior");
        if (lex_.peek() == "ParentObject") {
            o.parent = keyword("ParentObject");
            if (o.parent < 1 || o.parent >= index)
                fail("ParentObject " + std::to_string(o.parent) + " of object " + std::to_string(index) +
                     " names no earlier object");
        }
        keyword("ShadowOptions");
        if (lex_.peek() == "Metamorph") morphSection(o);
        return o;
    }

    // "Metamorph (envelope)", the envelope body unless the envelope could not be read, and the
    // three closing morph lines.
    void morphSection(SceneObject &o) {
        word("Metamorph");
        word("(envelope)");
        o.morph = true;
        if (lex_.peek() != "EndBehavior") {
            o.morphBody = true;
            count("envelope channel count");
            o.morphKeys = count("envelope key count");
            for (int k = 1; k <= o.morphKeys; ++k) envelopeKey(k);
        }
        keyword("EndBehavior");
        o.morphTarget = keyword("MorphTarget");
        keyword("MorphSurfaces");
    }

    SceneLexer lex_;
    bool withKeys_;
};

// One problem with a scene: a line on standard error and a scene_error event.
int reportSceneError(const std::string &file, const std::string &reason) {
    const std::string &program = qh::core().program.empty() ? std::string("quendal-layout") : qh::core().program;
    std::fprintf(stderr, "%s: cannot load scene %s: %s\n", program.c_str(), file.c_str(), reason.c_str());
    std::fflush(stderr);
    if (qh::core().log.enabled())
        qh::core().log.write(qh::Json{{"ev", "scene_error"}, {"file", file}, {"reason", reason}});
    return 0;
}

}  // namespace

bool parseScene(std::string_view text, SceneInfo &scene, std::string &error, bool withKeys) {
    scene = SceneInfo{};
    try {
        SceneParser(text, withKeys).parse(scene);
        return true;
    } catch (const ParseError &e) {
        error = e.reason;
        return false;
    }
}

bool checkSceneObjects(const SceneInfo &scene, std::string &error) {
    std::map<std::string, bool> checked;
    for (const auto &o : scene.objects) {
        if (o.isNull || checked.count(o.name)) continue;
        qh::ObjectData data;
        std::string why;
        if (!qh::readObjectFile(o.name, data, why)) {
            error = "line " + std::to_string(o.line) + ": object file " + o.name + " cannot be read: " + why;
            return false;
        }
        checked[o.name] = true;
    }
    return true;
}

bool readSceneFile(const char *path, SceneInfo &scene, std::string &error, bool withKeys) {
    scene = SceneInfo{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        error = "the file cannot be read";
        return false;
    }
    return parseScene(bytes.str(), scene, error, withKeys);
}

int loadScene(const char *file, const char *) {
    std::string path = file ? file : "";
    if (path.empty()) return reportSceneError(path, "no scene file named");

    SceneInfo scene;
    std::string error;
    if (!readSceneFile(path.c_str(), scene, error) || !checkSceneObjects(scene, error))
        return reportSceneError(path, error);

    int objects = int(scene.objects.size()), hidden = scene.hiddenCount(), keys = scene.keyCount();
    if (qh::core().log.enabled())
        qh::core().log.write(qh::Json{{"ev", "scene"}, {"file", path}, {"objects", objects},
                                      {"hidden", hidden}, {"keys", keys},
                                      {"first", scene.firstFrame}, {"last", scene.lastFrame}});
    std::printf("scene %s: %d objects (%d hidden), %d keys, frames %d to %d\n", path.c_str(), objects,
                hidden, keys, scene.firstFrame, scene.lastFrame);
    std::fflush(stdout);
    return 1;
}

int loadSceneEntry(void *, const char *file, const char *name) { return loadScene(file, name); }

}  // namespace ql
