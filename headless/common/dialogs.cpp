// Modal showings: requesters and panels answered from the script or on the terminal, the file
// requester's answers, and the creation-time failures a script can inject.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include "host_core.h"

namespace qh {

namespace {

// The next dialog entry of the run, or null when none is left.
const DialogEntry *headEntry() {
    HostCore &c = core();
    // Null covers both an interactive session and a used-up script, so showDialog tests c.run
    // itself before it asks for an entry. The cursor stays where it is; whoever accepts the entry
    // advances it.
    if (!c.run || c.dialogCursor >= c.run->dialogs.size()) return nullptr;
    return &c.run->dialogs[c.dialogCursor];
}

std::string inQuotes(const std::string &s) { return "\"" + s + "\""; }

// A value as a message shows it: JSON, with bytes that are not UTF-8 (typed on a terminal)
// replaced rather than thrown over.
std::string shown(const Json &v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The type code decides which field of DialogValue counts. Choices and integers both come from the
// integer field, so a choice appears as its 0-based index and not as its item text.
Json valueJson(const DialogControl &c) {
    switch (c.type) {
        case QDL_TYPE_TEXT: return c.value.text;
        case QDL_TYPE_FLOAT: return numberJson(c.value.vec[0]);
        case QDL_TYPE_VECTOR:
            return Json::array({numberJson(c.value.vec[0]), numberJson(c.value.vec[1]),
                                numberJson(c.value.vec[2])});
        case QDL_TYPE_BOOLEAN: return c.value.integer != 0;
        default: return c.value.integer;
    }
}

Json controlsJson(const std::vector<DialogControl> &controls, bool panel) {
    Json list = Json::array();
    for (size_t i = 0; i < controls.size(); ++i) {
        const DialogControl &c = controls[i];
        // "n" is the position among all controls, starting at 1, the same number that a "#N"
        // address uses.
        Json j{{"n", (int)i + 1}, {"label", c.label}, {"type", c.type}};
        if (c.type == QDL_TYPE_CHOICE) j["items"] = c.items;
        // A text line gets no "value" key at all, which tells it apart from a control whose value
        // is empty or 0.
        if (c.valueControl) j["value"] = valueJson(c);
        if (panel) {
            j["x"] = c.x;
            j["y"] = c.y;
        }
        list.push_back(std::move(j));
    }
    return list;
}

// Positions still count the skipped text lines: with a text line first and an integer second, the
// list holds one object, with "n" 2.
Json afterJson(const std::vector<DialogControl> &controls) {
    Json list = Json::array();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].valueControl)
            list.push_back(Json{{"n", (int)i + 1}, {"value", valueJson(controls[i])}});
    return list;
}

std::string trimmed(const std::string &s) {
    // Spaces alone are cut; tabs stay. For "  ab " a is 2 and b is 3, so two characters are kept.
    // A text of nothing but spaces finds no start and gives an empty string.
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string lowered(const std::string &s) {
    std::string out = s;
    // The cast matters because tolower is undefined for negative arguments, which a plain char
    // above 127 can be.
    for (char &ch : out) ch = (char)std::tolower((unsigned char)ch);
    return out;
}

// The edit distance between two texts (insertions, deletions, substitutions).
size_t editDistance(const std::string &a, const std::string &b) {
    // One row stands for the whole table: after step i, row[j] is the distance between the first i
    // characters of a and the first j of b. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1,
    // so the answer is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value for j - 1, which the loop has already overwritten in row
        // by the time it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, because it becomes the diagonal of the next column.
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string closestOnes(const std::string &wanted, const std::vector<std::string> &candidates) {
    // Compared without the spaces at both ends and without case, so "starting frame" finds
    // "Starting frame:   "; at most three, the nearest first.
    std::string w = lowered(trimmed(wanted));
    std::vector<std::pair<size_t, std::string>> scored;
    for (const std::string &c : candidates) {
        // Duplicates are found by exact text, so two labels that differ in case or in trailing
        // spaces are both kept, even though they score the same.
        bool seen = false;
        for (const auto &s : scored) seen = seen || s.second == c;
        if (!seen) scored.push_back({editDistance(w, lowered(trimmed(c))), c});
    }
    // A stable sort keeps equally near candidates in the order they were given, so the same input
    // gives the same hint. There is no distance limit: even a poor match is offered.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    if (scored.empty()) return "";
    std::string out = "did you mean ";
    size_t n = std::min<size_t>(3, scored.size());
    for (size_t i = 0; i < n; ++i) {
        // With three names the separators are ", " and then " or "; with two it is " or " alone.
        if (i) out += i + 1 == n ? " or " : ", ";
        out += "'" + scored[i].second + "'";
    }
    return out + "?";
}

// For "Load*" the first four characters are compared, and a title shorter than that does not
// match. A lone "*" compares zero characters and so matches every title.
bool titleMatches(const std::string &pattern, const std::string &title) {
    if (!pattern.empty() && pattern.back() == '*')
        return title.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == title;
}

namespace {

// The value controls that carry `label`, compared by `same`; text lines counted apart.
std::vector<int> controlsLabelled(const std::vector<DialogControl> &controls, const std::string &label,
                                  bool trim, bool *textOnly) {
    std::vector<int> found;
    std::string wanted = trim ? trimmed(label) : label;
    for (size_t i = 0; i < controls.size(); ++i) {
        std::string have = trim ? trimmed(controls[i].label) : controls[i].label;
        if (have != wanted) continue;
        if (!controls[i].valueControl) {
            // Set as soon as a text line carries the label, even if a value control carries it
            // too. The flag is not cleared here, so the caller must start it at false.
            if (textOnly) *textOnly = true;
            continue;
        }
        found.push_back((int)i);
    }
    return found;
}

// Finds the control an address names: "#N" (1-based, every control counts), or the label of
// exactly one value control: exactly, or, when no label matches exactly, with the spaces at
// both ends trimmed.  Returns the index or an explanation.
int resolveAddress(const std::vector<DialogControl> &controls, const std::string &address,
                   std::string *why) {
    // A lone "#" is still looked up as a label. Anything longer that starts with "#" is taken as a
    // number, so a label such as "#foo" cannot be used as an address.
    if (address.size() > 1 && address[0] == '#') {
        char *end = nullptr;
        long long n = std::strtoll(address.c_str() + 1, &end, 10);
        // Leftover characters, as in "#2x", are refused. A number too large for strtoll comes back
        // as the largest long long and fails the upper bound.
        if (*end || n < 1 || n > (long long)controls.size()) {
            *why = "no control " + address + " (the dialog has " +
                   std::to_string(controls.size()) + " controls)";
            return -1;
        }
        if (!controls[n - 1].valueControl) {
            *why = "control " + address + " (" + inQuotes(controls[n - 1].label) +
                   ") shows text only and takes no value";
            return -1;
        }
        // From the 1-based address to the 0-based index: "#3" gives 2.
        return (int)n - 1;
    }
    bool textOnly = false;
    std::vector<int> found = controlsLabelled(controls, address, false, &textOnly);
    // The trimmed pass runs when the exact pass met neither a value control nor a text line. An
    // exact match therefore wins over labels that differ by outer spaces, and an exactly named
    // text line is reported as such.
    if (found.empty() && !textOnly) found = controlsLabelled(controls, address, true, &textOnly);
    // One value control is enough, even when a text line has the same label.
    if (found.size() == 1) return found[0];
    if (found.size() > 1) {
        *why = "label " + inQuotes(address) + " is ambiguous: " + std::to_string(found.size()) +
               " controls carry it (address one by \"#N\")";
    } else if (textOnly) {
        *why = "label " + inQuotes(address) + " belongs to a text line, which takes no value";
    } else {
        std::vector<std::string> labels;
        for (const DialogControl &c : controls)
            if (c.valueControl) labels.push_back(c.label);
        *why = "unknown label " + inQuotes(address);
        std::string hint = closestOnes(address, labels);
        if (!hint.empty()) *why += " (" + hint + ")";
    }
    return -1;
}

// The address a recorded script uses for control `at`: its label when that names it, else "#N".
std::string addressOf(const std::vector<DialogControl> &controls, int at) {
    // The label is resolved the way a replay would do it. If two controls are labelled "Size", the
    // second is recorded as "#2". A third control labelled "#1" would resolve to the first one, so
    // it is recorded as "#3".
    std::string why;
    if (resolveAddress(controls, controls[at].label, &why) == at) return controls[at].label;
    return "#" + std::to_string(at + 1);
}

bool isNumber(const Json &v) { return v.is_number(); }

// Whether `v` is a number, or a text the C library reads whole as one; its value in `d`.
bool numberOf(const Json &v, double *d) {
    // The result in d counts when the answer is true; a text such as "12x" writes 12 there and
    // still answers false.
    if (v.is_number()) {
        *d = v.get<double>();
        return true;
    }
    if (!v.is_string()) return false;
    std::string s = v.get<std::string>();
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    // Needed because strtod converts nothing in an empty text and leaves end at its terminator,
    // which the last test would accept as a number.
    if (a == std::string::npos) return false;
    // Trailing spaces have to go, since strtod stops in front of them and the text would not count
    // as read whole.
    s = s.substr(a, b - a + 1);
    char *end = nullptr;
    *d = std::strtod(s.c_str(), &end);
    return *end == '\0';
}

// A value that is not finite: a number, or a text read as one ("nan", "inf", "1e999": typed on
// the terminal these are no JSON numbers and arrive as texts).
bool isNonFinite(const Json &v) {
    double d;
    return numberOf(v, &d) && !std::isfinite(d);
}

// A vector of three numbers, as a list or as the text of one, with a component not finite.
bool isNonFiniteVector(const Json &v) {
    std::vector<Json> parts;
    if (v.is_array()) {
        parts.assign(v.begin(), v.end());
    } else if (v.is_string()) {
        const std::string &s = v.get_ref<const std::string &>();
        if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
        // The added comma ends the last component like the others: "[1, nan, 3]" becomes "1, nan,
        // 3," and splits into three parts.
        std::string inner = s.substr(1, s.size() - 2) + ",";
        for (size_t at = 0, comma; (comma = inner.find(',', at)) != std::string::npos; at = comma + 1)
            parts.push_back(inner.substr(at, comma - at));
    }
    if (parts.size() != 3) return false;
    bool any = false;
    for (const Json &p : parts) {
        double d;
        // A component that is no number makes this answer false, so applyValue goes on to its
        // general message about the expected form.
        if (!numberOf(p, &d)) return false;
        any = any || !std::isfinite(d);
    }
    return any;
}

// Sets a control from a script value of the right kind, or explains why it cannot.
bool applyValue(DialogControl &c, const Json &v, std::string *why) {
    auto wrongKind = [&](const char *expected) {
        *why = "control " + inQuotes(c.label) + " takes " + expected + ", not " + shown(v);
        return false;
    };
    switch (c.type) {
        case QDL_TYPE_CHOICE:
            if (v.is_string()) {
                for (size_t i = 0; i < c.items.size(); ++i)
                    if (c.items[i] == v.get<std::string>()) {
                        c.value.integer = (int32_t)i;
                        return true;
                    }
                *why = "choice " + inQuotes(c.label) + " has no item " + shown(v);
                return false;
            }
            if (v.is_number_integer()) {
                int64_t i = v.get<int64_t>();
                if (i < 0 || i >= (int64_t)c.items.size()) {
                    *why = "choice " + inQuotes(c.label) + " has no item " + std::to_string(i) +
                           " (items 0 to " + std::to_string((int64_t)c.items.size() - 1) + ")";
                    return false;
                }
                c.value.integer = (int32_t)i;
                return true;
            }
            return wrongKind("an item text or index");
        case QDL_TYPE_INTEGER:
            if (!v.is_number_integer()) return wrongKind("a whole number");
            if (v.get<long long>() < INT32_MIN || v.get<long long>() > INT32_MAX) {
                *why = "control " + inQuotes(c.label) + ": " + shown(v) + " is out of range";
                return false;
            }
            c.value.integer = (int32_t)v.get<long long>();
            return true;
        case QDL_TYPE_FLOAT:
            if (isNonFinite(v)) return wrongKind("a finite number");
            if (!isNumber(v)) return wrongKind("a number");
            c.value.vec[0] = v.get<double>();
            return true;
        case QDL_TYPE_VECTOR:
            if (isNonFiniteVector(v)) return wrongKind("a vector [x, y, z] of finite numbers");
            if (!v.is_array() || v.size() != 3 || !isNumber(v[0]) || !isNumber(v[1]) ||
                !isNumber(v[2]))
                return wrongKind("a vector [x, y, z]");
            for (int k = 0; k < 3; ++k) c.value.vec[k] = v[k].get<double>();
            return true;
        case QDL_TYPE_BOOLEAN:
            if (v.is_boolean()) c.value.integer = v.get<bool>() ? 1 : 0;
            else if (v.is_number_integer() && (v == 0 || v == 1)) c.value.integer = v.get<int>();
            else return wrongKind("true, false, 0 or 1");
            return true;
        case QDL_TYPE_TEXT:
            if (!v.is_string()) return wrongKind("a text");
            // A NUL would end the text where the plug-in reads it as a C string: "ro\0cks"
            // would reach it as "ro", and a project would be saved under the wrong name.
            if (v.get_ref<const std::string &>().find('\0') != std::string::npos)
                return wrongKind("a text without a NUL character");
            c.value.text = v.get<std::string>();
            if (c.maxText > 0 && (int)c.value.text.size() > c.maxText)
                c.value.text.resize(c.maxText);
            return true;
    }
    *why = "control " + inQuotes(c.label) + " takes no value";
    return false;
}

// A choice shows all its items with the current one in brackets, as in "Low | [High]". An index
// outside the items leaves every item unbracketed.
std::string showValue(const DialogControl &c) {
    if (!c.valueControl) return "";
    if (c.type == QDL_TYPE_CHOICE) {
        std::string s;
        for (size_t i = 0; i < c.items.size(); ++i)
            s += (i ? " | " : "") + std::string((int)i == c.value.integer ? "[" : "") + c.items[i] +
                 ((int)i == c.value.integer ? "]" : "");
        return s;
    }
    if (c.type == QDL_TYPE_TEXT) return inQuotes(c.value.text);
    return valueJson(c).dump();
}

std::string controlLine(const std::vector<DialogControl> &controls, size_t i) {
    // The buffer holds the number column alone. The label is joined on as a string, so its length
    // cannot overrun the buffer.
    char line[64];
    std::snprintf(line, sizeof line, "  #%-3zu ", i + 1);
    std::string label = controls[i].label;
    // Shorter labels are padded so the values line up; a longer one is shown whole and pushes its
    // value to the right.
    if (label.size() < 40) label.append(40 - label.size(), ' ');
    return line + label + " " + showValue(controls[i]);
}

// Asks on the terminal: "#N=value" or "label=value" lines, an empty line accepts, "cancel"
// cancels a requester, "?" shows the dialog again.  Values are JSON (a bare word is taken as a
// text).  After an edit only the changed control is shown.  Ctrl-D cancels a requester and
// ends the host at a panel, which has no cancel.
Press askOnTerminal(const std::string &title, std::vector<DialogControl> &controls, bool panel) {
    std::string kind = panel ? "panel " : "requester ";
    flushRepeatedMessage();
    auto showAll = [&] {
        std::printf("\n== %s ==\n", title.c_str());
        for (size_t i = 0; i < controls.size(); ++i) std::printf("%s\n", controlLine(controls, i).c_str());
        std::printf(panel ? "#N=value or label=value; empty line closes the panel; ? shows it again\n"
                          : "#N=value or label=value; empty line accepts, \"cancel\" cancels; ? shows it again\n");
    };
    showAll();
    for (;;) {
        std::printf("> ");
        std::string line;
        if (!promptLine(line, kind + inQuotes(title))) {
            std::printf("\n");
            if (panel) fail(kExitScriptMismatch, "input ended while panel " + inQuotes(title) + " was open");
            return Press::Cancel;
        }
        if (line.empty()) return Press::Ok;
        if (line == "cancel" && !panel) return Press::Cancel;
        if (line == "?") {
            showAll();
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            std::printf("  (write #N=value or label=value)\n");
            continue;
        }
        std::string address = line.substr(0, eq), text = line.substr(eq + 1);
        if (address.size() > 1 && address[0] != '#' && std::isdigit((unsigned char)address[0]))
            address = "#" + address;
        Json v;
        try {
            v = parseScriptJson(text);
        } catch (const NestedTooDeep &) {
            std::printf("  (a value nests at most %d levels deep)\n", kMaxScriptNesting);
            continue;
        } catch (const Json::exception &) {
            v = text;  // not JSON: a bare word
        }
        std::string why;
        int at = resolveAddress(controls, address, &why);
        if (at < 0 || !applyValue(controls[at], v, &why)) std::printf("  %s\n", why.c_str());
        else std::printf("%s\n", controlLine(controls, size_t(at)).c_str());
    }
}

// A value as a recorded script gives it: a choice by its item's text, which reads for itself
// and replays the same (by its index only when another item carries the same text).
Json recordedValue(const DialogControl &c) {
    if (c.type != QDL_TYPE_CHOICE || c.value.integer < 0 || size_t(c.value.integer) >= c.items.size())
        return valueJson(c);
    const std::string &item = c.items[size_t(c.value.integer)];
    if (std::count(c.items.begin(), c.items.end(), item) != 1) return valueJson(c);
    return item;
}

// The script entry that repeats a showing: the controls whose values changed, and the press.
Json recordedEntry(const std::string &title, const std::vector<DialogControl> &before,
                   const std::vector<DialogControl> &after, Press press) {
    Json entry{{"title", title}};
    Json set = Json::object();
    if (press == Press::Ok)
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].valueControl && valueJson(after[i]) != valueJson(before[i]))
                set[addressOf(after, (int)i)] = recordedValue(after[i]);
    if (!set.empty()) entry["set"] = set;
    if (press == Press::Cancel) entry["press"] = "cancel";
    return entry;
}

}  // namespace

bool takeCreateFailure(const std::string &title) {
    const DialogEntry *e = headEntry();
    // An entry that is not this kind of failure, or is for another title, stays at the cursor for
    // a later call or for showDialog.
    if (!e || e->fail != "create" || !titleMatches(e->title, title)) return false;
    core().dialogCursor++;
    // The entry's own title is recorded, so a pattern ending in "*" stays a pattern in the
    // recorded script.
    recordDialog(Json{{"title", e->title}, {"fail", "create"}});
    return true;
}

int takeAddControlFailure(const std::string &title) {
    const DialogEntry *e = headEntry();
    // Returning 0 for "no failure" cannot be mistaken for a control, as additions are numbered
    // from 1.
    if (!e || e->fail != "add_control" || !titleMatches(e->title, title)) return 0;
    core().dialogCursor++;
    recordDialog(Json{{"title", e->title}, {"fail", "add_control"}, {"control", e->control}});
    return e->control;
}

Press showDialog(const std::string &title, std::vector<DialogControl> &controls,
                 const PanelGeometry *panel) {
    HostCore &c = core();
    // Built before any edit, so "controls" logs the values the dialog opened with; "press" and
    // "after" are added once it is answered.
    Json event{{"ev", "dialog"}, {"title", title}, {"controls", controlsJson(controls, panel)}};
    Press press;
    // Kept so that recordedEntry can tell which values the user or the script changed.
    std::vector<DialogControl> before = controls;
    if (!c.run) {
        press = askOnTerminal(title, controls, panel != nullptr);
    } else {
        const DialogEntry *e = headEntry();
        if (!e) {
            // A requester without an entry counts as cancelled, but a panel has no cancel to fall
            // back on and must stop the host.
            if (panel) fail(kExitScriptMismatch, "script ended while panel " + inQuotes(title) + " was open");
            press = Press::Cancel;
        } else {
            // A failure entry still at the head means that the creation it was meant for did not
            // take it, so script and plug-in have drifted apart.
            if (!e->fail.empty())
                fail(kExitScriptMismatch, "script expected the creation of " + inQuotes(e->title) +
                                              " to fail, but dialog " + inQuotes(title) + " was shown");
            if (!titleMatches(e->title, title)) {
                std::string hint = closestOnes(e->title, {title});
                fail(kExitScriptMismatch, "script expected dialog " + inQuotes(e->title) +
                                              " but the plug-in showed " + inQuotes(title) + " (" +
                                              hint + ")");
            }
            if (panel && e->press == "cancel")
                fail(kExitScriptMismatch, "panel " + inQuotes(title) + " cannot be cancelled");
            // Advanced after the title and press checks. The entry stays usable, because e points
            // into the run's list and not at the cursor.
            c.dialogCursor++;
            // Values go in by the script's order, so if "#2" and a label name the same control,
            // the later one wins. They are applied even when the entry then cancels.
            for (auto it = e->set.begin(); it != e->set.end(); ++it) {
                std::string why;
                int at = resolveAddress(controls, it.key(), &why);
                if (at < 0 || !applyValue(controls[at], it.value(), &why))
                    fail(kExitScriptMismatch, "dialog " + inQuotes(title) + ": " + why);
            }
            press = e->press == "cancel" ? Press::Cancel : Press::Ok;
        }
    }
    event["press"] = press == Press::Ok ? "ok" : "cancel";
    // After a cancel the list is empty, although controls may still hold edits, so a caller must
    // look at the returned press before it uses the values.
    event["after"] = press == Press::Ok ? afterJson(controls) : Json::array();
    if (panel) event["panel"] = Json{{"x", panel->x}, {"y", panel->y}, {"w", panel->w}, {"h", panel->h}};
    c.log.write(event);
    // Scripted showings are recorded as well as interactive ones.
    recordDialog(recordedEntry(title, before, controls, press));
    return press;
}

std::optional<std::string> answerFileRequest(const std::string &title, const std::string &name,
                                             const std::string &folder) {
    HostCore &c = core();
    std::optional<std::string> answer;
    // A name holding a NUL would reach the plug-in cut at the NUL, naming another file.
    const char *noNul = "takes a file name without a NUL character, not ";
    if (!c.run) {
        flushRepeatedMessage();
        std::printf("\n== %s ==\nfile name (initial %s in %s; empty line cancels)\n",
                    title.c_str(), name.c_str(), folder.c_str());
        for (;;) {
            std::printf("> ");
            std::string line;
            if (!promptLine(line, "the file requester " + inQuotes(title))) {
                std::printf("\n");
            } else if (line.find('\0') != std::string::npos) {
                std::printf("  file requester %s %s%s\n", inQuotes(title).c_str(), noNul,
                            shown(Json(line)).c_str());
                continue;
            } else if (!line.empty()) {
                answer = line;
            }
            break;
        }
    } else if (c.fileCursor < c.run->files.size()) {
        answer = c.run->files[c.fileCursor++];
        if (answer && answer->find('\0') != std::string::npos)
            fail(kExitScriptMismatch, "file requester " + inQuotes(title) + " " + noNul + shown(Json(*answer)));
    }
    c.log.write(Json{{"ev", "file_request"},
                     {"title", title},
                     {"name", name},
                     {"folder", folder},
                     {"answer", answer ? Json(*answer) : Json(nullptr)}});
    recordFile(answer);
    return answer;
}

}  // namespace qh
