// The module descriptor of the Modeler plug-in: one "CommandSequence" server, "QuendalLite/Pro".
#include "host/module.h"
#include "lite/driver.h"

namespace {

int startupQuendal() { return QDL_STARTUP_OK; }

void shutdownQuendal() {}

const ServerRecord kServers[] = {
    {QDL_CLASS_COMMAND_SEQUENCE, "QuendalLite/Pro", qlite::activateQuendal},
    {nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" QDL_EXPORT const ModuleDescriptor _mod_descrip = {
    QDL_MODULE_SYNC, QDL_MODULE_FORMAT, QDL_MODULE_MACHINE, startupQuendal, shutdownQuendal,
    kServers};
