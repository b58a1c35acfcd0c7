// An in-process Modeler host for the plug-in's tests.  Every host record is a table of function
// pointers that a test can replace to inject a fault; the default functions keep a small
// template mesh, answer requesters from a queue, and record every call in call order.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "host/modeler_services.h"

namespace fake {

using Vec3 = std::array<double, 3>;

// A value a test gives a requester control: a choice item or index, a number, a vector, a text.
using Value = std::variant<int, double, Vec3, std::string>;

// One command execution: name, selection mode, arguments as passed, result returned.
struct Command {
    std::string name;
    int mode;
    std::vector<RequestValue> args;
    std::vector<std::string> texts;  // the text of each string argument ("" otherwise)
    int result;
};

struct Message {
    bool error;
    std::string text;
    std::optional<std::string> second;
};

struct Control {
    std::string label;
    int type;
    std::vector<std::string> items;
    intptr_t width;
    RequestValue value;
    std::string text;  // the host's own copy of a text control's text
};

// One showing of a requester: what it held when posted and how it was closed.
struct Showing {
    std::string title;
    std::vector<Control> controls;
    bool accepted;
};

// How the next showing is answered: its expected title, ok or cancel, values to set.
struct Answer {
    std::string title;
    bool ok = true;
    std::vector<std::pair<std::string, Value>> set;
};

struct FileAnswer {
    std::optional<std::string> name;  // nullopt: cancel
};

struct FileRequestCall {
    std::string title, name, folder, bufferBefore;
    int length;
};

struct FakeHost {
    FakeHost();
    ~FakeHost();

    // ---- the template mesh (layer selection 2) ----
    std::vector<Vec3> points;
    std::vector<std::vector<int>> polygons;
    int addPoint(double x, double y, double z);
    void addPolygon(std::vector<int> pointIndexes);
    void addTriangle(Vec3 a, Vec3 b, Vec3 c);

    // ---- host records ----
    MessageFuncs messages;
    CommandSequence commands;
    MeshEditSession session;
    DynamicRequestFuncs requests;
    DynamicMonitorFuncs monitors;
    Monitor monitor;
    StateQueryFuncs stateQuery;
    FileRequestFunc fileRequest;
    WeightMapFuncs weightMapService;
    std::set<std::string> missingServices;
    std::set<std::string> unknownCommands;  // lookupCommand answers 0 for these

    // Weight maps of the template: per name, the weight of each point index that has one.
    std::map<std::string, std::map<int, double>> weightMaps;
    bool weightMapsOutOfMemory = false;  // findWeightMap answers QDL_WEIGHT_MAP_NO_MEMORY
    int weightReads = 0;                 // pointWeight calls

    // ---- scripted answers and injected faults ----
    std::vector<Answer> answers;  // consumed in order; none left: cancel
    std::vector<FileAnswer> fileAnswers;
    std::set<std::string> failCreate;                 // titles whose creation gives null
    std::map<std::string, int> failAddControl;        // title -> 1-based control that fails
    std::optional<int> stopAtStep;                    // 1-based over all monitors
    std::map<int, int> failCall;                      // 0-based command call -> code
    std::map<std::string, int> failCommand;           // every call of a name -> code
    bool noMonitor = false;                           // createMonitor gives null
    bool noSession = false;                           // beginMeshEdit gives null
    int layerCount = 10;
    uint32_t editedMask = 1;
    uint32_t emptyMask = 0;
    int clipboardPoints = 3;              // points each successful PASTE adds
    std::map<int, int> layerPoints;       // pasted points per layer (bit number)

    // ---- what happened, in call order ----
    std::vector<std::string> trace;  // "lookup:NAME", "command:NAME", "info:TEXT", ...
    std::vector<std::string> lookups;
    std::vector<Command> commandLog;
    std::vector<Message> messageLog;
    std::vector<Showing> showings;
    std::vector<FileRequestCall> fileRequests;
    std::vector<int> sessionEndCodes;
    int openSessions = 0;
    int monitorSteps = 0;
    int monitorsAlive = 0;
    std::vector<std::string> monitorTitles;

    // Helpers for tests.
    void answer(const std::string &title, std::vector<std::pair<std::string, Value>> set = {});
    void cancel(const std::string &title);
    std::vector<std::string> commandNames() const;
    std::vector<std::string> errors() const;
    std::vector<std::string> infos() const;
    const Showing *lastShowing(const std::string &title) const;
    int commandCode(const std::string &name) const;  // what lookupCommand answers
};

// The host of the running test.
FakeHost &host();

// The activation's `lookupService`.
void *lookupService(const char *name, void *reserved);

// A command's name from its code, "" when unknown.
std::string commandName(int code);

}  // namespace fake
