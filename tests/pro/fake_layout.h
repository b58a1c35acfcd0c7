// A fake Layout host for driving the plug-in's core in-process: panels and controls that behave
// like the headless host's toolkit (a new control at x = 10, y = 10 + 25 × controls already on
// the panel, zero initial values, a 1600 × 1200 display), a message service that records every
// line, and a scene loader that records its calls.  Each showing of a panel runs the next
// scripted "user" step.  Every operation sits in a replaceable table of function pointers.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/layout_services.h"
#include "host/module.h"

struct FakeControl {
    PanelControl record;  // first, so a PanelControl* is a FakeControl*
    std::string typeName;
    std::string label;
    int32_t code = 0;
    std::vector<std::string> items;
    intptr_t width = 0;
    int32_t x = 0, y = 0;
    PanelValue value{};   // integer, float, vector, boolean, choice
    std::string text;     // file fields
};

struct Panel {
    std::string title;
    std::vector<std::unique_ptr<FakeControl>> controls;
    int32_t x = 0, y = 0;
    int32_t height = -1;  // set by the plug-in; -1 while the toolkit's own height applies
    bool destroyed = false;
    int opened = 0, closed = 0;

    FakeControl &byLabel(const std::string &label);  // the one value control with this label
    FakeControl &at(int n) { return *controls.at(n - 1); }  // 1-based add order
    int32_t naturalWidth() const;
    int32_t naturalHeight() const;
};

namespace fake {

struct Message {
    std::string kind;  // "info" or "error"
    std::string text;
    std::string second;  // "(null)" when there is no second line
};

// One host call that a test checks the order of.
struct Call {
    std::string what;  // "addControl", "get", "set", "panelGet", "panelSet", "open", ...
    int control = 0;   // 1-based index on its panel
    int attribute = 0;
    int32_t value = 0;
};

using UserStep = std::function<void(Panel &)>;

struct Host {
    PanelServices panels{};
    MessageFuncs messages{};
    GenericLayout layout{};
    bool offerPanels = true;
    bool offerMessages = true;
    int32_t displayWidth = 1600, displayHeight = 1200;
    std::string failCreateTitle;  // createPanel answers null for this title
    int failAddControl = 0;       // the k-th addControl (1-based, over the host's life) fails
    int addCount = 0;

    std::vector<std::unique_ptr<Panel>> panelsMade;
    std::vector<Message> log;
    std::vector<Call> calls;
    std::vector<std::string> scenesLoaded;
    std::deque<std::pair<std::string, UserStep>> script;  // expected title and the user's step
    std::vector<std::string> unexpected;                  // showings the script did not foresee

    std::vector<std::string> infos() const;
    Panel *lastPanel(const std::string &title);
};

// The one fake host; `reset` puts it back to its defaults.
Host &host();
void reset();
LookupServiceFunc lookup();

// Queues a user step for the next showing of the panel titled `title`.
void expect(const std::string &title, UserStep step);
// Queues main-panel steps: choosing an action (with an optional project name typed first).
void mainAction(int action, const std::string &projectName = "\x01");

// Runs one activation of the plug-in with the fake host.
int activate();

// Setting a control's value as a user would.
void setText(FakeControl &c, const std::string &text);
void setInteger(FakeControl &c, int32_t v);
void setFloat(FakeControl &c, double v);
void setVector(FakeControl &c, double x, double y, double z);

}  // namespace fake
