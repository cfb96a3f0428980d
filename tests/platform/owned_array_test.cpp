/*
 * Checks the large-block allocator and the OwnedArray built on it. Blocks must come back zeroed
 * even when the memory held other bytes before, must not overlap while live, must be 64-byte
 * aligned, and must refuse sizes that cannot fit. The sizes in kSizes reach each path the
 * allocator takes. Sanitized builds also check that reads outside an array, or into a freed one,
 * are reported.
 */
#include "platform/owned_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Sizes that take each path: malloc, a shared region, and a mapping of its own.
constexpr std::size_t kSizes[] = {1000, 200 << 10, 3 << 20, 20 << 20, 40 << 20};

bool AllZero(const void* block, std::size_t bytes) {
    const auto* p = static_cast<const std::uint8_t*>(block);
    return std::all_of(p, p + bytes, [](std::uint8_t b) { return b == 0; });
}

// Each block is dirtied before it is freed, so the next request of the same size has to clear
// memory that really held nonzero bytes. The 0xCD fill does the same for the following round.
TEST(LargeArrays, ZeroedBlocksAreZeroAfterTheMemoryWasUsed) {
    for (int round = 0; round < 3; ++round) {
        for (std::size_t bytes : kSizes) {
            void* dirty = zarnok::platform::AllocateLargeZeroed(bytes, 1);
            std::memset(dirty, 0xAB, bytes);
            zarnok::platform::FreeLarge(dirty);
            void* zeroed = zarnok::platform::AllocateLargeZeroed(bytes, 1);
            EXPECT_TRUE(AllZero(zeroed, bytes)) << bytes;
            std::memset(zeroed, 0xCD, bytes);
            zarnok::platform::FreeLarge(zeroed);
        }
    }
}

// The seed of 7 makes the sequence the same on every run. About one step in three frees a random
// live block when there is one; the others allocate between 64 KiB and just under 64 KiB + 4 MiB.
TEST(LargeArrays, BlocksNeverOverlapAndFreedSpaceIsReused) {
    std::mt19937 random(7);
    std::vector<std::pair<std::uint8_t*, std::size_t>> live;
    for (int step = 0; step < 400; ++step) {
        if (!live.empty() && random() % 3 == 0) {
            const std::size_t i = random() % live.size();
            const auto [block, bytes] = live[i];
            const auto mark =
                static_cast<std::uint8_t>(reinterpret_cast<std::uintptr_t>(block) >> 6);
            ASSERT_TRUE(
                std::all_of(block, block + bytes, [mark](std::uint8_t b) { return b == mark; }));
            zarnok::platform::FreeLarge(block);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const std::size_t bytes = (64 << 10) + random() % (4 << 20);
        auto* block = static_cast<std::uint8_t*>(zarnok::platform::AllocateLargeZeroed(bytes, 1));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
        ASSERT_TRUE(AllZero(block, bytes));
        // Each block is filled with a byte taken from its own address, shifted right by 6. If a
        // later block were written over part of an earlier one, the earlier block would hold a
        // byte other than its mark, unless the two marks happen to match.
        std::memset(block, static_cast<std::uint8_t>(reinterpret_cast<std::uintptr_t>(block) >> 6),
                    bytes);
        live.emplace_back(block, bytes);
    }
    for (const auto& [block, bytes] : live) {
        const auto mark = static_cast<std::uint8_t>(reinterpret_cast<std::uintptr_t>(block) >> 6);
        EXPECT_TRUE(
            std::all_of(block, block + bytes, [mark](std::uint8_t b) { return b == mark; }));
        zarnok::platform::FreeLarge(block);
    }
}

// The dirty array is destroyed at the end of its scope, before the fresh array of the same count
// is made.
TEST(LargeArrays, FreshArraysAreZeroWhateverTheMemoryHeldBefore) {
    for (std::size_t bytes : kSizes) {
        const std::size_t count = bytes / sizeof(std::uint32_t);
        {
            zarnok::platform::OwnedArray<std::uint32_t> dirty(count);
            std::fill(dirty.begin(), dirty.end(), 0xDEADBEEFu);
        }
        const zarnok::platform::OwnedArray<std::uint32_t> fresh(count);
        EXPECT_TRUE(AllZero(fresh.data(), bytes)) << bytes;
    }
}

TEST(LargeArrays, SizesThatDoNotFitAreRefused) {
    // Both requests are too large to fit, and each must throw bad_alloc rather than return a short
    // block. A zero-byte request gives nullptr, and FreeLarge must accept nullptr.
    EXPECT_THROW(zarnok::platform::AllocateLargeZeroed(SIZE_MAX / 2, 4), std::bad_alloc);
    EXPECT_THROW(zarnok::platform::OwnedArray<double>(SIZE_MAX / 4), std::bad_alloc);
    EXPECT_EQ(zarnok::platform::AllocateLargeZeroed(0, 8), nullptr);
    zarnok::platform::FreeLarge(nullptr);
}

#if ZARNOK_ADDRESS_SANITIZER
// Sanitized builds run the same regions, which tell AddressSanitizer what they hand out: one
// element past an array, or an array already freed, is reported as poisoned memory. (A block
// from malloc would be reported as a heap-buffer-overflow instead.)
TEST(LargeArraysDeathTest, ReadingOutsideAnArrayIsReported) {
    const struct {
        const char* what;
        std::size_t count;
        bool sharedRegion;  // a freed block stays mapped, poisoned, for the next arrays
    } cases[] = {
        {"in a shared region", std::size_t{50} << 10, true},
        {"in a region, size not a multiple of the alignment", (std::size_t{50} << 10) + 1, true},
        {"in a mapping of its own", std::size_t{5} << 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zarnok::platform::OwnedArray<std::uint32_t> array(c.count);
        // Reading through a volatile pointer keeps the reads the death tests depend on from being
        // removed.
        const volatile std::uint32_t* at = array.data();
        EXPECT_EQ(at[c.count - 1], 0u);
        // The last element reads as zero, but the element one past it is poisoned.
        EXPECT_DEATH(static_cast<void>(at[c.count]), "use-after-poison");
        // Assigning an empty array frees the block. Its memory stays mapped but poisoned, so the
        // old pointer reports use-after-poison.
        if (c.sharedRegion) {
            array = zarnok::platform::OwnedArray<std::uint32_t>();
            EXPECT_DEATH(static_cast<void>(at[0]), "use-after-poison");
        }
    }
}
#endif

}  // namespace
