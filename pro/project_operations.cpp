// The Layout plug-in's Load, Save and target operations on project files (the format itself
// lives in projectfile/).
#include "pro/project_operations.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/files.h"
#include "pro/messages.h"
#include "pro/state.h"
#include "projectfile/format.h"

namespace qpro {

namespace {

constexpr int kPathBuffer = kNameBuffer + 8; // a name and ".qdl"

// The six name buffers in the order of the file's name fields.
char *nameField(int k) {
    char *fields[PROJECT_NAME_FIELDS] = {gPro.sceneFileName,  gPro.objectFileName,
                                         gPro.targetFileName, gPro.motionFileName,
                                         gPro.morphObjectFileName, gPro.morphEnvelopeFileName};
    return fields[k];
}

bool allZero(const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// The stored record of `slot`, or null when the file has none or it is 40 zero bytes (which
// leaves the slot as it was).
const unsigned char *storedRecord(const ProjectView &view, int slot) {
    if (!view.hasFlag || view.settingsFlag == 0 || slot >= view.recordCount) return nullptr;
    const unsigned char *rec = view.records + (size_t)slot * PROJECT_RECORD_BYTES;
    return allZero(rec, PROJECT_RECORD_BYTES) ? nullptr : rec;
}

// Whether the stored records hold finite values wherever their slots read floating point: each
// slot is read by its own kind, whatever type code its record carries, so a float or vector
// slot must not take a NaN or an infinity from a record that calls itself something else.
bool recordsFinite(const ProjectView &view) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const unsigned char *rec = storedRecord(view, slot);
        if (!rec) continue;
        int doubles = gPro.settingKinds[slot] == QDL_TYPE_FLOAT    ? 1
                      : gPro.settingKinds[slot] == QDL_TYPE_VECTOR ? 3
                                                                   : 0;
        for (int k = 0; k < doubles; ++k) {
            double v;
            memcpy(&v, rec + 8 + 8 * k, sizeof v);
            if (!isfinite(v)) return false;
        }
    }
    return true;
}

// Everything a load needs that may fail, obtained before anything in memory changes.
struct LoadPlan {
    CoordinateSet *loaded = nullptr;
    CoordinateSet *working = nullptr;
    PanelValue *fresh[kSlotCount] = {};
};

void dropPlan(LoadPlan &plan) {
    free(plan.loaded);
    free(plan.working);
    for (PanelValue *&v : plan.fresh) free(v);
}

// The working sets are the ones the file was read into; the loaded sets are their copy.
// PRO_OK, or PRO_NO_MEMORY (the caller drops the plan).
int preparePlan(const ProjectView &view, ProjectImage &image, LoadPlan &plan) {
    plan.working = image.sets;
    image.sets = nullptr;
    if (view.setCount > 0) {
        plan.loaded = (CoordinateSet *)malloc((size_t)view.setCount * sizeof(CoordinateSet));
        if (!plan.loaded) return PRO_NO_MEMORY;
        memcpy(plan.loaded, plan.working, (size_t)view.setCount * sizeof(CoordinateSet));
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!storedRecord(view, slot) || gPro.settingValues[slot]) continue;
        plan.fresh[slot] = (PanelValue *)calloc(1, sizeof(PanelValue));
        if (!plan.fresh[slot]) return PRO_NO_MEMORY;
    }
    return PRO_OK;
}

// Puts a checked file into memory: the sets, every stored non-zero record and the names present.
void applyPlan(const ProjectView &view, LoadPlan &plan) {
    free(gPro.loadedSets);
    free(gPro.workingSets);
    gPro.loadedSets = plan.loaded;
    gPro.workingSets = plan.working;
    gPro.coordinateSetCount = view.setCount;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const unsigned char *rec = storedRecord(view, slot);
        if (!rec) continue;
        if (!gPro.settingValues[slot]) gPro.settingValues[slot] = plan.fresh[slot];
        memcpy(gPro.settingValues[slot], rec, PROJECT_RECORD_BYTES);
    }
    for (int k = 0; k < view.nameFieldCount; ++k) {
        char *buffer = nameField(k);
        memcpy(buffer, view.fieldText[k], (size_t)view.fieldLength[k]);
        buffer[view.fieldLength[k]] = '\0';
    }
}

// The project's own file; a name of up to kNameLength characters always fits.
void projectPath(char *path) { projectFilePath(gPro.projectName, path, kPathBuffer); }

// What a failed `loadProjectFile` means to the plug-in.
int loadFailure(int loaded) {
    switch (loaded) {
        case PROJECT_LOAD_CANNOT_OPEN:
        case PROJECT_LOAD_CANNOT_READ: return PRO_CANNOT_OPEN;
        case PROJECT_LOAD_NO_MEMORY: return PRO_NO_MEMORY;
        default: return PRO_MALFORMED;
    }
}

// One failure line with the file's name.
void showFailure(const char *format, const char *path, const char *detail = nullptr) {
    char text[2 * kPathBuffer + 128];
    snprintf(text, sizeof text, format, path, detail);
    showInfo(text);
}

}  // namespace

void targetPath(const char *name, char *path, int size) {
    char copy[kNameBuffer];
    copyName(copy, name);
    char *cut = strstr(copy, ".qdl");
    if (cut) *cut = '\0';
    projectFilePath(copy, path, (size_t)size);
}

int loadProject() {
    char path[kPathBuffer];
    projectPath(path);
    ProjectImage image;
    ProjectView view;
    int loaded = loadProjectFile(path, &image, &view);
    if (loaded != PROJECT_LOAD_OK) return loadFailure(loaded);
    if (!recordsFinite(view)) {
        releaseProjectImage(&image);
        return PRO_MALFORMED;
    }
    LoadPlan plan;
    int prepared = preparePlan(view, image, plan);
    if (prepared != PRO_OK) {
        dropPlan(plan);
        releaseProjectImage(&image);
        return prepared;
    }
    applyPlan(view, plan);
    releaseProjectImage(&image);
    // Production uses the motion file the loaded project names (or, for a file that names none,
    // the name kept from before), as the configure panel would show it.
    gPro.motionFileGiven = gPro.motionFileName[0] != '\0' ? 1 : 0;
    char text[128];
    snprintf(text, sizeof text, "Project has been loaded (%d Coordinates Sets)!", (int)view.setCount);
    showInfo(text);
    return PRO_OK;
}

int saveProject() {
    char path[kPathBuffer];
    projectPath(path);
    ReplacementFile out;
    if (replacementOpen(&out, path) != 0) {
        showFailure("Cannot create project file %s!", path);
        return PRO_CANNOT_CREATE;
    }
    const char *names[PROJECT_NAME_FIELDS];
    for (int k = 0; k < PROJECT_NAME_FIELDS; ++k) names[k] = nameField(k);
    bool written = writeProjectHead(out.file, gPro.coordinateSetCount, gPro.loadedSets,
                                    gPro.projectName) == PROJECT_WRITE_OK &&
                   writeProjectTail(out.file, gPro.settingValues, names) == PROJECT_WRITE_OK;
    if (!written) {
        replacementAbort(&out);
        showFailure("Cannot write project file %s!", path);
        return PRO_CANNOT_WRITE;
    }
    if (replacementCommit(&out) != 0) {
        showFailure("Cannot write project file %s!", path);
        return PRO_CANNOT_WRITE;
    }
    showInfo("Project has been saved!");
    return PRO_OK;
}

int loadTarget(const char *name) {
    char path[kPathBuffer];
    targetPath(name, path, sizeof path);
    ProjectImage image;
    ProjectView view;
    int loaded = loadProjectFile(path, &image, &view);
    int failure = loaded == PROJECT_LOAD_OK ? PRO_OK : loadFailure(loaded);
    if (failure == PRO_CANNOT_OPEN) {
        showFailure("Cannot open Target file %s!", path);
        return failure;
    }
    if (failure == PRO_NO_MEMORY) {
        showFailure("Not enough memory for Target file %s!", path);
        return failure;
    }
    if (failure != PRO_OK) {
        showFailure("Invalid Target file %s: %s!", path, projectParseMessage(loaded));
        return failure;
    }
    CoordinateSet *sets = image.sets;
    image.sets = nullptr;
    releaseProjectImage(&image);
    // A file without sets keeps the previous target sets in memory, though none is counted.
    if (view.setCount != 0) {
        free(gPro.targetSets);
        gPro.targetSets = sets;
    }
    gPro.targetSetCount = view.setCount;
    showInfo("Target has been loaded!");
    return PRO_OK;
}

}  // namespace qpro
