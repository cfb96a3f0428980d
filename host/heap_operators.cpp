/*
 * Routes every MaxHeapOperators allocation through malloc and each release through free, counting
 * live blocks for HostHeapLiveBlocks. The throwing new forms raise std::bad_alloc when malloc
 * fails, and the nothrow forms return nullptr. Each delete form defined here ignores its size
 * argument and treats nullptr as a no-op.
 */
#include "host/heap_operators.h"

#include <cstdlib>

namespace {

std::size_t liveBlocks = 0;

void* Allocate(std::size_t size) noexcept {
    // A zero-byte request asks for one byte, so even new of size 0 yields a distinct block that is
    // counted and later freed.
    void* block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr)
        ++liveBlocks;
    return block;
}

void Release(void* block) noexcept {
    if (block == nullptr)
        return;
    // Only non-null blocks are counted down, matching Allocate, which counts only successful
    // allocations.
    --liveBlocks;
    std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
    void* block = Allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

}  // namespace

void* MaxHeapOperators::operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* MaxHeapOperators::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* MaxHeapOperators::operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* MaxHeapOperators::operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void MaxHeapOperators::operator delete(void* block) noexcept {
    Release(block);
}
void MaxHeapOperators::operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void MaxHeapOperators::operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void MaxHeapOperators::operator delete[](void* block) noexcept {
    Release(block);
}
void MaxHeapOperators::operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
void MaxHeapOperators::operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}

std::size_t HostHeapLiveBlocks() {
    return liveBlocks;
}
