#include "app/render/texture_reduction.h"

#include <gtest/gtest.h>

namespace {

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
                                         SizeCase{64, 2, 1, 1, 1}));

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

}  // namespace
