#include "app/texture/png_writer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/texture/texture_conversion.h"
#include "tests/texture/dds_writer.h"
#include "tests/texture/decode_helpers.h"
#include "tests/texture/png_reading.h"

namespace {

using texture_testing::ReadPng;
using zarnok::texture::EncodePng;
using zarnok::texture::Image;
using zarnok::texture::PngWriter;

// The colour type in a PNG's header: 2 for RGB, 6 for RGBA.
int ColourType(const std::vector<std::uint8_t>& png) {
    return png.size() > 25 ? png[25] : -1;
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

// The rows after their filter bytes, as the PNG's IDAT chunks hold them compressed.
std::vector<std::uint8_t> FilteredRows(const std::vector<std::uint8_t>& png, std::size_t size) {
    std::vector<std::uint8_t> packed;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                                   std::size_t(png[at + 2]) << 8 | png[at + 3];
        if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT"))
            packed.insert(packed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += length + 12;
    }
    std::vector<std::uint8_t> rows(size);
    uLongf unpacked = size;
    EXPECT_EQ(uncompress(rows.data(), &unpacked, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(unpacked, size);
    return rows;
}

// Each row takes the filter whose bytes, read as signed, have the smallest magnitudes (the
// first of equals): a ramp its difference to the left (Sub), the same ramp again its
// difference to the row above (Up), a row of zeros none, a flat row Sub again.
TEST(PngWriter, FiltersEachRowByItsSmallestDifferences) {
    constexpr std::uint32_t kWidth = 8;
    const struct {
        const char* row;
        std::uint8_t (*value)(std::uint32_t x);
        std::uint8_t filter;
    } rows[] = {
        {"ramp", [](std::uint32_t x) { return std::uint8_t(10 * x + 3); }, 1},
        {"the ramp again", [](std::uint32_t x) { return std::uint8_t(10 * x + 3); }, 2},
        {"zeros", [](std::uint32_t) { return std::uint8_t(0); }, 0},
        {"flat 200", [](std::uint32_t) { return std::uint8_t(200); }, 1},
    };
    Image image{kWidth, 4, std::vector<std::uint8_t>(kWidth * 4 * 4, 255)};
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                image.rgba[(y * kWidth + x) * 4 + c] = rows[y].value(x);
    }
    const auto png = EncodePng(image);
    ASSERT_TRUE(png.Ok()) << png.GetError().message;
    ASSERT_EQ(ColourType(*png), 2);
    const std::vector<std::uint8_t> filtered = FilteredRows(*png, 4 * (kWidth * 3 + 1));
    for (std::uint32_t y = 0; y < 4; ++y)
        EXPECT_EQ(filtered[y * (kWidth * 3 + 1)], rows[y].filter) << rows[y].row;
    EXPECT_EQ(ReadPng(*png).rgba, image.rgba);
}

// An image held whole (compressed at once) and one past the bound (compressed as its rows come)
// hold the same filtered rows, whichever filters they have: only the compression differs.
TEST(PngWriter, WholeAndStreamedImagesHoldTheSameRows) {
    const Image image = Pattern(37, 23);
    const std::size_t size = 23 * (37 * 4 + 1);
    for (const auto filters :
         {zarnok::texture::PngFilters::PerRow, zarnok::texture::PngFilters::None}) {
        std::vector<std::uint8_t> rows[2];
        for (const std::size_t bound : {size, size - 1}) {
            auto writer = PngWriter::Start(37, 23, {true, filters, 6, bound});
            ASSERT_TRUE(writer.Ok()) << writer.GetError().message;
            ASSERT_TRUE(writer->AddRows(image.rgba, 23).Ok());
            const auto png = writer->Finish();
            ASSERT_TRUE(png.Ok()) << png.GetError().message;
            EXPECT_EQ(ReadPng(*png).rgba, image.rgba) << "bound " << bound;
            rows[bound == size ? 0 : 1] = FilteredRows(*png, size);
        }
        EXPECT_EQ(rows[0], rows[1]);
        for (std::size_t y = 0; y < 23; ++y) {
            if (filters == zarnok::texture::PngFilters::None) {
                EXPECT_EQ(rows[0][y * (37 * 4 + 1)], 0) << "row " << y;
            }
        }
    }
}

// A texture decoded from 4 x 4 blocks is written unfiltered, a texture of plain texels
// filtered per row.
TEST(PngWriter, BlockCompressedTexturesAreWrittenUnfiltered) {
    using namespace texture_testing;
    DdsLayout layout;
    layout.width = layout.height = 16;
    std::vector<std::uint8_t> blocks;
    for (std::uint16_t i = 0; i < 16; ++i) {
        const auto block =
            Bc1Block(std::uint16_t(0xF800 + i * 0x41), std::uint16_t(i * 3), 0x1B1B1B1B);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    const auto bc1 = zarnok::texture::ConvertDds(WriteDds(layout, blocks), true);
    ASSERT_TRUE(bc1.Ok()) << bc1.GetError().message;
    const std::vector<std::uint8_t> bc1Rows = FilteredRows(bc1->png, 16 * (16 * 3 + 1));
    Image ramp{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255)};
    for (std::size_t i = 0; i < ramp.rgba.size(); ++i)
        if (i % 4 != 3)
            ramp.rgba[i] = std::uint8_t(i / 4 % 16 * 9 + i / 64 * 5);
    const auto plain = zarnok::texture::ConvertDds(Rgba32Dds(16, 16, ramp.rgba), true);
    ASSERT_TRUE(plain.Ok()) << plain.GetError().message;
    const std::vector<std::uint8_t> plainRows = FilteredRows(plain->png, 16 * (16 * 3 + 1));
    int plainFiltered = 0;
    for (std::size_t y = 0; y < 16; ++y) {
        EXPECT_EQ(bc1Rows[y * (16 * 3 + 1)], 0) << "row " << y;
        plainFiltered += plainRows[y * (16 * 3 + 1)] != 0;
    }
    EXPECT_EQ(plainFiltered, 16);
    EXPECT_EQ(ReadPng(plain->png).rgba, ramp.rgba);
}

// Unfiltered rows can repeat only what deflate still reaches (32 KiB back): a block-compressed
// texture whose four block rows are longer is filtered, and its rows of flat blocks become
// differences to the row above.
TEST(PngWriter, WideBlockCompressedTexturesAreFiltered) {
    using namespace texture_testing;
    const struct {
        std::uint32_t width;
        bool filtered;
    } cases[] = {{2728, false}, {2732, true}, {4096, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        DdsLayout layout;
        layout.width = c.width;
        layout.height = 8;
        std::vector<std::uint8_t> blocks;
        for (std::uint32_t b = 0; b < c.width / 4 * 2; ++b) {
            const auto block = Bc1Block(std::uint16_t(0x8000 + b * 7), std::uint16_t(b), 0);
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
        const auto converted = zarnok::texture::ConvertDds(WriteDds(layout, blocks), true);
        ASSERT_TRUE(converted.Ok()) << converted.GetError().message;
        const std::size_t stride = std::size_t(c.width) * 3 + 1;
        const std::vector<std::uint8_t> rows = FilteredRows(converted->png, 8 * stride);
        int filtered = 0;
        for (std::size_t y = 0; y < 8; ++y)
            filtered += rows[y * stride] != 0;
        EXPECT_EQ(filtered > 0, c.filtered);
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
