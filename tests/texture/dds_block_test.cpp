/*
 * Tests decoding of the BC1, BC2 and BC3 block formats by building small files whose blocks have
 * known end points and indices and comparing each decoded pixel with a hand-computed value.
 * Bc1Block, AllIndices and WriteDds from the shared helpers write the blocks and headers. The
 * local Bc2Block and Bc3Block put an alpha half in front of a BC1 colour block. Most cases use the
 * default layout, a 4 x 4 surface that is one block. The last test compresses a whole image with
 * squish and expects the decoder to return the source exactly.
 */
#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/texture/dds_writer.h"
#include "tests/texture/decode_helpers.h"

namespace {

using namespace texture_testing;

// In 565 the top 5 bits are red and the bottom 5 blue, so these are full red and full blue. As
// numbers kRed565 > kBlue565, which puts a BC1 block using them in its four-colour mode.
constexpr std::uint16_t kRed565 = 0xF800;
constexpr std::uint16_t kBlue565 = 0x001F;

// One BC1 block whose 16 pixels all use the same index, and the colour every pixel should decode
// to.
struct Bc1Case {
    const char* what;
    std::uint16_t color0, color1;
    std::uint32_t index;
    Rgba expected;
};

// End points expand from 5/6 bits by repeating their top bits (31 -> 255, 16 -> 132).
TEST(DdsBc1, EachIndexGivesItsPaletteEntry) {
    // With red and blue end points the two-thirds entry is (2*255 + 0)/3 = 170 red and 255/3 = 85
    // blue. 0x8000 has red 16, which widens to 132, and the midpoint of 0 and 132 is 66.
    const Bc1Case cases[] = {
        {"colour 0", kRed565, kBlue565, 0, {255, 0, 0, 255}},
        {"colour 1", kRed565, kBlue565, 1, {0, 0, 255, 255}},
        {"two thirds", kRed565, kBlue565, 2, {170, 0, 85, 255}},
        {"one third", kRed565, kBlue565, 3, {85, 0, 170, 255}},
        // color0 <= color1 selects three colours plus transparent black: the 1-bit alpha.
        {"midpoint", 0x0000, 0x8000, 2, {66, 0, 0, 255}},
        {"transparent", 0x0000, 0x8000, 3, {0, 0, 0, 0}},
        {"equal end points", 0x8000, 0x8000, 3, {0, 0, 0, 0}},
    };
    for (const Bc1Case& c : cases) {
        // An empty layout gives a 4 x 4 surface, so the one block covers the whole image.
        const auto file = WriteDds({}, Bc1Block(c.color0, c.color1, AllIndices(c.index)));
        const auto result = DecodeExact(file);
        ASSERT_TRUE(result.Ok()) << c.what << ": " << result.GetError().message;
        ASSERT_EQ(result->width, 4u);
        ASSERT_EQ(result->height, 4u);
        ASSERT_EQ(result->rgba.size(), 64u);
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(PixelAt(*result, x, y), c.expected) << c.what << " at " << x << y;
    }
}

// Headers already read are not read again: the decoding follows the layout it is handed, so a
// conversion that parsed the headers once decodes by what it parsed.
TEST(DdsBc1, ALayoutReadBeforeIsDecodedWithoutReadingTheHeadersAgain) {
    auto file = WriteDds({}, Bc1Block(kRed565, kBlue565, AllIndices(0)));
    const auto layout = zarnok::texture::ParseDdsHeader(file);
    ASSERT_TRUE(layout.Ok()) << layout.GetError().message;
    // Overwriting the magic and the 124-byte header makes the file fail to decode on its own. A
    // successful DecodeDds with the earlier layout therefore shows the header bytes were not read
    // again.
    std::fill(file.begin(), file.begin() + 128, std::uint8_t{0xEE});
    ASSERT_FALSE(DecodeExact(file).Ok());
    const auto result = zarnok::texture::DecodeDds(file, *layout);
    ASSERT_TRUE(result.Ok()) << result.GetError().message;
    EXPECT_EQ(result->width, 4u);
    EXPECT_EQ(PixelAt(*result, 3, 3), (Rgba{255, 0, 0, 255}));
}

TEST(DdsBc1, IndicesRunFromTheTopLeftPixelRowByRow) {
    // Pixel i of the block takes index i % 4: columns 0..3 show the four palette entries.
    std::uint32_t indices = 0;
    // Each pixel takes 2 bits, pixel i at bit 2*i, so the value repeats 0,1,2,3 along every row of
    // four.
    for (int i = 0; i < 16; ++i)
        indices |= std::uint32_t(i % 4) << (2 * i);
    const auto result = DecodeExact(WriteDds({}, Bc1Block(kRed565, kBlue565, indices)));
    ASSERT_TRUE(result.Ok()) << result.GetError().message;
    const Rgba columns[4] = {
        {255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(*result, x, y), columns[x]) << x << "," << y;
}

// Blocks are stored left to right, then top to bottom; partial blocks at the right and bottom
// edges still take a whole block in the file.
TEST(DdsBc1, BlocksTileTheImageIncludingPartialEdges) {
    // Six distinct colours, one for each block of the largest grid tried (3 x 2). Every colour is
    // above the second end point 0, so index 0 always picks it in four-colour mode.
    const std::uint16_t colours[6] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x8000, 0x0400};
    struct Size {
        std::uint32_t width, height, blocksWide, blocksHigh;
    };
    // blocksWide and blocksHigh are the sides rounded up to whole blocks: 9 x 5 needs 3 x 2
    // blocks, and 1 x 1 still needs one.
    for (const Size size : {Size{12, 8, 3, 2}, Size{9, 5, 3, 2}, Size{5, 3, 2, 1}, Size{1, 1, 1, 1},
                            Size{2, 7, 1, 2}}) {
        std::vector<std::uint8_t> blocks;
        for (std::uint32_t b = 0; b < size.blocksWide * size.blocksHigh; ++b) {
            const auto block = Bc1Block(colours[b], 0, 0);
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
        DdsLayout layout;
        layout.width = size.width;
        layout.height = size.height;
        const auto result = DecodeExact(WriteDds(layout, blocks));
        ASSERT_TRUE(result.Ok()) << size.width << "x" << size.height << ": "
                                 << result.GetError().message;
        ASSERT_EQ(result->width, size.width);
        ASSERT_EQ(result->height, size.height);
        ASSERT_EQ(result->rgba.size(), std::size_t(size.width) * size.height * 4);
        for (std::uint32_t y = 0; y < size.height; ++y) {
            for (std::uint32_t x = 0; x < size.width; ++x) {
                // A pixel's block is (y/4) * blocksWide + x/4. For example, pixel (8,4) of a 9 x 5
                // image falls in block 1*3 + 2 = 5.
                const std::uint16_t c = colours[(y / 4) * size.blocksWide + x / 4];
                const int r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
                const Rgba expected{std::uint8_t(r5 << 3 | r5 >> 2),
                                    std::uint8_t(g6 << 2 | g6 >> 4),
                                    std::uint8_t(b5 << 3 | b5 >> 2), 255};
                EXPECT_EQ(PixelAt(*result, x, y), expected) << x << "," << y;
            }
        }
    }
}

// A BC2 block is 8 bytes of 4-bit alphas, low byte first, with pixel i in nibble i, followed by a
// BC1 colour block.
std::vector<std::uint8_t> Bc2Block(std::uint64_t alphaNibbles, std::uint16_t color0,
                                   std::uint16_t color1, std::uint32_t indices) {
    std::vector<std::uint8_t> block;
    for (int i = 0; i < 8; ++i)
        block.push_back(std::uint8_t(alphaNibbles >> (8 * i)));
    const auto colour = Bc1Block(color0, color1, indices);
    block.insert(block.end(), colour.begin(), colour.end());
    return block;
}

// A BC3 block has the two alpha end points, then 16 three-bit indices packed low bit first into 48
// bits (6 bytes), then a BC1 colour block.
std::vector<std::uint8_t> Bc3Block(std::uint8_t alpha0, std::uint8_t alpha1,
                                   const std::uint8_t (&alphaIndices)[16], std::uint16_t color0,
                                   std::uint16_t color1, std::uint32_t indices) {
    std::vector<std::uint8_t> block = {alpha0, alpha1};
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint64_t(alphaIndices[i]) << (3 * i);
    for (int i = 0; i < 6; ++i)
        block.push_back(std::uint8_t(bits >> (8 * i)));
    const auto colour = Bc1Block(color0, color1, indices);
    block.insert(block.end(), colour.begin(), colour.end());
    return block;
}

TEST(DdsBc2, ExplicitFourBitAlphaAndAlwaysFourColours) {
    std::uint64_t nibbles = 0;
    // Nibble i holds i, so pixel i should have alpha i * 17, running from 0 to 255 in equal steps.
    for (int i = 0; i < 16; ++i)
        nibbles |= std::uint64_t(i) << (4 * i);
    // color0 < color1 would mean transparent black in BC1; BC2 colour blocks ignore that.
    const auto block = Bc2Block(nibbles, 0x0000, kRed565, AllIndices(2));
    const auto result = DecodeExact(WriteDds({.fourCc = FourCc("DXT3")}, block));
    ASSERT_TRUE(result.Ok()) << result.GetError().message;
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(PixelAt(*result, i % 4, i / 4), (Rgba{85, 0, 0, std::uint8_t(i * 17)}))
            << "pixel " << i;
}

TEST(DdsBc3, InterpolatedAlphaInBothModes) {
    std::uint8_t indices[16];
    // Indices cycle 0..7, so each of the eight palette entries appears twice.
    for (int i = 0; i < 16; ++i)
        indices[i] = std::uint8_t(i % 8);
    struct Case {
        std::uint8_t alpha0, alpha1;
        std::uint8_t palette[8];
    };
    // In the first case entry k (k >= 2) is ((8-k)*210 + (k-1)*0)/7, so index 2 gives 180. In the
    // second, index 2 gives (4*0 + 250)/5 = 50.
    const Case cases[] = {
        {210, 0, {210, 0, 180, 150, 120, 90, 60, 30}},  // alpha0 > alpha1: seven steps
        {0, 250, {0, 250, 50, 100, 150, 200, 0, 255}},  // otherwise five steps, then 0 and 255
    };
    for (const Case& c : cases) {
        const auto block = Bc3Block(c.alpha0, c.alpha1, indices, kRed565, kBlue565, AllIndices(1));
        const auto result = DecodeExact(WriteDds({.fourCc = FourCc("DXT5")}, block));
        ASSERT_TRUE(result.Ok()) << result.GetError().message;
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(PixelAt(*result, i % 4, i / 4), (Rgba{0, 0, 255, c.palette[i % 8]}))
                << "alpha0 " << int(c.alpha0) << " pixel " << i;
    }
}

// DXT2 and DXT4 store colour already multiplied by alpha; the image has straight alpha.
TEST(DdsPremultiplied, ColourIsDividedByAlpha) {
    // Red 8 of 31 expands to 66; alpha 85 = 1/3, so the straight colour is 198.
    const std::uint8_t zeros[16] = {};
    const struct {
        const char* code;
        std::vector<std::uint8_t> block;
    } cases[] = {
        {"DXT2", Bc2Block(0x5555555555555555ull, 0x4000, 0x4000, 0)},
        {"DXT4", Bc3Block(85, 85, zeros, 0x4000, 0x4000, 0)},
        {"DXT3", Bc2Block(0x5555555555555555ull, 0x4000, 0x4000, 0)},
        {"DXT5", Bc3Block(85, 85, zeros, 0x4000, 0x4000, 0)},
    };
    for (const auto& c : cases) {
        DdsLayout layout;
        layout.fourCc = FourCc(c.code);
        const auto result = DecodeExact(WriteDds(layout, c.block));
        ASSERT_TRUE(result.Ok()) << c.code << ": " << result.GetError().message;
        // The fourth character of the code is its digit; 2 and 4 mark the premultiplied variants.
        const bool premultiplied = c.code[3] == '2' || c.code[3] == '4';
        EXPECT_EQ(PixelAt(*result, 3, 3), (Rgba{std::uint8_t(premultiplied ? 198 : 66), 0, 0, 85}))
            << c.code;
    }
}

// Whole images through the real encoder: each 4x4 tile one colour that 565 holds exactly and
// an alpha each format holds exactly, so decoding must give back the source pixels.
TEST(DdsBlockFormats, SquishCompressedImagesDecodeToTheirSource) {
    constexpr int kWidth = 13, kHeight = 7;
    std::vector<std::uint8_t> source(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int bx = x / 4, by = y / 4;
            // Per block the channels stay within 5 and 6 bits: red 3..24, green 5 or 34, blue
            // 1..21, so each widens to a byte that 565 reproduces exactly.
            const int r5 = bx * 7 + 3, g6 = by * 29 + 5, b5 = (bx + by) * 5 + 1;
            std::uint8_t* p = &source[(y * kWidth + x) * 4];
            p[0] = std::uint8_t(r5 << 3 | r5 >> 2);
            p[1] = std::uint8_t(g6 << 2 | g6 >> 4);
            p[2] = std::uint8_t(b5 << 3 | b5 >> 2);
            // Alpha is a multiple of 17, which a 4-bit value widens to exactly.
            p[3] = std::uint8_t(17 * ((bx * 3 + by * 5 + 2) % 16));
        }
    }
    const struct {
        const char* code;
        int flags;
        bool keepsAlpha;
    } formats[] = {{"DXT1", squish::kDxt1, false},
                   {"DXT3", squish::kDxt3, true},
                   {"DXT5", squish::kDxt5, true}};
    for (const auto& f : formats) {
        std::vector<std::uint8_t> input = source;
        // Alpha is forced opaque for DXT1, whose blocks hold no more than one bit of alpha.
        if (!f.keepsAlpha)
            for (std::size_t i = 3; i < input.size(); i += 4)
                input[i] = 255;
        std::vector<std::uint8_t> blocks(
            std::size_t(squish::GetStorageRequirements(kWidth, kHeight, f.flags)));
        squish::CompressImage(input.data(), kWidth, kHeight, blocks.data(), f.flags);
        DdsLayout layout;
        layout.width = kWidth;
        layout.height = kHeight;
        layout.fourCc = FourCc(f.code);
        const auto result = DecodeExact(WriteDds(layout, blocks));
        ASSERT_TRUE(result.Ok()) << f.code << ": " << result.GetError().message;
        EXPECT_EQ(result->rgba, input) << f.code;
    }
}

}  // namespace
