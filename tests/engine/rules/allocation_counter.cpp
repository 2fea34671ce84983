/*
 * Replaces the global operator new in its plain and non-throwing forms, counting each call in one
 * process-wide atomic. The plain deletes are replaced to free through std::free, and
 * AllocationCount reads the total. A zero-byte request asks malloc for one byte, so the result
 * does not depend on what malloc(0) returns.
 */
#include "tests/engine/rules/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
    // Relaxed order is enough, since only the total is read and no other data depends on it.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// Libraries (Hyperscan) allocate with the non-throwing form and free with the plain delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace trevalon::testing {

long AllocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

}  // namespace trevalon::testing
