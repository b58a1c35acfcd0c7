// The one module-level state record and its lifecycle helpers.
#include "lite/state.h"

#include <stdlib.h>

namespace qlite {

// Everything starts zero except the generator, which starts at its load-time state.
LiteState g_lite = {};

const char *const kCommandNames[COMMAND_COUNT] = {
    "SEL_HIDE", "SEL_UNHIDE", "PASTE", "SCALE", "ROTATE",    "JITTER", "TRIPLE",
    "MOVE",     "BEND",       "TWIST", "TAPER", "FIXEDFLEX", "SAVE"};

// Forgets everything, as when the module is loaded afresh.
void liteResetState() {
    releaseCopyTables();
    g_lite = LiteState{};
}

// The location and normal tables are sized together and zero-filled.
int allocateCopyTables(int count) {
    releaseCopyTables();
    if (count <= 0) return -1;
    g_lite.copyLocations = (CoordinateSet *)calloc((size_t)count, sizeof(CoordinateSet));
    g_lite.copyNormals = (CoordinateSet *)calloc((size_t)count, sizeof(CoordinateSet));
    if (!g_lite.copyLocations || !g_lite.copyNormals) {
        releaseCopyTables();
        return -1;
    }
    g_lite.copyCount = count;
    return 0;
}

void releaseCopyTables() {
    free(g_lite.copyLocations);
    free(g_lite.copyNormals);
    g_lite.copyLocations = nullptr;
    g_lite.copyNormals = nullptr;
    g_lite.copyCount = 0;
}

}  // namespace qlite
