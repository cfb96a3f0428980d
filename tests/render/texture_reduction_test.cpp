#include "app/render/texture_reduction.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using zarnok::rendering::Halve;
using zarnok::rendering::ReduceToFit;
using zarnok::texture::Image;

Image Columns(std::uint32_t width, std::uint32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t level = x % 2 ? 255 : 0;
            image.rgba.insert(image.rgba.end(), {level, level, level, std::uint8_t(x % 2 * 255)});
        }
    }
    return image;
}

// What halving makes of sizes: it stops at the first size that fits, and an odd side is
// rounded down as mipmaps are.
struct SizeCase {
    std::uint32_t width, height, side;
    std::uint32_t expectWidth, expectHeight;
};

// "1024x16_to_300": the image's size and the side it must fit in, as the case's name.
std::string SizeName(const SizeCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_to_" +
           std::to_string(c.side);
}

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " to fit " << c.side << ", expected " << c.expectWidth
        << "x" << c.expectHeight;
}

class Sizes : public testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, HalvesUntilBothSidesFit) {
    const SizeCase& c = GetParam();
    const Image reduced = ReduceToFit(Columns(c.width, c.height), c.side);
    EXPECT_EQ(reduced.width, c.expectWidth);
    EXPECT_EQ(reduced.height, c.expectHeight);
    EXPECT_EQ(reduced.rgba.size(), std::size_t(c.expectWidth) * c.expectHeight * 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sizes,
                         testing::Values(SizeCase{2048, 2048, 512, 512, 512},
                                         SizeCase{512, 512, 512, 512, 512},
                                         SizeCase{1024, 16, 300, 256, 4},
                                         SizeCase{16, 2048, 512, 4, 512}, SizeCase{5, 3, 2, 2, 1},
                                         SizeCase{64, 2, 1, 1, 1}),
                         [](const auto& info) { return SizeName(info.param); });

TEST(ReduceToFit, BlackAndWhiteAverageInLinearLight) {
    const Image reduced = ReduceToFit(Columns(8, 8), 4);
    ASSERT_EQ(reduced.width, 4u);
    for (std::size_t p = 0; p < reduced.rgba.size(); p += 4) {
        // Half of white's light is sRGB level 188; the plain mean of the levels would be 128.
        EXPECT_EQ(reduced.rgba[p], 188);
        EXPECT_EQ(reduced.rgba[p + 2], 188);
        EXPECT_EQ(reduced.rgba[p + 3], 128) << "alpha is averaged as it is";
    }
}

// A 2x2 block becomes one pixel: colour levels averaged as light (sRGB decoded, averaged,
// encoded again), alpha as it is; as a multisample resolve makes a pixel of its four samples.
struct BlockCase {
    std::uint8_t levels[4];  // grey, alpha 255 except as `alphas` says
    std::uint8_t alphas[4];
    std::uint8_t expectLevel, expectAlpha;
};

// "levels_0_255_255_0_alphas_255_255_255_255": the block's four pixels, as the case's name.
std::string BlockName(const BlockCase& c) {
    std::string name = "levels";
    for (const std::uint8_t level : c.levels)
        name += "_" + std::to_string(level);
    name += "_alphas";
    for (const std::uint8_t alpha : c.alphas)
        name += "_" + std::to_string(alpha);
    return name;
}

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << BlockName(c) << ", expected level " << int(c.expectLevel) << " alpha "
        << int(c.expectAlpha);
}

class Blocks : public testing::TestWithParam<BlockCase> {};

TEST_P(Blocks, BecomeTheirMeanInLinearLight) {
    const BlockCase& c = GetParam();
    Image block;
    block.width = block.height = 2;
    for (int i = 0; i < 4; ++i)
        block.rgba.insert(block.rgba.end(), {c.levels[i], c.levels[i], c.levels[i], c.alphas[i]});
    const Image pixel = Halve(block);
    ASSERT_EQ(pixel.width, 1u);
    ASSERT_EQ(pixel.height, 1u);
    EXPECT_EQ(pixel.rgba[0], c.expectLevel);
    EXPECT_EQ(pixel.rgba[1], c.expectLevel);
    EXPECT_EQ(pixel.rgba[2], c.expectLevel);
    EXPECT_EQ(pixel.rgba[3], c.expectAlpha);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Blocks,
    testing::Values(BlockCase{{90, 90, 90, 90}, {255, 255, 255, 255}, 90, 255},
                    // Half of white's light is level 188, a quarter 137, three quarters 225.
                    BlockCase{{0, 255, 255, 0}, {255, 255, 255, 255}, 188, 255},
                    BlockCase{{255, 0, 0, 0}, {255, 255, 255, 255}, 137, 255},
                    BlockCase{{255, 255, 255, 0}, {255, 255, 255, 255}, 225, 255},
                    // An edge over a transparent background: colour premultiplied by coverage.
                    BlockCase{{255, 255, 0, 0}, {255, 255, 0, 0}, 188, 128},
                    BlockCase{{100, 100, 100, 100}, {0, 64, 128, 255}, 100, 112}),
    [](const testing::TestParamInfo<BlockCase>& info) { return BlockName(info.param); });

}  // namespace
