#pragma once

// Counts heap allocations while armed. Linking counting_allocator.cpp replaces the global operator
// new and delete of that executable, so link it only into programs that measure allocations (the
// model's allocation test and its benchmark).

namespace kd::test {

// Resets the count and starts counting, on every thread.
void startCountingAllocations();
// Stops counting and returns how many allocations were made since the start.
long long stopCountingAllocations();
// The count so far, counting or not.
long long countedAllocations();
// The largest single allocation, in bytes, since counting last started.
long long largestCountedAllocation();

}  // namespace kd::test
