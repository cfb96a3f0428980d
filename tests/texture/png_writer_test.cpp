#include "app/texture/png_writer.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <memory>
#include <span>
#include <vector>

#include "tests/texture/dds_writer.h"
#include "tests/texture/decode_helpers.h"

namespace {

using zarnok::texture::EncodePng;
using zarnok::texture::Image;
using zarnok::texture::PngWriter;

// Decodes with an independent PNG reader, from a buffer of the PNG's exact size.
Image ReadPng(const std::vector<std::uint8_t>& png) {
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &channels, 4),
        stbi_image_free);
    Image image;
    if (!pixels)
        return image;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.rgba.assign(pixels.get(), pixels.get() + std::size_t(width) * height * 4);
    return image;
}

Image Pattern(std::uint32_t width, std::uint32_t height) {
    Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = std::uint8_t(i * 37 + i / 7);
    return image;
}

TEST(PngWriter, RoundTripsEveryPixelIncludingAlpha) {
    for (const auto& [width, height] : {std::pair{7u, 5u}, {1u, 1u}, {1u, 300u}, {300u, 2u}}) {
        const Image image = Pattern(width, height);
        const auto encoded = EncodePng(image);
        ASSERT_TRUE(encoded.Ok()) << encoded.GetError().message;
        const std::vector<std::uint8_t>& png = *encoded;
        ASSERT_GE(png.size(), 8u);
        const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
        const Image back = ReadPng(png);
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        EXPECT_EQ(back.rgba, image.rgba) << width << "x" << height;
    }
}

// Rows given a few at a time make the same image; rows past the last, or a file finished
// before its last row, are refused.
TEST(PngWriter, TakesRowsInStrips) {
    const Image image = Pattern(6, 7);
    const std::size_t stride = 6 * 4;
    auto writer = PngWriter::Start(6, 7);
    ASSERT_TRUE(writer.Ok()) << writer.GetError().message;
    std::uint32_t row = 0;
    for (const std::uint32_t count : {1u, 3u, 2u}) {
        const auto rows = std::span(image.rgba).subspan(row * stride, count * stride);
        ASSERT_TRUE(writer->AddRows(rows, count).Ok());
        row += count;
    }
    EXPECT_FALSE(writer->Finish().Ok());  // one row still missing
    EXPECT_FALSE(writer->AddRows(std::span(image.rgba).subspan(row * stride), 2).Ok());
    ASSERT_TRUE(writer->AddRows(std::span(image.rgba).subspan(row * stride), 1).Ok());
    const auto png = writer->Finish();
    ASSERT_TRUE(png.Ok()) << png.GetError().message;
    EXPECT_EQ(ReadPng(*png).rgba, image.rgba);
}

TEST(PngWriter, RefusesImagesWhosePixelsDoNotMatchTheirSize) {
    Image tooShort = Pattern(4, 4);
    tooShort.rgba.pop_back();
    Image tooLong = Pattern(4, 4);
    tooLong.rgba.push_back(0);
    Image noPixels{0, 0, {}};
    Image zeroWidth{0, 3, {}};
    for (const Image* image : {&tooShort, &tooLong, &noPixels, &zeroWidth}) {
        const auto encoded = EncodePng(*image);
        ASSERT_FALSE(encoded.Ok()) << image->width << "x" << image->height;
        EXPECT_EQ(encoded.GetError().kind, zarnok::util::ErrorKind::Invalid);
    }
}

// The path a texture takes on export: DDS in, PNG out, the same pixels including the
// transparent ones of BC1's 1-bit alpha.
TEST(PngWriter, DecodedDdsSurvivesAsPng) {
    using namespace texture_testing;
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i)
        indices |= std::uint32_t(i % 4) << (2 * i);
    DdsLayout layout;
    layout.width = 6;
    layout.height = 3;
    auto blocks = Bc1Block(0x0000, 0x8000, indices);
    const auto second = Bc1Block(0xF800, 0x001F, indices);
    blocks.insert(blocks.end(), second.begin(), second.end());
    const auto decoded = DecodeExact(WriteDds(layout, blocks));
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError().message;
    EXPECT_EQ(PixelAt(*decoded, 3, 0), (Rgba{0, 0, 0, 0}));
    const auto png = EncodePng(*decoded);
    ASSERT_TRUE(png.Ok()) << png.GetError().message;
    const Image back = ReadPng(*png);
    EXPECT_EQ(back.width, 6u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_EQ(back.rgba, decoded->rgba);
}

}  // namespace
