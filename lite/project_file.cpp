// The Modeler's project file writer and reader.  The writer replaces the file only once every
// byte is written; the reader checks the whole layout against the file's size before it takes
// anything.
#include "lite/project_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/files.h"
#include "lite/messages.h"
#include "lite/state.h"
#include "projectfile/format.h"

namespace qlite {

namespace {

// One error line that names the file.
void showFileError(const char *what, const char *path, const char *why) {
    char message[PROJECT_NAME_BYTES + 256];
    if (why)
        snprintf(message, sizeof message, "%s %s: %s.", what, path, why);
    else
        snprintf(message, sizeof message, "%s %s.", what, path);
    showError(message);
}

}  // namespace

int saveProjectFile(const char *name, int32_t copyCount) {
    char path[PROJECT_NAME_BYTES + 8];
    if (projectFilePath(name, path, sizeof path) != PROJECT_PATH_OK) {
        showFileError("Could not write project file", name, "the name is too long");
        return LITE_FILE_FAILED;
    }
    if (copyCount < 0 || !gLite.copyLocations) copyCount = 0;
    if (copyCount > gLite.copyCount) copyCount = gLite.copyCount;
    ReplacementFile file;
    if (replacementOpen(&file, path) != 0) {
        showFileError("Could not write project file", path, nullptr);
        return LITE_FILE_FAILED;
    }
    if (writeProjectHead(file.file, copyCount, gLite.copyLocations, gLite.projectName) != 0) {
        replacementAbort(&file);
        showFileError("Could not write project file", path, nullptr);
        return LITE_FILE_FAILED;
    }
    if (replacementCommit(&file) != 0) {
        showFileError("Could not write project file", path, nullptr);
        return LITE_FILE_FAILED;
    }
    showInfo("Project has been saved!");
    return LITE_OK;
}

int writeProjectFile(const char *name, int32_t copyCount) {
    return saveProjectFile(name, copyCount) == LITE_OK ? 1 : 0;
}

int readProjectFile(const char *name) {
    char path[PROJECT_NAME_BYTES + 8];
    if (projectFilePath(name, path, sizeof path) != PROJECT_PATH_OK) {
        showFileError("Could not open project file", name, "the name is too long");
        return LITE_FILE_FAILED;
    }
    ProjectImage image;
    ProjectView view;
    int loaded = loadProjectFile(path, &image, &view);
    int result = LITE_FILE_FAILED;
    if (loaded == PROJECT_LOAD_CANNOT_OPEN) {
        showFileError("Could not open project file", path, nullptr);
    } else if (loaded == PROJECT_LOAD_CANNOT_READ || loaded == PROJECT_LOAD_NO_MEMORY) {
        showFileError("Could not read project file", path, nullptr);
    } else if (loaded != PROJECT_LOAD_OK) {
        showFileError("Malformed project file", path, projectParseMessage(loaded));
    } else if (view.nameLength > PROJECT_NAME_MAX) {
        showFileError("Project file", path, "the stored name is longer than 287 characters");
    } else {
        // The name stored inside is where the file was first saved; a moved or copied project
        // keeps the name it was loaded from, so later saves land beside it.
        size_t length = strlen(name);
        if (length <= PROJECT_NAME_MAX) memmove(gLite.projectName, name, length + 1);
        showInfo("Project has been loaded!");
        result = LITE_OK;
    }
    releaseProjectImage(&image);
    return result;
}

}  // namespace qlite
