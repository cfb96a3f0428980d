// Large arrays come from regions backed by transparent huge pages. A first write to a fresh
// 4 KiB page costs a fault each; a region hands out many arrays from the same 2 MiB pages, so
// arrays smaller than a huge page (the common case: one per mesh record) share them, and a
// region that empties is kept for the next arrays.
//
// Inside a region, blocks are carved first-fit from a list of free ranges that is kept
// coalesced. Memory past a region's high-water mark has never been handed out, so it is still
// the kernel's zero fill: a block only needs clearing below that mark.
//
// Under AddressSanitizer the same code runs, and tells the sanitizer which bytes are handed
// out: everything else in a mapping is poisoned, so a read one element past an array, or of an
// array already freed, is reported as it would be for malloc's blocks.

#include "platform/owned_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#if ZARNOK_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace zarnok::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kRegionSize = std::size_t{64} << 20;
constexpr std::size_t kBlockAlign = 64;
// Below this, calloc serves the block: its heap has the small sizes covered.
constexpr std::size_t kSmallBlock = std::size_t{64} << 10;

// No-ops unless AddressSanitizer instruments the build.
void Poison(const void* start, std::size_t bytes) {
#if ZARNOK_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(start, bytes);
#else
    static_cast<void>(start), static_cast<void>(bytes);
#endif
}

void Unpoison(const void* start, std::size_t bytes) {
#if ZARNOK_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#else
    static_cast<void>(start), static_cast<void>(bytes);
#endif
}

// Unmaps memory that may be poisoned: the sanitizer's record of it is cleared first, since the
// next mapping at these addresses is someone else's.
void Unmap(void* start, std::size_t bytes) {
    Unpoison(start, bytes);
    munmap(start, bytes);
}

class Region {
public:
    explicit Region(std::size_t size) : size_(size) {
        void* base = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        mapping_ = static_cast<std::uint8_t*>(base);
        // Huge pages need 2 MiB alignment; the mapping has one huge page to spare for it.
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        base_ = mapping_ + ((kHugePage - address % kHugePage) % kHugePage);
        madvise(base_, size_, MADV_HUGEPAGE);
        free_[0] = size_;
        Poison(mapping_, size_ + kHugePage);
    }
    ~Region() { Unmap(mapping_, size_ + kHugePage); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    bool Owns(const void* block) const {
        const auto* p = static_cast<const std::uint8_t*>(block);
        return p >= base_ && p < base_ + size_;
    }

    // A zeroed block of `size` bytes taking `bytes` (size rounded up to kBlockAlign), or nullptr
    // when no free range holds it. Only `size` bytes are usable; the rest stays poisoned.
    void* Allocate(std::size_t size, std::size_t bytes) {
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second < bytes)
                continue;
            const std::size_t offset = it->first;
            const std::size_t rest = it->second - bytes;
            free_.erase(it);
            if (rest != 0)
                free_[offset + bytes] = rest;
            used_[offset] = bytes;
            Unpoison(base_ + offset, size);
            if (offset < highWater_)
                std::memset(base_ + offset, 0, std::min(size, highWater_ - offset));
            highWater_ = std::max(highWater_, offset + bytes);
            return base_ + offset;
        }
        return nullptr;
    }

    void Free(void* block) {
        const auto offset = static_cast<std::size_t>(static_cast<std::uint8_t*>(block) - base_);
        const auto found = used_.find(offset);
        if (found == used_.end())
            return;
        std::size_t start = offset;
        std::size_t bytes = found->second;
        used_.erase(found);
        Poison(base_ + start, bytes);
        auto next = free_.lower_bound(start);
        if (next != free_.end() && next->first == start + bytes) {
            bytes += next->second;
            next = free_.erase(next);
        }
        if (next != free_.begin()) {
            const auto previous = std::prev(next);
            if (previous->first + previous->second == start) {
                start = previous->first;
                bytes += previous->second;
                free_.erase(previous);
            }
        }
        free_[start] = bytes;
    }

private:
    std::uint8_t* mapping_ = nullptr;
    std::uint8_t* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t highWater_ = 0;
    std::map<std::size_t, std::size_t> free_;  // offset -> bytes, no two adjacent
    std::map<std::size_t, std::size_t> used_;  // offset -> bytes
};

// A block too large to share a region gets a mapping of its own: fresh from the system, and so
// already zero (malloc could hand back reused memory here). Huge pages cover its whole 2 MiB
// spans only: a huge page over the tail would be cleared in full for a few bytes.
class OwnMapping {
public:
    explicit OwnMapping(std::size_t bytes) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (rounded < bytes || rounded > std::numeric_limits<std::size_t>::max() - kHugePage)
            throw std::bad_alloc();
        length_ = rounded + kHugePage;
        void* base =
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        mapping_ = static_cast<std::uint8_t*>(base);
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        block_ = mapping_ + ((kHugePage - address % kHugePage) % kHugePage);
        madvise(block_, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
        Poison(mapping_, length_);
        Unpoison(block_, bytes);
    }
    ~OwnMapping() { Unmap(mapping_, length_); }
    OwnMapping(const OwnMapping&) = delete;
    OwnMapping& operator=(const OwnMapping&) = delete;

    void* Block() const { return block_; }

private:
    std::uint8_t* mapping_ = nullptr;
    std::uint8_t* block_ = nullptr;
    std::size_t length_ = 0;
};

class Regions {
public:
    void* Allocate(std::size_t bytes) {
        const std::size_t rounded = (bytes + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
        std::lock_guard lock(mutex_);
        if (rounded > kRegionSize / 4) {
            auto own = std::make_unique<OwnMapping>(bytes);
            void* block = own->Block();
            own_.emplace(block, std::move(own));
            return block;
        }
        for (const auto& region : regions_) {
            if (void* block = region->Allocate(bytes, rounded))
                return block;
        }
        regions_.push_back(std::make_unique<Region>(kRegionSize));
        return regions_.back()->Allocate(bytes, rounded);
    }

    // False when the block is not one of ours.
    bool Free(void* block) {
        std::lock_guard lock(mutex_);
        if (own_.erase(block) != 0)
            return true;
        for (const auto& region : regions_) {
            if (region->Owns(block)) {
                region->Free(block);
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Region>> regions_;
    std::map<void*, std::unique_ptr<OwnMapping>> own_;
};

// Never destroyed: blocks may be freed by static destructors that run after any of ours.
Regions& SharedRegions() {
    static Regions* regions = new Regions;
    return *regions;
}

std::atomic<LargeBlockSource> largeBlockSource{LargeBlockSource::Regions};

}  // namespace

void SetLargeBlockSource(LargeBlockSource source) {
    largeBlockSource = source;
}

void* AllocateLargeZeroed(std::size_t count, std::size_t size) {
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size)
        throw std::bad_alloc();
    const std::size_t bytes = count * size;
    if (bytes == 0)
        return nullptr;
    if (bytes >= kSmallBlock && largeBlockSource == LargeBlockSource::Regions)
        return SharedRegions().Allocate(bytes);
    void* block = std::calloc(1, bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void FreeLarge(void* block) noexcept {
    if (block == nullptr)
        return;
    if (!SharedRegions().Free(block))
        std::free(block);
}

}  // namespace zarnok::platform
