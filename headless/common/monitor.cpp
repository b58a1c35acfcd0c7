// The progress monitor: every operation logged; on a terminal a bar with the rate and the time
// left; "stop" at the scripted step or after Ctrl-C, announced by "stopped at copy K of N".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "host_core.h"
#include "platform.h"

namespace qh {

namespace {

struct MonitorState {
    Monitor record;
    std::string title;
    int total = 0;
    int done = 0;
    bool drawing = false;
    bool trapping = false;
    std::chrono::steady_clock::time_point started;
};

// The monitor whose bar is on the terminal's last line, if any.
MonitorState *gShown = nullptr;

void draw(MonitorState &m) {
    using namespace std::chrono;
    double seconds = duration<double>(steady_clock::now() - m.started).count();
    double rate = seconds > 0 ? m.done / seconds : 0;
    int width = 30;
    int filled = m.total > 0 ? (int)((long long)width * std::clamp(m.done, 0, m.total) / m.total) : 0;
    std::string bar(filled, '#');
    bar.append(width - filled, '.');
    char left[32] = "--";
    if (rate > 0 && m.total >= m.done) std::snprintf(left, sizeof left, "%.1fs", (m.total - m.done) / rate);
    std::fprintf(stderr, "\r\033[K%s [%s] %d/%d  %.1f/s  %s left", m.title.c_str(), bar.c_str(), m.done,
                 m.total, rate, left);
    std::fflush(stderr);
    gShown = &m;
}

void endLine(MonitorState &m) {
    if (gShown == &m) {
        std::fprintf(stderr, "\n");
        std::fflush(stderr);
        gShown = nullptr;
    }
    m.drawing = false;
}

void untrap(MonitorState &m) {
    if (m.trapping) trapInterruptForMonitor(false);
    m.trapping = false;
}

// "stopped at copy K of N", or "stopped at surfacing copy K of N" for the surfacing stage.
void announceStop(const MonitorState &m, bool byInterrupt) {
    std::string what = m.title.find("surfacing") != std::string::npos ? "surfacing copy" : "copy";
    hostLine(byInterrupt, "stopped at " + what + " " + std::to_string(m.done) + " of " +
                              std::to_string(m.total));
}

int answerStep(void *data, int increment) {
    auto &m = *static_cast<MonitorState *>(data);
    HostCore &c = core();
    m.done += increment;
    int64_t step = ++c.monitorSteps;
    int answer = 0;
    bool byInterrupt = m.trapping && takeMonitorInterrupt();
    if (byInterrupt || (c.run && c.run->stopAtStep && *c.run->stopAtStep == step)) answer = 1;
    if (answer) {
        c.stopAnswered = true;
        if (byInterrupt) c.interrupted = true;
    }
    c.log.write(Json{{"ev", "monitor"}, {"op", "step"}, {"answer", answer}});
    if (m.drawing) draw(m);
    if (answer) {
        recordMonitorStop(step);
        announceStop(m, byInterrupt);
    }
    return answer;
}

// The operations without a result go on when their log event cannot be made for want of
// memory: the monitor's own state never depends on it.
void initMonitor(void *data, int total) {
    auto &m = *static_cast<MonitorState *>(data);
    m.total = total;
    m.done = 0;
    m.started = std::chrono::steady_clock::now();
    m.drawing = stderrIsTerminal();
    guarded([&] { core().log.write(Json{{"ev", "monitor"}, {"op", "init"}, {"total", total}}); });
    // Ctrl-C during the work asks the plug-in to stop instead of ending the host.
    trapInterruptForMonitor(true);
    m.trapping = true;
    if (m.drawing) guarded([&] { draw(m); });
}

// A step whose answer cannot be worked out for want of memory answers "stop": the run is over.
int stepMonitor(void *data, int increment) {
    return guarded(1, [&] { return answerStep(data, increment); });
}

void doneMonitor(void *data) {
    auto &m = *static_cast<MonitorState *>(data);
    guarded([&] { core().log.write(Json{{"ev", "monitor"}, {"op", "done"}}); });
    // A Ctrl-C that came after the last step still ends the host once the run is over.
    if (m.trapping && takeMonitorInterrupt()) core().interrupted = true;
    endLine(m);
    untrap(m);
}

Monitor *createMonitor(const char *title, const char *) {
    return guarded<Monitor *>(nullptr, [&] {
        auto m = std::make_unique<MonitorState>();
        m->title = title ? title : "";
        m->record = Monitor{m.get(), initMonitor, stepMonitor, doneMonitor};
        core().log.write(Json{{"ev", "monitor"}, {"op", "create"}, {"title", m->title}});
        return &m.release()->record;
    });
}

void destroyMonitor(Monitor *monitor) {
    if (!monitor) return;
    auto *m = static_cast<MonitorState *>(monitor->data);
    guarded([&] { core().log.write(Json{{"ev", "monitor"}, {"op", "destroy"}}); });
    if (m->trapping && takeMonitorInterrupt()) core().interrupted = true;
    endLine(*m);
    untrap(*m);
    delete m;
}

DynamicMonitorFuncs gMonitors = {createMonitor, destroyMonitor};

}  // namespace

DynamicMonitorFuncs *monitorService() { return &gMonitors; }

void clearProgressLine() {
    if (!gShown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

void redrawProgressLine() {
    if (gShown && gShown->drawing) draw(*gShown);
}

}  // namespace qh
