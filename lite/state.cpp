// The one module-level state record and its lifecycle helpers.
#include "lite/state.h"

#include <stdlib.h>

#include "lite/messages.h"

namespace qlite {

// Everything starts zero except the generator, which starts at its load-time state.
LiteState gLite = {};

const char *const kCommandNames[COMMAND_COUNT] = {
    "SEL_HIDE", "SEL_UNHIDE", "PASTE", "SCALE", "ROTATE",    "JITTER", "TRIPLE",
    "MOVE",     "BEND",       "TWIST", "TAPER", "FIXEDFLEX", "SAVE"};

// Forgets everything, as when the module is loaded afresh.
void resetLiteState() {
    releaseCopyTables();
    gLite = LiteState{};
}

// The location and normal tables are sized together and zero-filled.
int allocateCopyTables(int count) {
    releaseCopyTables();
    if (count <= 0) return LITE_NO_MEMORY;
    gLite.copyLocations = (CoordinateSet *)calloc((size_t)count, sizeof(CoordinateSet));
    gLite.copyNormals = (CoordinateSet *)calloc((size_t)count, sizeof(CoordinateSet));
    if (!gLite.copyLocations || !gLite.copyNormals) {
        releaseCopyTables();
        return LITE_NO_MEMORY;
    }
    gLite.copyCount = count;
    return LITE_OK;
}

void releaseCopyTables() {
    free(gLite.copyLocations);
    free(gLite.copyNormals);
    gLite.copyLocations = nullptr;
    gLite.copyNormals = nullptr;
    gLite.copyCount = 0;
}

}  // namespace qlite
