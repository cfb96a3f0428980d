/*
 * Tests decoding of uncompressed DDS pixels, given either by bit masks in the legacy pixel format
 * or by DXGI format numbers in a DX10 header, along with DX10 block formats and the rule that only
 * the first surface is read. PackBytes lays the six reference pixels out in any byte order, with
 * padding bytes the decoder must skip. ExpectPixels then compares the result with those pixels,
 * with alpha forced to 255 when the format has none. The 16-bit cases instead check single pixels
 * against hand-widened values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/texture/dds_writer.h"
#include "tests/texture/decode_helpers.h"

namespace {

using namespace texture_testing;

// Three pixels in a row, so that 24-bit rows (9 bytes) are not a multiple of 4, and two rows.
constexpr std::uint32_t kWidth = 3, kHeight = 2;
// Every channel of every pixel differs from the others, so a swapped, shifted or dropped byte
// changes the result. Alpha includes both 0x00 and 0xFF.
const Rgba kPixels[kWidth * kHeight] = {
    {0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}, {0x99, 0xAA, 0xBB, 0xCC},
    {0xDD, 0xEE, 0xFF, 0x00}, {0x01, 0x80, 0xFE, 0x7F}, {0xFF, 0x00, 0x10, 0xFF},
};

// Writes the pixels byte by byte in `order` ('R', 'G', 'B', 'A', or 'x' for a padding byte
// that the decoder must ignore).
std::vector<std::uint8_t> PackBytes(const std::string& order) {
    // Bytes follow the order string for each pixel in turn, so "BGR" gives 9 bytes per row of
    // three.
    std::vector<std::uint8_t> out;
    for (const Rgba& p : kPixels) {
        for (char c : order) {
            switch (c) {
                case 'R':
                    out.push_back(p.r);
                    break;
                case 'G':
                    out.push_back(p.g);
                    break;
                case 'B':
                    out.push_back(p.b);
                    break;
                case 'A':
                    out.push_back(p.a);
                    break;
                default:
                    // Padding bytes get a fixed nonzero value, so a decoder that reads them into a
                    // channel fails.
                    out.push_back(0x5A);
                    break;
            }
        }
    }
    return out;
}

// Stops at the first size mismatch, because later pixel reads would rely on the buffer's size.
void ExpectPixels(const zarnok::util::Result<zarnok::texture::Image>& result, bool opaque,
                  const std::string& what) {
    ASSERT_TRUE(result.Ok()) << what << ": " << result.GetError().message;
    ASSERT_EQ(result->width, kWidth) << what;
    ASSERT_EQ(result->height, kHeight) << what;
    ASSERT_EQ(result->rgba.size(), kWidth * kHeight * 4) << what;
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
        Rgba expected = kPixels[i];
        // Formats without alpha must decode as fully opaque, whatever the padding byte holds.
        if (opaque)
            expected.a = 255;
        EXPECT_EQ(PixelAt(*result, i % kWidth, i / kWidth), expected) << what << " pixel " << i;
    }
}

struct MaskCase {
    const char* name;
    std::uint32_t bitCount;
    std::uint32_t masks[4];
    bool alphaFlag;
    const char* byteOrder;  // in the file, lowest address first
};

TEST(DdsUncompressed, CommonLayoutsByTheirMasks) {
    // The masks apply to little-endian pixels, so a mask of 0x00FF0000 sits in the third byte of
    // the file. That makes A8R8G8B8 appear as B, G, R, A.
    const MaskCase cases[] = {
        {"A8R8G8B8", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, true, "BGRA"},
        {"X8R8G8B8", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, false, "BGRx"},
        {"A8B8G8R8", 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, true, "RGBA"},
        {"X8B8G8R8", 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, false, "RGBx"},
        {"R8G8B8", 24, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, false, "BGR"},
        {"B8G8R8", 24, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, false, "RGB"},
        // An alpha mask without the alpha-pixels flag is padding, as some writers leave it.
        {"X8R8G8B8 with a stale alpha mask",
         32,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         false,
         "BGRx"},
    };
    for (const MaskCase& c : cases) {
        DdsLayout layout;
        layout.width = kWidth;
        layout.height = kHeight;
        layout.pixelFlags = kPixelRgb | (c.alphaFlag ? kPixelAlphaPixels : 0);
        layout.fourCc = 0;
        layout.bitCount = c.bitCount;
        std::copy(std::begin(c.masks), std::end(c.masks), layout.masks);
        // Any case without the alpha flag expects opaque pixels.
        ExpectPixels(DecodeExact(WriteDds(layout, PackBytes(c.byteOrder))), !c.alphaFlag, c.name);
    }
}

// Narrower channels widen to 8 bits with 0 and the maximum mapping to 0 and 255.
TEST(DdsUncompressed, SixteenBitChannelsWidenToEightBits) {
    struct Case {
        const char* name;
        std::uint32_t masks[4];
        std::uint32_t flags;
        std::uint16_t pixel;
        Rgba expected;
    };
    // For example, 0x8410 has red 16, green 32 and blue 16. Widening repeats the top bits, giving
    // 132, 130 and 132. In 0x4F08, alpha 4 and blue 8 widen by 17 to 68 and 136.
    const Case cases[] = {
        {"R5G6B5 red", {0xF800, 0x07E0, 0x001F, 0}, kPixelRgb, 0xF800, {255, 0, 0, 255}},
        {"R5G6B5 green", {0xF800, 0x07E0, 0x001F, 0}, kPixelRgb, 0x07E0, {0, 255, 0, 255}},
        {"R5G6B5 middle", {0xF800, 0x07E0, 0x001F, 0}, kPixelRgb, 0x8410, {132, 130, 132, 255}},
        {"A1R5G5B5",
         {0x7C00, 0x03E0, 0x001F, 0x8000},
         kPixelRgb | kPixelAlphaPixels,
         0x001F,
         {0, 0, 255, 0}},
        {"A4R4G4B4",
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         kPixelRgb | kPixelAlphaPixels,
         0x4F08,
         {255, 0, 136, 68}},
    };
    for (const Case& c : cases) {
        DdsLayout layout;
        layout.width = 1;
        layout.height = 1;
        layout.pixelFlags = c.flags;
        layout.fourCc = 0;
        layout.bitCount = 16;
        std::copy(std::begin(c.masks), std::end(c.masks), layout.masks);
        const auto result =
            DecodeExact(WriteDds(layout, {std::uint8_t(c.pixel), std::uint8_t(c.pixel >> 8)}));
        ASSERT_TRUE(result.Ok()) << c.name << ": " << result.GetError().message;
        EXPECT_EQ(PixelAt(*result, 0, 0), c.expected) << c.name;
    }
}

TEST(DdsDx10, UncompressedFormats) {
    const struct {
        std::uint32_t dxgi;
        const char* byteOrder;
        bool opaque;
    } cases[] = {
        {28, "RGBA", false}, {29, "RGBA", false},  // R8G8B8A8_UNORM, _SRGB
        {87, "BGRA", false}, {91, "BGRA", false},  // B8G8R8A8_UNORM, _SRGB
        {88, "BGRx", true},  {93, "BGRx", true},   // B8G8R8X8_UNORM, _SRGB
    };
    for (const auto& c : cases) {
        DdsLayout layout;
        layout.width = kWidth;
        layout.height = kHeight;
        layout.dx10 = Dx10Header{.dxgiFormat = c.dxgi};
        // Formats with an X channel decode as opaque.
        ExpectPixels(DecodeExact(WriteDds(layout, PackBytes(c.byteOrder))), c.opaque,
                     "DXGI " + std::to_string(c.dxgi));
    }
}

TEST(DdsDx10, BlockFormats) {
    // One block each: BC1 all colour 1 (blue); BC2 and BC3 with alpha 0x88 and colour 0 (red).
    const std::vector<std::uint8_t> bc1 = Bc1Block(0xF800, 0x001F, AllIndices(1));
    const std::vector<std::uint8_t> red = Bc1Block(0xF800, 0x001F, AllIndices(0));
    // Each byte 0x88 holds two 4-bit alphas of 8, and 8 widens to 8 * 17 = 136, which is 0x88.
    std::vector<std::uint8_t> bc2(8, 0x88);  // every 4-bit alpha 8, i.e. 0x88
    bc2.insert(bc2.end(), red.begin(), red.end());
    // All alpha indices are 0, so every pixel takes the first end point 0x88.
    std::vector<std::uint8_t> bc3 = {0x88, 0x88, 0, 0, 0, 0, 0, 0};  // both end points 0x88
    bc3.insert(bc3.end(), red.begin(), red.end());
    const struct {
        std::uint32_t dxgi;
        const std::vector<std::uint8_t>& block;
        Rgba expected;
    } cases[] = {
        {71, bc1, {0, 0, 255, 255}},  {72, bc1, {0, 0, 255, 255}},  {74, bc2, {255, 0, 0, 0x88}},
        {75, bc2, {255, 0, 0, 0x88}}, {77, bc3, {255, 0, 0, 0x88}}, {78, bc3, {255, 0, 0, 0x88}},
    };
    for (const auto& c : cases) {
        DdsLayout layout;
        // A 3 x 2 image lies inside one block, so only the top-left 3 x 2 part of the block is
        // kept.
        layout.width = 3;
        layout.height = 2;
        layout.dx10 = Dx10Header{.dxgiFormat = c.dxgi};
        const auto result = DecodeExact(WriteDds(layout, c.block));
        ASSERT_TRUE(result.Ok()) << "DXGI " << c.dxgi << ": " << result.GetError().message;
        ASSERT_EQ(result->rgba.size(), 3u * 2 * 4);
        for (std::uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(PixelAt(*result, i % 3, i / 3), c.expected) << "DXGI " << c.dxgi;
    }
}

// Only the first surface is decoded: later mip levels and array elements are left alone.
TEST(DdsSurfaces, OnlyTheFirstMipLevelOrArrayElement) {
    // Both blocks use second end point 0 and index 0, so the first decodes as red and the second
    // as blue.
    std::vector<std::uint8_t> blocks = Bc1Block(0xF800, 0, 0);  // 4x4 level: red
    const auto next = Bc1Block(0x001F, 0, 0);                   // 2x2 level or element: blue
    blocks.insert(blocks.end(), next.begin(), next.end());
    for (const bool dx10 : {false, true}) {
        DdsLayout layout;
        if (dx10)
            layout.dx10 = Dx10Header{.dxgiFormat = 71, .arraySize = 2};
        const auto result = DecodeExact(WriteDds(layout, blocks));
        ASSERT_TRUE(result.Ok()) << result.GetError().message;
        EXPECT_EQ(result->width, 4u);
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(PixelAt(*result, i % 4, i / 4), (Rgba{255, 0, 0, 255})) << dx10;
    }
}

}  // namespace
