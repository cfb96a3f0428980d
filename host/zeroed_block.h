#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// Array storage of the mesh. Blocks come from calloc: a large block is fresh memory from the
// system that is already zero, so zeroing costs nothing until the plug-in writes the elements.
namespace host_detail {

inline void* AllocateZeroed(std::size_t count, std::size_t size) {
    if (count == 0)
        return nullptr;
    void* block = std::calloc(count, size);  // calloc checks count * size for overflow
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

inline void FreeBlock(void* block) noexcept {
    std::free(block);
}

// A new zeroed array of newCount elements; with keep, the first min(oldCount, newCount)
// elements of `old` are copied over. `old` is freed.
template <class T>
T* Reallocate(T* old, int oldCount, int newCount, bool keep) {
    T* fresh = static_cast<T*>(AllocateZeroed(static_cast<std::size_t>(newCount), sizeof(T)));
    if (keep && old != nullptr && fresh != nullptr)
        std::memcpy(static_cast<void*>(fresh), old,
                    static_cast<std::size_t>(std::min(oldCount, newCount)) * sizeof(T));
    FreeBlock(old);
    return fresh;
}

}  // namespace host_detail
