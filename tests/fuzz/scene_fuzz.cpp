// Fuzzes the Layout host's scene reader: any text parses or is refused with a reason.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "headless/layout/scene_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    ql::SceneInfo scene;
    std::string error;
    if (!ql::parseScene(text, scene, error)) assert(!error.empty());
    return 0;
}
