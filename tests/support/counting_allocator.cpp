/*
 * Replaces the global operator new and delete of the program so that heap allocations can be
 * counted. The new forms go through countedAlloc, which updates a running count and the largest
 * size while the counting flag is set; the delete forms just free. A start call resets both
 * figures and then raises the flag. A stop call lowers it, and the figures stay readable until the
 * next start.
 */
#include "support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> gAllocations{0};
std::atomic<bool> gCounting{false};
std::atomic<long long> gLargest{0};

void* countedAlloc(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    long long largest = gLargest.load(std::memory_order_relaxed);
    // A failed exchange reloads largest, so the loop ends once this size is stored or another
    // thread has stored one at least as big.
    while (static_cast<long long>(size) > largest &&
           !gLargest.compare_exchange_weak(largest, static_cast<long long>(size), std::memory_order_relaxed)) {
    }
  }
  // malloc(0) may return null, which the throwing forms would report as bad_alloc, so a request
  // for zero bytes asks for one.
  return std::malloc(size ? size : 1);
}

}  // namespace

namespace kd::test {

void startCountingAllocations() {
  gAllocations = 0;
  gLargest = 0;
  gCounting = true;
}

long long stopCountingAllocations() {
  gCounting = false;
  return gAllocations.load();
}

long long countedAllocations() {
  return gAllocations.load();
}

long long largestCountedAllocation() {
  return gLargest.load();
}

}  // namespace kd::test

// Every plain form is replaced, so that each allocation and its release meet the same pair.
void* operator new(std::size_t size) {
  if (void* p = countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAlloc(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
