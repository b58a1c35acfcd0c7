// The Layout plug-in's module-level state: everything that lives from the loading of the module
// to its unloading, in one record.
//
// The scene settings are 68 numbered slots of 40-byte value records (see settings.h); the seven
// file names sit in fixed buffers; the loaded project's coordinate sets, the target sets of the
// "Transform" placement, the random generator and the writer's running values complete it.
#pragma once

#include <stdint.h>

#include "base/random.h"
#include "host/layout_services.h"
#include "host/values.h"
#include "pro/messages.h"

namespace qpro {

constexpr int kSlotCount = 68;
constexpr unsigned char kKindNone = 200;   // a slot that holds no value
constexpr int kNameBuffer = 256;           // 255 characters and the terminator
constexpr int kNameLength = 255;           // what the panels exchange

// One key of a motion file: position, rotation (heading, pitch, bank) and scale, then the frame
// line.  Values stay 32-bit floats as read; they are widened before any arithmetic.
struct MotionKey {
    float position[3];
    float rotation[3];
    float scale[3];
    int32_t frame;
    int32_t linear; // read but never used: the keys take "Linear Velocity:" instead
    float tcb[3];
};

// One key of an envelope file.
struct EnvelopeKey {
    float value;
    int32_t frame;
    int32_t linear;
    float tcb[3];
};

// A motion or envelope file as read once per production.
template <typename Key>
struct KeyFileData {
    int loaded;                // 1 once `name` has been read into this record
    char name[kNameBuffer];
    int status;                // KeyFileStatus
    int32_t channelCount;      // the header's channel count (envelope sections copy it)
    Key *keys;                 // the keys read whole, in file order
    int32_t count;
};
typedef KeyFileData<MotionKey> MotionData;
typedef KeyFileData<EnvelopeKey> EnvelopeData;

struct ProState {
    // Scene settings: a calloc'd record per slot (or null), the control showing it while its
    // panel exists, and the control type code of its value (kKindNone for no value).
    PanelValue *settingValues[kSlotCount];
    PanelControl *settingControls[kSlotCount];
    unsigned char settingKinds[kSlotCount];

    // The seven file names.
    char projectName[kNameBuffer];
    char sceneFileName[kNameBuffer];
    char objectFileName[kNameBuffer];
    char targetFileName[kNameBuffer];
    char motionFileName[kNameBuffer];
    char morphObjectFileName[kNameBuffer];
    char morphEnvelopeFileName[kNameBuffer];

    int32_t initialised;     // the first activation has run
    int32_t projectLoaded;   // the last Load succeeded: gates Save, Configure and Produce
    int32_t motionFileGiven; // "Motion File:" was not empty when the configure panel last closed

    // The loaded project's coordinate sets as read, and production's sorted working copy.
    int32_t coordinateSetCount;
    CoordinateSet *loadedSets;
    CoordinateSet *workingSets;

    // The "Transform" placement's targets.
    int32_t targetSetCount;
    CoordinateSet *targetSets;

    HostRandom random = {HOST_RANDOM_INITIAL_STATE}; // 1 at module load
    int32_t lastKeyFrame;    // frame of the last key written in this production, -1 before any
    int32_t seedCounter;     // reseeds made by the motion keys in this production

    MotionData motion;
    EnvelopeData envelope;

    MessageFuncs *messages;  // looked up by the latest activation; used by `showInfo`
    // Seconds since 1970-01-01 00:00 UTC; null for the system's clock.  Tests replace it.
    int64_t (*clock)(void);
};

// The one state record of the module.
extern ProState gPro;

// Releases everything the state owns and puts it back as it is when the module is loaded.
void resetProState();

// The calendar time in whole seconds, as the state's clock tells it.
int64_t currentTime();

// Readers of a slot's value; a slot without a record reads as zero.
int32_t settingInteger(int slot);
double settingFloat(int slot);
void settingVector(int slot, double out[3]);

// The start and end vectors of the coordinate, scaling and orientation ranges, which production
// and the motion variation both read.
struct SettingRanges {
    double coordStart[3], coordEnd[3];
    double scaleStart[3], scaleEnd[3], orientStart[3], orientEnd[3];
};
void readRanges(SettingRanges *r);

// A text value record that lends `buffer` (kNameLength characters) to a panel control.
PanelValue textValue(char *buffer);

// Copies `text` into a name buffer, cut to kNameLength characters.
void copyName(char *buffer, const char *text);

// Frees the motion and envelope files read for a production.
void releaseKeyFiles();

}  // namespace qpro
