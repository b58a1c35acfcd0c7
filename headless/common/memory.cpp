// Memory that runs out: the note that ends the host after the run, and the reserve that gives
// what follows a failed allocation room to finish.
#include <cstdlib>
#include <new>

#include "host_core.h"

namespace qh {

int gServicesRunning = 0;
int gReserveReleases = 0;

namespace {

void *gReserve = nullptr;

// The new handler: the first time, the reserve goes and the allocation is tried again; after
// that the allocation fails.
void releaseReserve() {
    if (!gReserve) throw std::bad_alloc();
    std::free(gReserve);
    gReserve = nullptr;
    gReserveReleases = 1;
}

}  // namespace

void holdMemoryReserve() {
    if (gReserve || gReserveReleases) return;
    gReserve = std::malloc(kMemoryReserveBytes);
    std::set_new_handler(releaseReserve);
}

void noteOutOfMemory() {
    core().outOfMemory = true;
    noteRunFailure();
}

}  // namespace qh
