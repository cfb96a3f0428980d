#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

#include "platform/export.h"

// Set when AddressSanitizer instruments this build: g++ defines the first macro, clang answers
// the feature test (and the fuzz build is clang's).
#if defined(__SANITIZE_ADDRESS__)
#define ZARNOK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARNOK_ADDRESS_SANITIZER 1
#endif
#endif

namespace zarnok::platform {

// Storage for large arrays. Big blocks are aligned and asked to be backed by huge pages, since
// the first write to freshly mapped 4 KiB pages costs far more than the decoding that fills them.
// Every fresh block is zero: memory never handed out before is zero already, so that costs
// nothing there. Under AddressSanitizer a read or write outside a block is reported.
//
// count * size bytes of zeros (nullptr for none); bad_alloc when the product overflows.
ZARNOK_API void* AllocateLargeZeroed(std::size_t count, std::size_t size);
// Frees a block; nullptr is ignored.
ZARNOK_API void FreeLarge(void* block) noexcept;

// Where blocks from 64 KiB up come from: the regions (the default), or the system heap like the
// smaller ones, to measure what the regions save (bench/allocator_bench). Blocks already handed
// out are freed correctly whatever the setting.
enum class LargeBlockSource { Regions, SystemHeap };
ZARNOK_API void SetLargeBlockSource(LargeBlockSource source);

// A fixed-size array of trivial elements allocated once at its final size, all zero.
template <class T>
class OwnedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    OwnedArray() = default;
    explicit OwnedArray(std::size_t count)
        : data_(static_cast<T*>(AllocateLargeZeroed(count, sizeof(T)))), size_(count) {}

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    std::span<T> span() { return {data(), size_}; }
    std::span<const T> span() const { return {data(), size_}; }

private:
    struct Free {
        void operator()(T* block) const noexcept { FreeLarge(block); }
    };
    std::unique_ptr<T[], Free> data_;
    std::size_t size_ = 0;
};

}  // namespace zarnok::platform
