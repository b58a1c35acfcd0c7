// Fuzzes the envelope file reader ("LWEN"): any bytes give keys read whole or none; and a
// production whose copies morph under the envelope, plain and with "Morphing:" variation,
// writes a scene the Layout host reads back or writes nothing.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/key_file_check.h"
#include "tests/fuzz/layout_module.h"

#include "pro/envelope_file.h"

using qpro::gPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qf::layoutHost();
    const std::string envelope = qf::writeInput("morph.env", data, size);
    const std::string scene = qf::scratchPath("scene.lws");
    for (int variant = 0; variant < 2; ++variant) {
        qf::freshModule(qf::scratchPath("project"));
        qf::smallProject({{0, 0, 0}, {1, 2, 3}}, scene);
        qpro::copyName(gPro.morphObjectFileName, "rock_morph.lwo");
        qpro::copyName(gPro.morphEnvelopeFileName, envelope.c_str());
        if (variant == 1) {
            using namespace qpro;
            qf::setInteger(SLOT_RANDOMIZE_MORPHING, 1);
            qf::setInteger(SLOT_MORPH_BEHAVIOR, MORPH_REPEAT);
            qf::setFloat(SLOT_MORPH_PERCENT_MIN, -20);
            qf::setFloat(SLOT_MORPH_PERCENT_MAX, 30);
            qf::setInteger(SLOT_MORPH_FRAMES_MIN, -5);
            qf::setInteger(SLOT_MORPH_FRAMES_MAX, 7);
        }

        const qpro::EnvelopeData *e = qpro::envelopeFor(envelope.c_str());
        assert(e->count >= 0 && (e->count == 0 || e->keys));
        if (e->status != qpro::KEYFILE_OK) assert(e->count == 0);
        qpro::releaseKeyFiles();
        qf::produceAndReadBack(scene);
    }
    qpro::resetProState();
    return 0;
}
