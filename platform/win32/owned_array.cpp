#include "platform/owned_array.h"

#include <cstdlib>
#include <limits>
#include <new>

// The system heap serves every block: it takes large blocks straight from fresh, zeroed virtual
// memory itself, so calloc costs no clearing there.
namespace zarnok::platform {

void SetLargeBlockSource(LargeBlockSource) {}

void* AllocateLargeZeroed(std::size_t count, std::size_t size) {
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size)
        throw std::bad_alloc();
    if (count * size == 0)
        return nullptr;
    void* block = std::calloc(count, size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void FreeLarge(void* block) noexcept {
    std::free(block);
}

}  // namespace zarnok::platform
