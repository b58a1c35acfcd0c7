// Scene production: the order of the copies, their opening and closing positions and frames,
// the variation ramps, and the calls that write the scene file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pro/coordinates.h"
#include "pro/plugin.h"
#include "pro/scene_writer.h"
#include "pro/settings.h"
#include "pro/state.h"
#include "pro/project_operations.h"

namespace qpro {

namespace {

// How the copies are spread over time: groups of `size` copies, each closing `step` frames
// before the one before it; unbounded groups draw each copy's start frame instead.
struct Transition {
    bool unbounded;
    int64_t size;
    int64_t step;
};

// Everything production reads once, before the first copy.
struct ProductionSettings : SettingRanges {
    int32_t count;             // N
    int32_t start, end;        // S and E
    int32_t placement, transition, transitionValue, balancing, distribution;
    int32_t filter, direction;
};

ProductionSettings readProductionSettings() {
    ProductionSettings p;
    p.count = gPro.coordinateSetCount;
    p.start = settingInteger(SLOT_START_FRAME);
    p.end = settingInteger(SLOT_END_FRAME);
    p.placement = settingInteger(SLOT_PLACEMENT);
    p.transition = settingInteger(SLOT_TRANSITION);
    p.transitionValue = settingInteger(SLOT_TRANSITION_VALUE);
    p.balancing = settingInteger(SLOT_BALANCING);
    p.distribution = settingInteger(SLOT_DISTRIBUTION);
    p.filter = settingInteger(SLOT_FILTER);
    p.direction = settingInteger(SLOT_DIRECTION);
    readRanges(&p);
    return p;
}

bool sortsByAxis(const ProductionSettings &p) { return p.filter >= FILTER_X && p.filter <= FILTER_Z; }
bool runsBackwards(const ProductionSettings &p) {
    return sortsByAxis(p) && p.direction == DIRECTION_POSITIVE;
}

// A name that a "LoadObject" line cannot carry: the line takes the rest of itself as the name,
// without the blanks at its ends, so a name of blanks only reads as none and a line break
// inside one would end the line there.
bool blankName(const char *name) { return name[strspn(name, " \t")] == '\0'; }
bool breaksTheLine(const char *name) { return strpbrk(name, "\r\n") != nullptr; }

// The settings that would make production divide by zero or write a scene without copies, or
// one that Layout cannot read back; the one line that says why, or null when production can go
// on.
const char *settingsProblem(const ProductionSettings &p) {
    if (p.count <= 0) return "No Coordinates Sets to produce a scene from!";
    if (p.end == 0) return "Ending frame must not be 0!";
    if (p.end < p.start) return "Ending frame must not be before Starting frame!";
    if (p.transition == TRANSITION_ONE_BY_ONE && p.transitionValue < 0)
        return "Transition value must not be negative!";
    if (p.placement < PLACEMENT_SINGULAR || p.placement > PLACEMENT_TRANSFORM)
        return "Invalid Placement option!";
    if (p.transition < TRANSITION_ONE_BY_ONE || p.transition > TRANSITION_CHUNKS)
        return "Invalid Transition option!";
    if (p.distribution < DISTRIBUTION_LINEAR || p.distribution > DISTRIBUTION_RANDOM)
        return "Invalid Distribution mode!";
    if (p.transition == TRANSITION_ONE_BY_ONE && p.transitionValue != 0 &&
        ((int64_t)p.end - p.start) / p.transitionValue == 0)
        return "Transition value is larger than the frame range!";
    if (blankName(gPro.objectFileName)) return "No Object file name given!";
    if (breaksTheLine(gPro.objectFileName)) return "Invalid Object file name!";
    const char *morph = gPro.morphObjectFileName;
    if (morph[0] != '\0' && (blankName(morph) || breaksTheLine(morph)))
        return "Invalid Morph object file name!";
    return nullptr;
}

// Group size and step of the transition option (integer divisions truncating toward zero).
Transition transitionFor(const ProductionSettings &p) {
    int64_t span = (int64_t)p.end - p.start;
    switch (p.transition) {
        case TRANSITION_ONE_BY_ONE:
            if (p.transitionValue == 0) {
                int64_t size = (span / 2) / p.count;
                return {false, size, size};
            }
            return {false, p.count / (span / p.transitionValue), p.transitionValue};
        case TRANSITION_ALL_AT_ONCE: return {false, 0, 0};
        default: return {true, 0, 0};
    }
}

// The hidden null parent and, when there is one, the hidden morph target: keyless blocks.
void writeHiddenBlocks(SceneWriter *w, const ProductionSettings &p) {
    const double zero[3] = {0, 0, 0};
    writeObjectBlock(w, BLOCK_NULL, "", p.start, p.end, zero, zero, 0, zero, zero);
    writeObjectTrailer(w);
    if (gPro.morphObjectFileName[0] != '\0') {
        writeObjectBlock(w, BLOCK_MORPH_TARGET, gPro.morphObjectFileName, p.start, p.end, zero,
                         zero, 0, zero, zero);
        writeObjectTrailer(w);
    }
}

// The next target of "Transform": the cursor advances before use and, at the last target,
// wraps to the first with balancing "ON" or stays there with "OFF".
int32_t nextTarget(const ProductionSettings &p, int32_t *cursor) {
    int32_t last = gPro.targetSetCount - 1;
    if (*cursor == last) *cursor = p.balancing == BALANCING_ON ? 0 : last;
    else ++*cursor;
    return runsBackwards(p) ? last - *cursor : *cursor;
}

// Opening and closing positions of copy `i` under the placement option.
void placeCopy(const ProductionSettings &p, int32_t i, int32_t *cursor, double open[3],
               double close[3]) {
    const CoordinateSet &w = gPro.workingSets[i];
    const double at[3] = {w.x, w.y, w.z};
    switch (p.placement) {
        case PLACEMENT_SINGULAR:
            memcpy(open, p.coordStart, 3 * sizeof(double));
            memcpy(close, at, 3 * sizeof(double));
            break;
        case PLACEMENT_SCATTERED:
            memcpy(open, at, 3 * sizeof(double));
            memcpy(close, at, 3 * sizeof(double));
            break;
        case PLACEMENT_RANDOM:
            for (int a = 0; a < 3; ++a)
                open[a] = randomBetween(p.coordStart[a], p.coordEnd[a], &gPro.random);
            for (int a = 0; a < 3; ++a)
                close[a] = randomBetween(p.coordStart[a], p.coordEnd[a], &gPro.random);
            break;
        default: {
            const CoordinateSet &t = gPro.targetSets[nextTarget(p, cursor)];
            memcpy(open, at, 3 * sizeof(double));
            close[0] = t.x;
            close[1] = t.y;
            close[2] = t.z;
            break;
        }
    }
}

// The start frame of a copy of an unbounded group, drawn between `lower` and E.  The draw runs
// from -|lower| to |E|, so with a negative E it can pass E; a copy that opened after it closed
// would fly in after it landed, so a start frame past E is E.  For E >= 0 no draw passes E.
int32_t drawnStartFrame(int32_t lower, int32_t end) {
    int32_t frame = truncateToInt32(randomBetween(lower, end, &gPro.random));
    return frame > end ? end : frame;
}

// Writes one block per copy, in the order the filter gives, with its group's closing frame.
void writeCopies(SceneWriter *w, const ProductionSettings &p) {
    Transition tr = transitionFor(p);
    int32_t savedStart = p.start;
    if (p.transition == TRANSITION_RANDOM) hostRandomSeed(&gPro.random, (uint32_t)currentTime());
    double scaleStep[3], orientStep[3];
    for (int a = 0; a < 3; ++a) {
        scaleStep[a] = (p.scaleEnd[a] - p.scaleStart[a]) / p.count;
        orientStep[a] = (p.orientEnd[a] - p.orientStart[a]) / p.count;
    }
    int64_t groupIndex = 0, groupCounter = 0;
    int32_t cursor = 0;
    // A failed write or a value out of range has already lost the scene: stop there.
    for (int32_t k = 0; k < p.count && !w->sink.failed; ++k) {
        int32_t i = runsBackwards(p) ? p.count - 1 - k : k;
        if (!tr.unbounded && groupCounter == tr.size) {
            ++groupIndex;
            groupCounter = 0;
        } else {
            ++groupCounter;
        }
        int32_t startFrame = tr.unbounded ? drawnStartFrame(savedStart, p.end) : p.start;
        double open[3], close[3], scale[3], rotation[3];
        placeCopy(p, i, &cursor, open, close);
        for (int a = 0; a < 3; ++a) {
            scale[a] = p.scaleStart[a] + i * scaleStep[a];
            rotation[a] = p.orientStart[a] + i * orientStep[a];
        }
        int32_t closingFrame = (int32_t)((int64_t)p.end - tr.step * groupIndex);
        writeObjectBlock(w, BLOCK_COPY, gPro.objectFileName, startFrame, closingFrame, open, close,
                         p.distribution, scale, rotation);
        writeObjectTrailer(w);
    }
}

void showNamed(const char *format, const char *name) {
    char text[kNameBuffer + 64];
    snprintf(text, sizeof text, format, name);
    showInfo(text);
}

// Takes the working sets afresh from the loaded ones, sorted when a filter axis is chosen.
void prepareWorkingSets(const ProductionSettings &p) {
    memcpy(gPro.workingSets, gPro.loadedSets, (size_t)p.count * sizeof(CoordinateSet));
    if (sortsByAxis(p)) sortCoordinateSets(gPro.workingSets, p.count, p.filter);
}

// Loads the target sets of "Transform", sorted like the copies; PRO_OK, or after one line the
// target file's code or PRO_REFUSED when there are none to move to.
int prepareTargets(const ProductionSettings &p) {
    int loaded = loadTarget(gPro.targetFileName);
    if (loaded != PRO_OK) return loaded;
    if (gPro.targetSetCount <= 0) {
        showInfo("No Target Coordinates Sets for the Transform placement!");
        return PRO_REFUSED;
    }
    if (sortsByAxis(p)) sortCoordinateSets(gPro.targetSets, gPro.targetSetCount, p.filter);
    return PRO_OK;
}

}  // namespace

int produceScene() {
    gPro.seedCounter = 0;
    gPro.lastKeyFrame = -1;
    ProductionSettings p = readProductionSettings();
    if (const char *problem = settingsProblem(p)) {
        showInfo(problem);
        return PRO_REFUSED;
    }
    prepareWorkingSets(p);
    showNamed("Scene %s is being produced...", gPro.sceneFileName);
    if (p.placement == PLACEMENT_TRANSFORM) {
        int targets = prepareTargets(p);
        if (targets != PRO_OK) return targets;
    }

    // The motion and envelope files are read afresh, once, by this production.
    releaseKeyFiles();
    SceneSettings sceneSettings = readSceneSettings();
    SceneWriter writer;
    int opened = openSceneFile(&writer, gPro.sceneFileName, &sceneSettings, p.start, p.end);
    if (opened != PRO_OK) {
        if (gPro.sceneFileName[0] == 0) showInfo("No Scene file name given!");
        else showNamed("Cannot create Scene file %s!", gPro.sceneFileName);
        return opened;
    }
    writeHiddenBlocks(&writer, p);
    writeCopies(&writer, p);
    releaseKeyFiles();
    int closed = closeSceneFile(&writer);
    if (closed != PRO_OK) {
        // The previous scene file stays as it was, and Layout is not asked to load anything.
        if (closed == PRO_OUT_OF_RANGE) showInfo(kSceneValuesOutOfRange);
        else showNamed("Cannot write Scene file %s!", gPro.sceneFileName);
        return closed;
    }
    showInfo("Scene Production completed!");
    return PRO_OK;
}

}  // namespace qpro
