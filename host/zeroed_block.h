#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/owned_array.h"

// Array storage of the mesh: the platform's large blocks, whose fresh memory is already zero and
// backed by huge pages, so a mesh of many vertices costs few page faults.
namespace host_detail {

inline void* AllocateZeroed(std::size_t count, std::size_t size) {
    return zarnok::platform::AllocateLargeZeroed(count, size);  // checks count * size for overflow
}

inline void FreeBlock(void* block) noexcept {
    zarnok::platform::FreeLarge(block);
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
