// Fuzzes the motion file reader ("LWMO"): any bytes give keys read whole or none, never a read
// past the image; and a production that uses them, plain and with every "Randomize :" variation
// and the kept motion structure, writes a scene the Layout host reads back or writes nothing.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/key_file_check.h"
#include "tests/fuzz/layout_module.h"

#include "pro/motion_file.h"

using qpro::gPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qf::layoutHost();
    const std::string motion = qf::writeInput("motion.mot", data, size);
    const std::string scene = qf::scratchPath("scene.lws");
    for (int variant = 0; variant < 2; ++variant) {
        qf::freshModule(qf::scratchPath("project"));
        qf::smallProject({{0, 0, 0}, {1, 2, 3}, {-4, 5, -6}}, scene);
        qpro::copyName(gPro.motionFileName, motion.c_str());
        gPro.motionFileGiven = 1;
        if (variant == 1) {
            using namespace qpro;
            qf::setInteger(SLOT_KEEP_MOTION, ITEM_YES);
            for (int slot : {SLOT_RANDOMIZE_SCALING, SLOT_RANDOMIZE_ORIENTATION,
                             SLOT_RANDOMIZE_POSITION, SLOT_RANDOMIZE_VELOCITY})
                qf::setInteger(slot, 1);
            qf::setInteger(SLOT_SEED_POSITION, 3);
            qf::setInteger(SLOT_SEED_SCALING, 0);
            qf::setInteger(SLOT_SEED_ORIENTATION, 5);
            qf::setVector(SLOT_START_COORD, -1, 0, 1);
            qf::setVector(SLOT_END_COORD, 2, 3, 4);
            qf::setVector(SLOT_END_SCALING, 2, 2, 2);
            qf::setVector(SLOT_END_ORIENT, 90, 45, 10);
            qf::setVector(SLOT_END_VELOCITY, 1, 1, 1);
        }

        const qpro::MotionData *m = qpro::currentMotion();
        assert(m->count >= 0 && (m->count == 0 || m->keys));
        if (m->status != qpro::KEYFILE_OK) assert(m->count == 0);
        qf::produceAndReadBack(scene);
    }
    qpro::resetProState();
    return 0;
}
