// Fuzzes the project file parser: any bytes must parse or be refused without reading past the
// buffer, and every view it hands back must lie inside the buffer and hold what a well-formed
// file holds (finite coordinates, names that end where their length says).
#include "tests/fuzz/fuzz_support.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "projectfile/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ProjectView v;
    if (parseProject(data, size, &v) != PROJECT_PARSE_OK) return 0;
    const uint8_t *end = data + size;
    assert(v.setCount >= 0 && v.sets + (size_t)v.setCount * 24 <= end);
    for (int32_t i = 0; i < v.setCount; ++i) {
        CoordinateSet s = projectSetAt(&v, i);
        assert(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
    }
    assert(v.hasName && (const uint8_t *)v.name + v.nameLength < end && v.name[v.nameLength] == 0);
    assert(std::memchr(v.name, 0, (size_t)v.nameLength) == nullptr);
    assert(v.recordCount == 0 || v.recordCount == PROJECT_SETTING_SLOTS);
    if (v.recordCount) assert(v.records + (size_t)v.recordCount * 40 <= end);
    for (int k = 0; k < v.nameFieldCount; ++k)
        assert(v.fieldLength[k] <= 255 && (const uint8_t *)v.fieldText[k] + v.fieldLength[k] < end &&
               v.fieldText[k][v.fieldLength[k]] == 0);
    return 0;
}
