// An allocation failure injected inside the host's services (see allocation_faults.cpp, which
// a test program or a test build of a host links to replace the global allocation functions).
#pragma once

#include <cstddef>

namespace qt {

// From now on the nth allocation (from 1) of at least `from` bytes made inside a service fails;
// 0 fails none.  Resets the count.
void failServiceAllocation(long n, std::size_t from = 0);

// The allocations counted inside services since the last `failServiceAllocation`.
long serviceAllocations();

}  // namespace qt
