// The module descriptor that the host reads from the plug-in: one "LayoutGeneric" server.
#include "host/module.h"
#include "pro/plugin.h"

namespace {

const ServerRecord kServers[] = {
    {"LayoutGeneric", "Quendal3DPro", layoutActivate},
    {nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" QDL_EXPORT const ModuleDescriptor _mod_descrip = {
    QDL_MODULE_SYNC, QDL_MODULE_FORMAT, QDL_MODULE_MACHINE, moduleStartup, moduleShutdown, kServers,
};
