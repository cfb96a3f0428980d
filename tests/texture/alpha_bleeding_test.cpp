#include "app/texture/alpha_bleeding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/texture/texture_conversion.h"
#include "tests/texture/dds_writer.h"
#include "tests/texture/png_reading.h"

namespace {

using texture_testing::ReadPng;
using zarnok::texture::BleedAlpha;
using zarnok::texture::ConvertDds;
using zarnok::texture::Image;
using zarnok::texture::kBleedPasses;

struct Texel {
    int r, g, b, a;
};

Image Filled(std::uint32_t width, std::uint32_t height, Texel texel) {
    Image image{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
        image.rgba.insert(image.rgba.end(), {std::uint8_t(texel.r), std::uint8_t(texel.g),
                                             std::uint8_t(texel.b), std::uint8_t(texel.a)});
    return image;
}

void Set(Image& image, std::uint32_t x, std::uint32_t y, Texel texel) {
    std::uint8_t* at = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    at[0] = std::uint8_t(texel.r), at[1] = std::uint8_t(texel.g), at[2] = std::uint8_t(texel.b);
    at[3] = std::uint8_t(texel.a);
}

Texel At(const Image& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    return {at[0], at[1], at[2], at[3]};
}

// The alpha channel of every texel.
std::vector<std::uint8_t> Alphas(const Image& image) {
    std::vector<std::uint8_t> alphas;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        alphas.push_back(image.rgba[i]);
    return alphas;
}

// An opaque red island of 2 x 2 texels in a transparent white texture, written as PNG: the
// transparent texels around the island are red, the island and every alpha as they were. The
// pixels kept for drawing and those of a texture decoded without a PNG are the same.
TEST(AlphaBleeding, TransparentTexelsBesideAnIslandTakeItsColourInThePng) {
    Image image = Filled(12, 9, {255, 255, 255, 0});
    for (std::uint32_t y = 4; y < 6; ++y)
        for (std::uint32_t x = 5; x < 7; ++x)
            Set(image, x, y, {220, 20, 10, 255});
    const auto dds = texture_testing::Rgba32Dds(12, 9, image.rgba);

    Image kept, alone;
    const auto converted = ConvertDds(dds, true, &kept);
    ASSERT_TRUE(converted.Ok()) << converted.GetError().message;
    EXPECT_TRUE(converted->hasTransparency);
    const Image written = ReadPng(converted->png);
    ASSERT_EQ(written.rgba.size(), image.rgba.size());
    EXPECT_EQ(Alphas(written), Alphas(image));
    for (std::uint32_t y = 0; y < 9; ++y) {
        for (std::uint32_t x = 0; x < 12; ++x) {
            const Texel texel = At(written, x, y);
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            if (At(image, x, y).a != 0) {
                EXPECT_EQ(texel.r, 220);
                EXPECT_EQ(texel.g, 20);
            } else {
                // Every texel is within the passes' reach, and red is the only colour shown.
                EXPECT_EQ(texel.r, 220);
                EXPECT_EQ(texel.g, 20);
                EXPECT_EQ(texel.b, 10);
            }
        }
    }
    EXPECT_EQ(kept.rgba, written.rgba);
    ASSERT_TRUE(ConvertDds(dds, false, &alone).Ok());
    EXPECT_EQ(alone.rgba, written.rgba);
}

// Red shown in the first column, blue in the last: a transparent texel takes the colour of the
// column it is nearest while that is within the passes' reach, the mean of both beyond it.
TEST(AlphaBleeding, ReachesAsFarAsItsPassesThenFillsWithTheMeanColour) {
    const std::uint32_t width = 2 * kBleedPasses + 12;
    Image image = Filled(width, 3, {0, 0, 0, 0});
    for (std::uint32_t y = 0; y < 3; ++y) {
        Set(image, 0, y, {200, 0, 0, 255});
        Set(image, width - 1, y, {0, 0, 100, 255});
    }
    Image bled = image;
    BleedAlpha(bled);
    EXPECT_EQ(Alphas(bled), Alphas(image));
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 1; x + 1 < width; ++x) {
            const Texel texel = At(bled, x, y);
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            if (x <= std::uint32_t(kBleedPasses))
                EXPECT_EQ((std::array{texel.r, texel.g, texel.b}), (std::array{200, 0, 0}));
            else if (width - 1 - x <= std::uint32_t(kBleedPasses))
                EXPECT_EQ((std::array{texel.r, texel.g, texel.b}), (std::array{0, 0, 100}));
            else
                EXPECT_EQ((std::array{texel.r, texel.g, texel.b}), (std::array{100, 0, 50}));
        }
    }
}

// A texel fully transparent between two colours takes their mean; one only partly transparent
// shows its own colour, which is kept.
TEST(AlphaBleeding, MixesNeighboursAndKeepsPartlyTransparentTexels) {
    Image image = Filled(3, 1, {9, 9, 9, 0});
    Set(image, 0, 0, {100, 0, 0, 255});
    Set(image, 2, 0, {0, 0, 200, 128});
    Image bled = image;
    BleedAlpha(bled, 1);
    EXPECT_EQ(At(bled, 1, 0).r, 50);
    EXPECT_EQ(At(bled, 1, 0).b, 100);
    EXPECT_EQ(At(bled, 1, 0).a, 0);
    EXPECT_EQ(bled.rgba[8], 0);
    EXPECT_EQ(bled.rgba[10], 200);
    EXPECT_EQ(bled.rgba[11], 128);
}

// Images with nothing to do come back as they were: no transparent texel, or none that shows.
TEST(AlphaBleeding, LeavesImagesWithoutBothKindsOfTexelAlone) {
    const struct {
        const char* what;
        Image image;
    } cases[] = {
        {"opaque", Filled(5, 4, {1, 2, 3, 255})},
        {"partly transparent throughout", Filled(5, 4, {1, 2, 3, 40})},
        {"nothing shows", Filled(5, 4, {1, 2, 3, 0})},
        {"one texel", Filled(1, 1, {7, 8, 9, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image bled = c.image;
        BleedAlpha(bled);
        EXPECT_EQ(bled.rgba, c.image.rgba);
    }
}

}  // namespace
