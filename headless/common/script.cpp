// Reads the JSON script that drives a host: runs, their dialog entries, file answers, the
// monitor stop and the command failure.  Unknown keys are refused so a typo cannot pass
// silently.
#include "host_core.h"
#include "input_file.h"

#include <algorithm>

namespace qh {

namespace {

// Turns the script's text into a Script in two stages: parseScriptJson builds the JSON document
// under a nesting limit, then parseRun and parseEntry check and copy it, one run and one dialog
// entry at a time. Each helper takes `where`, the path of the value it looks at, so a message can
// read "runs[0].dialogs[2].press must be ...". The first broken rule throws Bad, which loadScript
// turns into its error text, so a caller gets a whole Script or none.
struct Bad {
    std::string why;
};

// `obj` must already be known to be an object, since an iterator's key() throws on other JSON
// values. "comment" is accepted in every object checked here, which gives scripts a place for
// notes.
void onlyKeys(const Json &obj, std::initializer_list<const char *> keys, const std::string &where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = it.key() == "comment";
        for (const char *k : keys) known = known || it.key() == k;
        if (!known) throw Bad{where + ": unknown key \"" + it.key() + "\""};
    }
}

// Goes by how the number is written: 3 passes, while 3.0 is a floating-point value and is refused.
int64_t wholeNumber(const Json &v, const std::string &where) {
    if (!v.is_number_integer()) throw Bad{where + " must be a whole number"};
    return v.get<int64_t>();
}

DialogEntry parseEntry(const Json &e, const std::string &where) {
    if (!e.is_object()) throw Bad{where + " must be an object"};
    onlyKeys(e, {"title", "set", "press", "fail", "control"}, where);
    DialogEntry d;
    // The order matters: operator[] on a const Json must not be asked for a missing key, so
    // contains() comes first here and in the checks below.
    if (!e.contains("title") || !e["title"].is_string()) throw Bad{where + " needs a \"title\" text"};
    d.title = e["title"].get<std::string>();
    if (e.contains("fail")) {
        if (!e["fail"].is_string()) throw Bad{where + ".fail must be \"create\" or \"add_control\""};
        d.fail = e["fail"].get<std::string>();
        if (d.fail != "create" && d.fail != "add_control")
            throw Bad{where + ".fail must be \"create\" or \"add_control\""};
        if (d.fail == "add_control") {
            if (!e.contains("control")) throw Bad{where + " needs \"control\" with add_control"};
            d.control = (int)wholeNumber(e["control"], where + ".control");
            if (d.control < 1) throw Bad{where + ".control counts from 1"};
        }
        if (e.contains("set") || e.contains("press"))
            throw Bad{where + ": a failure entry takes no \"set\" or \"press\""};
        // A failure entry ends here, so `press` and `set` keep their DialogEntry defaults.
        return d;
    }
    if (e.contains("control")) throw Bad{where + ": \"control\" goes with \"fail\": \"add_control\""};
    if (e.contains("press")) {
        if (!e["press"].is_string() || (e["press"] != "ok" && e["press"] != "cancel"))
            throw Bad{where + ".press must be \"ok\" or \"cancel\""};
        d.press = e["press"].get<std::string>();
    }
    if (e.contains("set")) {
        if (!e["set"].is_object()) throw Bad{where + ".set must be an object"};
        // Copied as it is: the keys inside "set" are not checked against a list, unlike those of
        // the entry itself.
        d.set = e["set"];
    }
    return d;
}

// Every key of a run is optional; one left out keeps ScriptRun's default.
ScriptRun parseRun(const Json &r, const std::string &where) {
    if (!r.is_object()) throw Bad{where + " must be an object"};
    onlyKeys(r, {"dialogs", "files", "monitor", "fail_command"}, where);
    ScriptRun run;
    if (r.contains("dialogs")) {
        if (!r["dialogs"].is_array()) throw Bad{where + ".dialogs must be a list"};
        for (size_t i = 0; i < r["dialogs"].size(); ++i)
            run.dialogs.push_back(
                parseEntry(r["dialogs"][i], where + ".dialogs[" + std::to_string(i) + "]"));
    }
    if (r.contains("files")) {
        if (!r["files"].is_array()) throw Bad{where + ".files must be a list"};
        for (const auto &f : r["files"]) {
            // A null keeps its place in the list as an empty optional, so the answers after it do
            // not move up.
            if (f.is_null()) run.files.push_back(std::nullopt);
            else if (f.is_string()) run.files.push_back(f.get<std::string>());
            else throw Bad{where + ".files holds texts or null"};
        }
    }
    // For "monitor" and "fail_command" null means the same as leaving the key out; "dialogs" and
    // "files" refuse it.
    if (r.contains("monitor") && !r["monitor"].is_null()) {
        const Json &m = r["monitor"];
        if (!m.is_object()) throw Bad{where + ".monitor must be an object"};
        onlyKeys(m, {"stop_at_step"}, where + ".monitor");
        if (m.contains("stop_at_step") && !m["stop_at_step"].is_null()) {
            run.stopAtStep = wholeNumber(m["stop_at_step"], where + ".monitor.stop_at_step");
            if (*run.stopAtStep < 1) throw Bad{where + ".monitor.stop_at_step counts from 1"};
        }
    }
    if (r.contains("fail_command") && !r["fail_command"].is_null()) {
        const Json &f = r["fail_command"];
        // Both keys are required together, and this runs before onlyKeys, so a misspelt "code" is
        // reported as missing, not as unknown.
        if (!f.is_object() || !f.contains("call") || !f.contains("code"))
            throw Bad{where + ".fail_command needs \"call\" and \"code\""};
        onlyKeys(f, {"call", "code"}, where + ".fail_command");
        run.failCall = wholeNumber(f["call"], where + ".fail_command.call");
        if (*run.failCall < 0) throw Bad{where + ".fail_command.call counts from 0"};
        run.failCode = (int)wholeNumber(f["code"], where + ".fail_command.code");
    }
    return run;
}

// The line and column (from 1; columns count characters, not UTF-8 continuation bytes) of the
// byte at `at`.
std::string lineAndColumn(const std::string &text, size_t at) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((text[i] & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The byte offset of the nth (from 1) '[' or '{' outside strings, in text that the JSON parser
// has read past it, so strings there are well formed.
size_t nthOpening(const std::string &text, size_t nth) {
    // In {"a[":[1]} the second opening is at offset 6; the bracket at offset 3 is inside a string
    // and is not counted.
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (ch == '\\') ++i;
            else if (ch == '"') inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if ((ch == '[' || ch == '{') && --nth == 0) {
            return i;
        }
    }
    return text.size();
}

}  // namespace

Json parseScriptJson(const std::string &text) {
    // The parser itself is iterative; it reports each opening and closing, and an opening one
    // level too deep stops it before the value is built.
    int depth = 0;
    // Unlike `depth`, this never goes down: [[1],[2]] reaches depth 2 but 3 openings, and
    // nthOpening needs the count over the whole text.
    size_t opened = 0;
    auto bound = [&](int, Json::parse_event_t event, Json &) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
            ++opened;
            if (++depth > kMaxScriptNesting) throw NestedTooDeep{opened};
        } else if (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end) {
            --depth;
        }
        // Returning false would make the parser drop the value.
        return true;
    };
    try {
        return Json::parse(text, bound);
    } catch (NestedTooDeep &deep) {
        // `at` arrives as the number of the opening and leaves as its byte offset. Catching by
        // reference and rethrowing with a plain `throw` keeps the change.
        deep.at = nthOpening(text, deep.at);
        throw;
    }
}

// On failure the result is empty and *error holds the reason without the path; `error` must not be
// null.
std::optional<Script> loadScript(const std::string &path, std::string *error) {
    std::string text;
    if (!readInputFile(path, text, *error)) {
        if (*error == kCannotOpen || *error == kCannotRead) *error = "cannot be read";
        return std::nullopt;
    }
    Json doc;
    try {
        doc = parseScriptJson(text);
    } catch (const NestedTooDeep &deep) {
        *error = "is nested deeper than " + std::to_string(kMaxScriptNesting) + " levels at " +
                 lineAndColumn(text, deep.at);
        return std::nullopt;
    } catch (const Json::parse_error &e) {
        // The line and column of the byte where the parser gave up, counted from 1.
        size_t at = e.byte > 0 ? std::min<size_t>(e.byte - 1, text.size()) : 0;
        // The library's text has its own prefix and position before the first ": "; only what
        // follows is kept, as lineAndColumn already gives the place.
        std::string why = e.what();
        size_t colon = why.find(": ");
        if (colon != std::string::npos) why = why.substr(colon + 2);
        *error = "is not valid JSON: " + lineAndColumn(text, at) + ": " + why;
        return std::nullopt;
    } catch (const Json::out_of_range &e) {
        // A number too large for a double (1e999) is no JSON value the script can carry.
        std::string why = e.what();
        // This exception carries no byte offset, so the message has no line or column; only the
        // bracketed prefix is cut.
        size_t colon = why.find("] ");
        *error = "is not valid JSON: " + (colon == std::string::npos ? why : why.substr(colon + 2));
        return std::nullopt;
    }
    try {
        if (!doc.is_object()) throw Bad{"the script must be an object with \"runs\""};
        onlyKeys(doc, {"runs"}, "script");
        if (!doc.contains("runs") || !doc["runs"].is_array())
            throw Bad{"the script needs a \"runs\" list"};
        Script s;
        // An empty "runs" list is accepted and gives a Script without runs.
        for (size_t i = 0; i < doc["runs"].size(); ++i)
            s.runs.push_back(parseRun(doc["runs"][i], "runs[" + std::to_string(i) + "]"));
        return s;
    } catch (const Bad &b) {
        *error = b.why;
        return std::nullopt;
    }
}

}  // namespace qh
