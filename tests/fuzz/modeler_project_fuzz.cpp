// Fuzzes the Modeler plug-in's project Load: any bytes either load (the project then takes the
// name it was loaded from) or are refused with one error line and nothing changed.
#include "tests/fuzz/fuzz_support.h"

#include <cstring>
#include <string>

#include "lite/state.h"
#include "lite/project_file.h"

using namespace qlite;

namespace {

std::string gLast;  // the kind of the last message line
void info(const char *, const char *) { gLast = "info"; }
void error(const char *, const char *) { gLast = "error"; }
MessageFuncs gMessages = {info, error};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qf::quietFileOperations();
    qf::writeInput("project.qdl", data, size);
    resetLiteState();
    gLite.messages = &gMessages;
    std::strcpy(gLite.projectName, "before");
    gLast.clear();
    const std::string name = qf::scratchPath("project");
    if (readProjectFile(name.c_str()) == LITE_OK) {
        assert(gLast == "info" && name == gLite.projectName);
    } else {
        assert(gLast == "error" && std::strcmp(gLite.projectName, "before") == 0);
    }
    resetLiteState();
    return 0;
}
