// Fuzzes the Layout host's scene reader: any text parses or is refused with a reason naming the
// line; reading with and without the keys agrees, and the kept keys are the counted ones.
#include "tests/fuzz/fuzz_support.h"

#include <string>

#include "headless/layout/scene_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    ql::SceneInfo counted, kept;
    std::string error, keptError;
    bool ok = ql::parseScene(text, counted, error);
    bool keptOk = ql::parseScene(text, kept, keptError, true);
    assert(ok == keptOk);
    if (!ok) {
        assert(!error.empty() && error == keptError);
        return 0;
    }
    assert(counted.objects.size() == kept.objects.size());
    assert(counted.keyCount() == kept.keyCount() && counted.hiddenCount() == kept.hiddenCount());
    for (size_t i = 0; i < kept.objects.size(); ++i) {
        const ql::SceneObject &o = kept.objects[i];
        assert(o.motion.size() == (size_t)o.keys && counted.objects[i].motion.empty());
        assert(o.name == counted.objects[i].name);
        assert(o.parent >= 0 && (size_t)o.parent <= i);
    }
    return 0;
}
