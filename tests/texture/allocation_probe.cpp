#include "tests/texture/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};
}

namespace texture_testing {

void ResetLargestAllocation() {
    largest = 0;
}
std::size_t LargestAllocation() {
    return largest;
}

}  // namespace texture_testing

// Defined in a file of their own so that they are never inlined into a caller, where GCC would
// pair free() with a `new` expression and warn.
void* operator new(std::size_t size) {
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
