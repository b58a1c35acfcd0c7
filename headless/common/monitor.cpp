// The progress monitor: every operation logged; on a terminal a bar with the rate and the time
// left; "stop" at the scripted step or after Ctrl-C.
#include <signal.h>

#include <chrono>
#include <cstdio>

#include "host_core.h"
#include "platform.h"

namespace qh {

namespace {

volatile sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = 1; }

struct MonitorState {
    Monitor record;
    std::string title;
    int total = 0;
    int done = 0;
    bool drawing = false;
    std::chrono::steady_clock::time_point started;
#ifdef _WIN32
    void (*previous)(int) = SIG_DFL;
#else
    struct sigaction previous {};
#endif
    bool trapping = false;
};

void draw(MonitorState &m) {
    using namespace std::chrono;
    double seconds = duration<double>(steady_clock::now() - m.started).count();
    double rate = seconds > 0 ? m.done / seconds : 0;
    int width = 30;
    int filled = m.total > 0 ? (int)((long long)width * std::min(m.done, m.total) / m.total) : 0;
    std::string bar(filled, '#');
    bar.append(width - filled, '.');
    char left[32] = "--";
    if (rate > 0 && m.total >= m.done) std::snprintf(left, sizeof left, "%.1fs", (m.total - m.done) / rate);
    std::fprintf(stderr, "\r%s [%s] %d/%d  %.1f/s  %s left ", m.title.c_str(), bar.c_str(), m.done,
                 m.total, rate, left);
    std::fflush(stderr);
}

void initMonitor(void *data, int total) {
    auto &m = *static_cast<MonitorState *>(data);
    m.total = total;
    m.done = 0;
    m.started = std::chrono::steady_clock::now();
    m.drawing = stderrIsTerminal();
    core().log.write(Json{{"ev", "monitor"}, {"op", "init"}, {"total", total}});
    // Ctrl-C during the work asks the plug-in to stop instead of killing the host.
    gInterrupted = 0;
#ifdef _WIN32
    // The runtime's signal() is how a console's Ctrl-C reaches a Windows program.
    m.previous = signal(SIGINT, onInterrupt);
    m.trapping = m.previous != SIG_ERR;
#else
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    m.trapping = sigaction(SIGINT, &sa, &m.previous) == 0;
#endif
    if (m.drawing) draw(m);
}

int stepMonitor(void *data, int increment) {
    auto &m = *static_cast<MonitorState *>(data);
    HostCore &c = core();
    m.done += increment;
    int64_t step = ++c.monitorSteps;
    int answer = 0;
    if (c.run && c.run->stopAtStep && *c.run->stopAtStep == step) answer = 1;
    if (gInterrupted) {
        gInterrupted = 0;
        answer = 1;
    }
    c.log.write(Json{{"ev", "monitor"}, {"op", "step"}, {"answer", answer}});
    if (m.drawing) draw(m);
    return answer;
}

void untrap(MonitorState &m) {
#ifdef _WIN32
    if (m.trapping) signal(SIGINT, m.previous);
#else
    if (m.trapping) sigaction(SIGINT, &m.previous, nullptr);
#endif
    m.trapping = false;
}

void doneMonitor(void *data) {
    auto &m = *static_cast<MonitorState *>(data);
    core().log.write(Json{{"ev", "monitor"}, {"op", "done"}});
    if (m.drawing) std::fprintf(stderr, "\n");
    m.drawing = false;
    untrap(m);
}

Monitor *createMonitor(const char *title, const char *) {
    auto *m = new MonitorState;
    m->title = title ? title : "";
    m->record = Monitor{m, initMonitor, stepMonitor, doneMonitor};
    core().log.write(Json{{"ev", "monitor"}, {"op", "create"}, {"title", m->title}});
    return &m->record;
}

void destroyMonitor(Monitor *monitor) {
    if (!monitor) return;
    auto *m = static_cast<MonitorState *>(monitor->data);
    core().log.write(Json{{"ev", "monitor"}, {"op", "destroy"}});
    if (m->drawing) std::fprintf(stderr, "\n");
    untrap(*m);
    delete m;
}

DynamicMonitorFuncs gMonitors = {createMonitor, destroyMonitor};

}  // namespace

DynamicMonitorFuncs *monitorService() { return &gMonitors; }

}  // namespace qh
