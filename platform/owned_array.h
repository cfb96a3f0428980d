#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

#include "platform/export.h"

namespace platform {

// Storage for large arrays. Big blocks are aligned and asked to be backed by huge pages, since
// the first write to freshly mapped 4 KiB pages costs far more than the decoding that fills them.
ZARNOK_API void* AllocateLarge(std::size_t bytes);
// count * size bytes of zeros (nullptr for none); bad_alloc when the product overflows.
ZARNOK_API void* AllocateLargeZeroed(std::size_t count, std::size_t size);
// Frees a block of either; nullptr is ignored.
ZARNOK_API void FreeLarge(void* block) noexcept;

// A fixed-size array of trivial elements allocated once at its final size. Elements are left
// uninitialised: every user fills the whole array.
template <class T>
class OwnedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    OwnedArray() = default;
    explicit OwnedArray(std::size_t count) : size_(count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        if (count != 0)
            data_.reset(static_cast<T*>(AllocateLarge(count * sizeof(T))));
    }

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

}  // namespace platform
