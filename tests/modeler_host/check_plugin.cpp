/*
 * A small "CommandSequence" plug-in for driving the Modeler host end to end.  Each activation
 * follows the plan in the file named by the environment variable QDL_CHECK_PLAN, one step per
 * line, and reports what it sees through "Info Messages" (so it lands in the host's log):
 *
 *   cmd NAME MODE ARG...   executes a command; ARG is f:1.5, s:TEXT, v:x,y,z, i:5 or l:MASK;
 *                          reports "NAME -> result"
 *   count SEL              reports "count SEL points P polygons Q"
 *   scan SEL               reports "scan SEL" and the positions of the first three points
 *   normal SEL K           reports the normal of the K-th polygon (0-based) of the selection
 *   layers                 reports "layers L mask1 F mask5 E"
 *   request TITLE          builds a requester (text "Name:", integer "Count:"), posts it and
 *                          reports what came back
 *   file                   asks the file requester and reports the answer
 *   monitor N              steps a monitor N times and reports where it stopped
 *   monitor N interrupt K  the same, raising SIGINT (as Ctrl-C does) just before step K
 *   interrupt              raises SIGINT outside any monitor
 *   error TEXT             shows TEXT through the `error` message
 *   return R               makes the activation return R (0 by default)
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/modeler_services.h"

namespace {

LookupServiceFunc gLookup;
CommandSequence *gSequence;
MessageFuncs *gMessages;
int gResult;

void report(const char *text) {
    if (gMessages) gMessages->info(text, nullptr);
}

// Parses "f:1.5", "s:TEXT", "v:1,2,3", "i:5", "l:4" into a record; text points into `word`.
bool parseArgument(char *word, RequestValue *v) {
    memset(v, 0, sizeof *v);
    if (strlen(word) < 2 || word[1] != ':') return false;
    char *body = word + 2;
    switch (word[0]) {
    case 'f':
        v->type = QDL_TYPE_FLOAT;
        v->vec[0] = strtod(body, nullptr);
        return true;
    case 's':
        tvSetText(v, body, 0);
        return true;
    case 'v':
        v->type = QDL_TYPE_VECTOR;
        return sscanf(body, "%lf,%lf,%lf", &v->vec[0], &v->vec[1], &v->vec[2]) == 3;
    case 'i':
        v->type = QDL_TYPE_INTEGER;
        v->integer = atoi(body);
        return true;
    case 'l':
        v->type = QDL_TYPE_LAYERS;
        v->integer = (int32_t)strtoul(body, nullptr, 0);
        return true;
    }
    return false;
}

void runCommand(char *rest) {
    char *name = strtok(rest, " ");
    char *mode = strtok(nullptr, " ");
    RequestValue args[8];
    int count = 0;
    char *word;
    while (count < 8 && (word = strtok(nullptr, " ")) != nullptr)
        if (!parseArgument(word, &args[count++])) report("bad argument");
    if (!name || !mode) return;
    int code = gSequence->lookupCommand(gSequence->data, name);
    RequestValue result;
    memset(&result, 0, sizeof result);
    int r = gSequence->executeCommand(gSequence->data, code, count, count ? args : nullptr,
                                      atoi(mode), &result);
    char line[256];
    snprintf(line, sizeof line, "%s -> %d", name, r);
    report(line);
}

struct ScanState {
    char text[512];
    int seen;
};

int reportPoint(void *context, const PointRecord *p) {
    ScanState *s = (ScanState *)context;
    size_t n = strlen(s->text);
    snprintf(s->text + n, sizeof s->text - n, " (%g %g %g)", p->position[0], p->position[1],
             p->position[2]);
    return ++s->seen == 3 ? 1 : 0;
}

struct NthPolygon {
    int wanted, seen;
    PolygonId id;
};

int findPolygon(void *context, const PolygonRecord *p) {
    NthPolygon *n = (NthPolygon *)context;
    if (n->seen++ == n->wanted) {
        n->id = p->id;
        return 1;
    }
    return 0;
}

void withSession(const char *what, int selection, int extra) {
    MeshEditSession *s = gSequence->beginMeshEdit(gSequence->data, 0, 0, 1);
    if (!s) {
        report("no session");
        return;
    }
    char line[600];
    if (strcmp(what, "count") == 0) {
        snprintf(line, sizeof line, "count %d points %d polygons %d", selection,
                 s->countPoints(s->state, selection, 0), s->countPolygons(s->state, selection, 0));
    } else if (strcmp(what, "scan") == 0) {
        ScanState st;
        strcpy(st.text, "scan");
        st.seen = 0;
        s->scanPoints(s->state, reportPoint, &st, selection);
        snprintf(line, sizeof line, "%s", st.text);
    } else {
        NthPolygon n = {extra, 0, nullptr};
        double v[3] = {0, 0, 0};
        if (s->scanPolygons(s->state, findPolygon, &n, selection)) s->polygonNormal(s->state, n.id, v);
        snprintf(line, sizeof line, "normal %.17g %.17g %.17g", v[0], v[1], v[2]);
    }
    s->endMeshEdit(s, 0, 0);
    report(line);
}

void reportLayers() {
    StateQueryFuncs *q = (StateQueryFuncs *)gLookup(QDL_SERVICE_STATE_QUERY, nullptr);
    if (!q) {
        report("no state query");
        return;
    }
    char line[128];
    snprintf(line, sizeof line, "layers %d mask1 %u mask5 %u", q->layerCount(), q->layerMask(1),
             q->layerMask(5));
    report(line);
}

void runRequester(const char *title) {
    DynamicRequestFuncs *d = (DynamicRequestFuncs *)gLookup(QDL_SERVICE_REQUEST, nullptr);
    if (!d) return;
    Requester *r = d->createRequester(title);
    if (!r) {
        report("requester not created");
        return;
    }
    ControlDescription desc;
    memset(&desc, 0, sizeof desc);
    desc.type = QDL_TYPE_TEXT;
    desc.data.width = 48;
    int name = d->addRequesterControl(r, "Name:", &desc);
    desc.type = QDL_TYPE_INTEGER;
    desc.data.width = 0;
    int count = d->addRequesterControl(r, "Count:", &desc);
    char line[400];
    if (name < 0 || count < 0) {
        snprintf(line, sizeof line, "control failed %d %d", name, count);
    } else {
        int ok = d->postRequester(r);
        RequestValue t, n;
        memset(&t, 0, sizeof t);
        memset(&n, 0, sizeof n);
        d->getRequesterValue(r, name, &t);
        d->getRequesterValue(r, count, &n);
        snprintf(line, sizeof line, "posted %d name %s count %d", ok, tvText(&t) ? tvText(&t) : "(null)",
                 n.integer);
    }
    d->destroyRequester(r);
    report(line);
}

void runFileRequest() {
    FileRequestFunc f = (FileRequestFunc)gLookup(QDL_SERVICE_FILE_REQUEST, nullptr);
    if (!f) return;
    char buffer[256] = "unchanged";
    int r = f("Pick", "c:\\default", "c:\\", buffer, sizeof buffer);
    char line[300];
    snprintf(line, sizeof line, "file %d %s", r, buffer);
    report(line);
}

void runMonitor(int steps, int interruptAt) {
    DynamicMonitorFuncs *m = (DynamicMonitorFuncs *)gLookup(QDL_SERVICE_MONITOR, nullptr);
    if (!m) return;
    Monitor *mon = m->createMonitor("Checking...", nullptr);
    if (!mon) return;
    mon->initMonitor(mon->data, steps);
    int i = 0;
    for (;;) {
        if (i >= steps) break;
        if (i + 1 == interruptAt) raise(SIGINT);
        if (mon->stepMonitor(mon->data, 1)) break;
        ++i;
    }
    mon->doneMonitor(mon->data);
    m->destroyMonitor(mon);
    char line[64];
    snprintf(line, sizeof line, "monitor stopped at %d", i);
    report(line);
}

void runStep(char *line) {
    char *nl = strchr(line, '\n');
    if (nl) *nl = 0;
    if (strncmp(line, "cmd ", 4) == 0) return runCommand(line + 4);
    int a = 0, b = 0;
    if (sscanf(line, "count %d", &a) == 1) return withSession("count", a, 0);
    if (sscanf(line, "scan %d", &a) == 1) return withSession("scan", a, 0);
    if (sscanf(line, "normal %d %d", &a, &b) == 2) return withSession("normal", a, b);
    if (strcmp(line, "layers") == 0) return reportLayers();
    if (strncmp(line, "request ", 8) == 0) return runRequester(line + 8);
    if (strcmp(line, "file") == 0) return runFileRequest();
    if (sscanf(line, "monitor %d interrupt %d", &a, &b) == 2) return runMonitor(a, b);
    if (sscanf(line, "monitor %d", &a) == 1) return runMonitor(a, 0);
    if (strcmp(line, "interrupt") == 0) {
        raise(SIGINT);
        return;
    }
    if (strncmp(line, "error ", 6) == 0) {
        if (gMessages) gMessages->error(line + 6, nullptr);
        return;
    }
    if (sscanf(line, "return %d", &a) == 1) gResult = a;
}

int activate(int32_t version, LookupServiceFunc lookup, void *local, void *) {
    gLookup = lookup;
    gSequence = (CommandSequence *)local;
    gMessages = (MessageFuncs *)lookup(QDL_SERVICE_MESSAGES, nullptr);
    if (version != 1 || !gSequence) return 1;
    const char *plan = getenv("QDL_CHECK_PLAN");
    FILE *f = plan ? fopen(plan, "r") : nullptr;
    if (!f) {
        report("no plan");
        return 2;
    }
    char line[1024];
    gResult = 0;
    while (fgets(line, sizeof line, f)) runStep(line);
    fclose(f);
    return gResult;
}

int startup() { return QDL_STARTUP_OK; }
void shutdown() {}

const ServerRecord kServers[] = {{QDL_CLASS_COMMAND_SEQUENCE, "HostCheck", activate},
                                 {nullptr, nullptr, nullptr}};

}  // namespace

extern "C" {
QDL_EXPORT ModuleDescriptor _mod_descrip = {QDL_MODULE_SYNC,    QDL_MODULE_FORMAT, QDL_MODULE_MACHINE,
                                            startup,            shutdown,          kServers};
}
