// Replaces the global allocation functions of the program it is linked into, so that a test can
// make memory run out at one allocation inside a host service: the Nth allocation made while a
// service body runs (qh::gServicesRunning > 0) finds no memory, as operator new would: the new
// handler is asked (a host lets its reserve go), and the allocation is tried again, fitting the
// memory the reserve held when it is no larger; otherwise, or without a handler, it throws
// std::bad_alloc (returns null in the nothrow forms).  N comes from `qt::failServiceAllocation`
// in process, or from QDL_FAIL_ALLOCATION=N in the environment of a host built with this file
// (the hosts that the tests build for that and nothing else: the installed hosts never hold
// it); with QDL_FAIL_ALLOCATION_FROM=BYTES only allocations of at least BYTES are counted.
// Allocations outside the services are never failed, nor counted.
#include "allocation_faults.h"

#include <cstdlib>
#include <new>

#include "headless/common/host_core.h"

namespace qt {

namespace {

long gFailAt = -1;         // -1: not read from the environment yet; 0: no failure
std::size_t gFrom = 0;     // the smallest allocation counted
long gCounted = 0;         // allocations counted since the last reset

long failAt() {
    if (gFailAt < 0) {
        const char *n = std::getenv("QDL_FAIL_ALLOCATION");  // getenv allocates nothing
        const char *from = std::getenv("QDL_FAIL_ALLOCATION_FROM");
        gFailAt = n ? std::strtol(n, nullptr, 10) : 0;
        if (gFailAt < 0) gFailAt = 0;
        gFrom = from ? std::strtoul(from, nullptr, 10) : 0;
    }
    return gFailAt;
}

// Whether this allocation is the one to fail.
bool failsNow(std::size_t size) {
    long at = failAt();
    if (qh::gServicesRunning <= 0 || size < gFrom) return false;
    ++gCounted;
    return at > 0 && gCounted == at;
}

void *allocate(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

// The allocation that finds no memory: returns when the released reserve holds it, else throws.
void noMemory(std::size_t size) {
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();  // throws when there is nothing left to let go
    if (size <= qh::kMemoryReserveBytes) return;
    handler();
    throw std::bad_alloc();
}

void *allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (failsNow(size)) noMemory(size);
    void *p = allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

void *allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return allocateOrThrow(size, alignment);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

void failServiceAllocation(long n, std::size_t from) {
    gFailAt = n < 0 ? 0 : n;
    gFrom = from;
    gCounted = 0;
}

long serviceAllocations() { return gCounted; }

}  // namespace qt

void *operator new(std::size_t size) { return qt::allocateOrThrow(size, 0); }
void *operator new[](std::size_t size) { return qt::allocateOrThrow(size, 0); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return qt::allocateOrNull(size, 0); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return qt::allocateOrNull(size, 0); }
void *operator new(std::size_t size, std::align_val_t a) { return qt::allocateOrThrow(size, std::size_t(a)); }
void *operator new[](std::size_t size, std::align_val_t a) { return qt::allocateOrThrow(size, std::size_t(a)); }
void *operator new(std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
    return qt::allocateOrNull(size, std::size_t(a));
}
void *operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
    return qt::allocateOrNull(size, std::size_t(a));
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
