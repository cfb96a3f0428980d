/*
 * Checks, through the replaced global operator new, how much memory DDS decoding and conversion
 * ask for in a single request. Each test resets the recorded largest request just before the call
 * it measures and reads it right after, so building the file and the expected values is not
 * counted. A refused file may allocate no more than its own size, a decoded image exactly its RGBA
 * buffer, and a PNG conversion well under that buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/texture/texture_conversion.h"
#include "tests/texture/allocation_probe.h"
#include "tests/texture/dds_writer.h"
#include "tests/texture/decode_helpers.h"

namespace {

using namespace texture_testing;

TEST(DdsAllocation, HugeDeclaredSurfacesAreRefusedBeforeAllocating) {
    struct Case {
        DdsLayout layout;
        const char* reason;
    };
    DdsLayout bc1;
    // A 16384 x 16384 BC1 surface is 4096 x 4096 blocks of 8 bytes, 134217728 bytes, against the 8
    // bytes that follow the header.
    bc1.width = bc1.height = 16384;
    DdsLayout rgba;
    // At 4 bytes per pixel this size needs 16384 * 16384 * 4 = 1073741824 bytes.
    rgba.width = rgba.height = 16384;
    rgba.pixelFlags = kPixelRgb | kPixelAlphaPixels;
    rgba.bitCount = 32;
    rgba.masks[0] = 0xFF;
    rgba.masks[3] = 0xFF000000;
    DdsLayout beyond;
    // 0x80000000 is 2147483648 per side, above the 16384 limit, so this case is refused by its
    // size rather than as truncated.
    beyond.width = beyond.height = 0x80000000;
    const Case cases[] = {
        {bc1, "truncated: pixel data (needs 134217728 bytes, has 8)"},
        {rgba, "truncated: pixel data (needs 1073741824 bytes, has 8)"},
        {beyond, "image too large (2147483648 x 2147483648, limit 16384 x 16384)"},
    };
    for (const Case& c : cases) {
        const auto file = WriteDds(c.layout, std::vector<std::uint8_t>(8, 0));
        ResetLargestAllocation();
        const auto result = DecodeExact(file);
        const std::size_t largest = LargestAllocation();
        EXPECT_EQ(result.GetError().message, c.reason);
        // The exact-size copy of the file is the largest thing allocated.
        EXPECT_LE(largest, file.size());
    }
}

TEST(DdsAllocation, DecodedImageIsTheOnlyLargeAllocation) {
    DdsLayout layout;
    layout.width = layout.height = 256;
    // 256 x 256 BC1 is 64 x 64 blocks of 8 bytes, 32768 bytes of data, while the image is 262144
    // bytes, so the image is bigger than the copy of the file.
    const auto file = WriteDds(layout, std::vector<std::uint8_t>(64 * 64 * 8, 0));
    ResetLargestAllocation();
    const auto result = DecodeExact(file);
    ASSERT_TRUE(result.Ok()) << result.GetError().message;
    EXPECT_EQ(LargestAllocation(), 256u * 256 * 4);
}

// Converting to PNG goes a strip of rows at a time: nothing near the decoded image's size is
// ever allocated, and the PNG and the measurements come out all the same.
TEST(DdsAllocation, ConversionToPngNeverHoldsTheImage) {
    DdsLayout layout;
    layout.width = layout.height = 512;
    const auto block = Bc1Block(0x001F, 0xF800, AllIndices(3));  // colour0 <= colour1: 3 is clear
    std::vector<std::uint8_t> blocks;
    for (int i = 0; i < 128 * 128; ++i)
        blocks.insert(blocks.end(), block.begin(), block.end());
    const auto file = WriteDds(layout, blocks);
    ResetLargestAllocation();
    const auto converted = zarnok::texture::ConvertDds(file, true);
    const std::size_t largest = LargestAllocation();
    ASSERT_TRUE(converted.Ok()) << converted.GetError().message;
    EXPECT_EQ(converted->width, 512u);
    EXPECT_TRUE(converted->hasTransparency);
    EXPECT_GT(converted->png.size(), 8u);
    // The bound is 65536 bytes, a sixteenth of the 1048576-byte decoded image.
    EXPECT_LT(largest, 512u * 512 * 4 / 16);
}

}  // namespace
