// Memory for tables read at random.
#include "base/tables.h"

#include <stdlib.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

// Takes requests of 2 MiB or more from posix_memalign, smaller ones from malloc.
void *randomAccessBlock(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const size_t kLargePage = (size_t)2 << 20;
    if (bytes >= kLargePage) {
        size_t whole = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void *p = nullptr;
        if (posix_memalign(&p, kLargePage, whole) != 0) return nullptr;
        // Only a hint: the block stays usable if it fails.
        madvise(p, whole, MADV_HUGEPAGE);
        return p;
    }
#endif
    // malloc(0) may return null, which would look like exhaustion.
    return malloc(bytes ? bytes : 1);
}
