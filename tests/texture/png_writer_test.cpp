#include "app/texture/png_writer.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/texture/texture_conversion.h"
#include "tests/texture/dds_writer.h"
#include "tests/texture/decode_helpers.h"

namespace {

using zarnok::texture::EncodePng;
using zarnok::texture::Image;
using zarnok::texture::PngWriter;

// The colour type in a PNG's header: 2 for RGB, 6 for RGBA.
int ColourType(const std::vector<std::uint8_t>& png) {
    return png.size() > 25 ? png[25] : -1;
}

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

// An image whose every texel is opaque is written as RGB, without losing anything; a single
// texel below 255 keeps the alpha channel. The same holds on the way from a DDS texture.
TEST(PngWriter, IsRgbExactlyWhenEveryTexelIsOpaque) {
    const struct {
        const char* what;
        std::size_t translucentTexel;  // index of a texel with alpha 254, or none
        int colourType;
    } cases[] = {
        {"opaque", SIZE_MAX, 2},
        {"one texel below 255, first", 0, 6},
        {"one texel below 255, last", 5 * 3 - 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = Pattern(5, 3);
        for (std::size_t i = 3; i < image.rgba.size(); i += 4)
            image.rgba[i] = i / 4 == c.translucentTexel ? 254 : 255;

        const auto encoded = EncodePng(image);
        ASSERT_TRUE(encoded.Ok()) << encoded.GetError().message;
        EXPECT_EQ(ColourType(*encoded), c.colourType);
        EXPECT_EQ(ReadPng(*encoded).rgba, image.rgba);

        const auto converted =
            zarnok::texture::ConvertDds(texture_testing::Rgba32Dds(5, 3, image.rgba), true);
        ASSERT_TRUE(converted.Ok()) << converted.GetError().message;
        EXPECT_EQ(converted->hasTransparency, c.colourType == 6);
        EXPECT_EQ(ColourType(converted->png), c.colourType);
        EXPECT_EQ(ReadPng(converted->png).rgba, image.rgba);
    }
}

// Without alpha, the rows are still given as RGBA and their fourth bytes dropped.
TEST(PngWriter, RgbTakesRgbaRowsAndDropsTheirAlpha) {
    const Image image = Pattern(4, 2);
    auto writer = PngWriter::Start(4, 2, {.alpha = false});
    ASSERT_TRUE(writer.Ok()) << writer.GetError().message;
    ASSERT_TRUE(writer->AddRows(image.rgba, 2).Ok());
    const auto png = writer->Finish();
    ASSERT_TRUE(png.Ok()) << png.GetError().message;
    EXPECT_EQ(ColourType(*png), 2);
    Image expected = image;
    for (std::size_t i = 3; i < expected.rgba.size(); i += 4)
        expected.rgba[i] = 255;
    EXPECT_EQ(ReadPng(*png).rgba, expected.rgba);
}

// Of the two encodings, the smaller file is kept: unfiltered for a mosaic of a few noisy 4 x 4
// tiles (as decoded block-compressed textures are), whose pieces of rows recur exactly;
// filtered for a smooth gradient, whose rows differ by steady steps.
TEST(CompactPngWriter, KeepsTheSmallerEncoding) {
    Image mosaic{64, 64, std::vector<std::uint8_t>(64 * 64 * 4)};
    Image gradient = mosaic;
    const auto noise = [](std::uint32_t n) { return std::uint8_t((n * 2654435761u) >> 24); };
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t* r = &mosaic.rgba[(y * 64 + x) * 4];
            std::uint8_t* g = &gradient.rgba[(y * 64 + x) * 4];
            const std::uint32_t tile = noise(x / 4 * 31 + y / 4 * 17) % 4;
            for (std::uint32_t c = 0; c < 3; ++c)
                r[c] = noise(tile * 64 + (y % 4) * 16 + (x % 4) * 4 + c + 1);
            g[0] = std::uint8_t(x * 3 + y), g[1] = std::uint8_t(y * 2), g[2] = std::uint8_t(x + y);
            r[3] = g[3] = 255;
        }
    }
    const auto encode = [](const Image& image, zarnok::texture::PngSettings settings) {
        auto writer = PngWriter::Start(image.width, image.height, settings);
        EXPECT_TRUE(writer->AddRows(image.rgba, image.height).Ok());
        return writer->Finish().Value();
    };
    using zarnok::texture::PngFilters;
    const struct {
        const Image* image;
        bool filteredSmaller;
    } cases[] = {{&mosaic, false}, {&gradient, true}};
    for (const auto& c : cases) {
        const auto unfiltered = encode(*c.image, {false, PngFilters::None, 9});
        const auto filtered = encode(*c.image, {false, PngFilters::PerRow, 6});
        ASSERT_EQ(filtered.size() < unfiltered.size(), c.filteredSmaller);
        auto writer = zarnok::texture::CompactPngWriter::Start(64, 64, false);
        ASSERT_TRUE(writer.Ok()) << writer.GetError().message;
        ASSERT_TRUE(writer->AddRows(c.image->rgba, 64).Ok());
        const auto compact = writer->Finish();
        ASSERT_TRUE(compact.Ok()) << compact.GetError().message;
        EXPECT_EQ(*compact, c.filteredSmaller ? filtered : unfiltered);
        EXPECT_EQ(ReadPng(*compact).rgba, c.image->rgba);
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
