// Fuzzes the Layout plug-in's target load ("Transform"): any bytes either give the target sets
// (only the count and the sets are taken, every coordinate finite) or leave the previous ones.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/layout_module.h"

#include <cmath>
#include <cstring>

#include "pro/project_operations.h"

using qpro::gPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qf::layoutHost();
    qf::writeInput("target.qdl", data, size);
    qf::freshModule(qf::scratchPath("project"));
    // Previous target sets, which a refused file keeps.
    gPro.targetSets = (CoordinateSet *)malloc(sizeof(CoordinateSet));
    gPro.targetSets[0] = CoordinateSet{7, 8, 9};
    gPro.targetSetCount = 1;
    const std::string name = qf::scratchPath("target");
    if (qpro::loadTarget(name.c_str()) != qpro::PRO_OK) {
        assert(gPro.targetSetCount == 1 && gPro.targetSets[0].x == 7 && gPro.targetSets[0].z == 9);
    } else {
        assert(gPro.targetSetCount >= 0 && gPro.targetSets);
        for (int32_t i = 0; i < gPro.targetSetCount; ++i)
            assert(std::isfinite(gPro.targetSets[i].x) && std::isfinite(gPro.targetSets[i].y) &&
                   std::isfinite(gPro.targetSets[i].z));
    }
    qpro::resetProState();
    return 0;
}
