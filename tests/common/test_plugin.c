/* A tiny plug-in for the loader tests.  Compile definitions spoil one thing each:
 * BAD_SYNC, BAD_FORMAT, BAD_MACHINE, BAD_STARTUP, OTHER_CLASS.  The activation reports what it
 * was given through "Info Messages" and returns the version it received. */
#include <stdio.h>

#include "host/modeler_services.h"
#include "host/module.h"

static int startup(void) {
#ifdef BAD_STARTUP
    return 0;
#else
    return QDL_STARTUP_OK;
#endif
}

static void shutdown(void) {}

static int activate(int32_t version, LookupServiceFunc lookup, void *local, void *serverData) {
    MessageFuncs *messages = (MessageFuncs *)lookup(QDL_SERVICE_MESSAGES, 0);
    if (messages) {
        char line[96];
        snprintf(line, sizeof line, "version %d, local %s, server data %s", (int)version,
                 local ? "given" : "null", serverData ? "given" : "null");
        messages->info(line, 0);
    }
    return (int)version;
}

static const ServerRecord servers[] = {
#ifdef OTHER_CLASS
    {"SomethingElse", "Probe", activate},
#else
    {QDL_CLASS_COMMAND_SEQUENCE, "Probe", activate},
    {"LayoutGeneric", "Probe", activate},
#endif
    {0, 0, 0}};

QDL_EXPORT ModuleDescriptor _mod_descrip = {
#ifdef BAD_SYNC
    0x12345678u,
#else
    QDL_MODULE_SYNC,
#endif
#ifdef BAD_FORMAT
    3u,
#else
    QDL_MODULE_FORMAT,
#endif
#ifdef BAD_MACHINE
    0x200u,
#else
    QDL_MODULE_MACHINE,
#endif
    startup, shutdown, servers};
