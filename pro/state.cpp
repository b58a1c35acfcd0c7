// The module-level state record and its small readers.
#include "pro/state.h"

#include "pro/settings.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace qpro {

namespace {

// The real clock: the calendar time in whole seconds.
int64_t systemClock() { return (int64_t)time(nullptr); }

}  // namespace

ProState gPro;

// Clearing the records also resets `loaded` and the key pointers, so a second call frees nothing
// twice.
void releaseKeyFiles() {
    free(gPro.motion.keys);
    memset(&gPro.motion, 0, sizeof gPro.motion);
    free(gPro.envelope.keys);
    memset(&gPro.envelope, 0, sizeof gPro.envelope);
}

void resetProState() {
    for (int slot = 0; slot < kSlotCount; ++slot) free(gPro.settingValues[slot]);
    free(gPro.loadedSets);
    free(gPro.workingSets);
    free(gPro.targetSets);
    releaseKeyFiles();
    // Must follow the frees, since it overwrites the pointers. It also restores the generator's
    // initial state and drops a replaced clock; control and message pointers are cleared without
    // being freed.
    gPro = ProState{};
}

int64_t currentTime() { return gPro.clock ? gPro.clock() : systemClock(); }

// `slot` is not checked and must lie within 0 to kSlotCount - 1.
int32_t settingInteger(int slot) {
    const PanelValue *v = gPro.settingValues[slot];
    return v ? v->integer : 0;
}

// A single number is kept in the first component of the vector.
double settingFloat(int slot) {
    const PanelValue *v = gPro.settingValues[slot];
    return v ? v->vec[0] : 0.0;
}

void settingVector(int slot, double out[3]) {
    const PanelValue *v = gPro.settingValues[slot];
    for (int i = 0; i < 3; ++i) out[i] = v ? v->vec[i] : 0.0;
}

void readRanges(SettingRanges *r) {
    settingVector(SLOT_START_COORD, r->coordStart);
    settingVector(SLOT_END_COORD, r->coordEnd);
    settingVector(SLOT_START_SCALING, r->scaleStart);
    settingVector(SLOT_END_SCALING, r->scaleEnd);
    settingVector(SLOT_START_ORIENT, r->orientStart);
    settingVector(SLOT_END_ORIENT, r->orientEnd);
}

PanelValue textValue(char *buffer) {
    PanelValue v;
    memset(&v, 0, sizeof v);
    tvSetText(&v, buffer, kNameLength);
    return v;
}

// `buffer` needs kNameBuffer bytes: a text of 300 characters leaves 255 and the terminator at
// index 255. A null text gives an empty name.
void copyName(char *buffer, const char *text) {
    size_t n = text ? strnlen(text, kNameLength) : 0;
    if (n) memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace qpro
