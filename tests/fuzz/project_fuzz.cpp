// Fuzzes the project file parser: any bytes must parse or be refused without reading past the
// buffer, and every view it hands back must lie inside the buffer.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "projectfile/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (int headOnly = 0; headOnly < 2; ++headOnly) {
        ProjectView v;
        if (parseProject(data, size, headOnly, &v) != PROJECT_PARSE_OK) continue;
        const uint8_t *end = data + size;
        assert(v.setCount >= 0 && v.sets + (size_t)v.setCount * 24 <= end);
        for (int32_t i = 0; i < v.setCount; ++i) (void)projectSetAt(&v, i);
        if (v.hasName) assert((const uint8_t *)v.name + v.nameLength < end);
        if (v.recordCount) assert(v.records + (size_t)v.recordCount * 40 <= end);
        for (int k = 0; k < v.nameFieldCount; ++k)
            assert(v.fieldLength[k] <= 255 && (const uint8_t *)v.fieldText[k] + v.fieldLength[k] < end);
    }
    return 0;
}
