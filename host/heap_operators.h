#pragma once

#include <cstddef>
#include <new>

#include "platform/export.h"

// Base of classes whose instances live on the host's heap: a plug-in may create such an object
// and the host delete it (or the reverse), since both go through this library's allocator.
class ZARNOK_API MaxHeapOperators {
public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new[](std::size_t size);
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }

    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, std::size_t) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete[](void* block, std::size_t) noexcept;
    static void operator delete[](void* block, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}
};

// Blocks currently allocated through MaxHeapOperators.
ZARNOK_API std::size_t HostHeapLiveBlocks();
