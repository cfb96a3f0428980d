/*
 * Checks that malformed, truncated and unsupported DDS files are refused with a precise message
 * and never cause reads outside the buffer. FailureCases builds each bad file from a default
 * layout by editing it through With, or by cutting a valid file short with Prefix. One test
 * matches every message exactly, another cuts valid files at every length, and the last overwrites
 * each header byte with extreme values. Decoding is through DecodeExact, so the buffer is exactly
 * the file's size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/texture/dds_writer.h"
#include "tests/texture/decode_helpers.h"

namespace {

using namespace texture_testing;

// Copies the first size bytes; size must not exceed the file's length.
std::vector<std::uint8_t> Prefix(const std::vector<std::uint8_t>& file, std::size_t size) {
    return {file.begin(), file.begin() + std::ptrdiff_t(size)};
}

// Writes a BC1 file of the given size. Each side is rounded up to whole 4-pixel blocks of 8 bytes,
// so 5 x 5 needs 2 x 2 blocks, 32 bytes.
std::vector<std::uint8_t> Bc1File(std::uint32_t width, std::uint32_t height) {
    DdsLayout layout;
    layout.width = width;
    layout.height = height;
    const std::size_t blocks = std::size_t((width + 3) / 4) * ((height + 3) / 4);
    return WriteDds(layout, std::vector<std::uint8_t>(blocks * 8, 0));
}

struct FailureCase {
    const char* what;
    std::vector<std::uint8_t> file;
    std::string reason;
};

// Starts from the default layout and applies one edit. Non-capturing lambdas convert to this
// function pointer.
DdsLayout With(void (*edit)(DdsLayout&)) {
    DdsLayout layout;
    edit(layout);
    return layout;
}

std::vector<FailureCase> FailureCases() {
    // One 8-byte block, enough pixel data for the default 4 x 4 BC1 surface.
    const std::vector<std::uint8_t> oneBlock(8, 0);
    // 8 x 8 is 2 x 2 blocks, so the file is 128 header bytes plus 32 bytes of pixel data.
    const auto valid = Bc1File(8, 8);
    auto renamed = valid;
    // Changing the fourth byte breaks the magic while the length stays valid.
    renamed[3] = 'X';
    return {
        {"empty", {}, "not a DDS file (empty)"},
        {"other magic", renamed, "not a DDS file"},
        {"PNG signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, "not a DDS file"},
        {"magic cut short", {'D', 'D'}, "truncated: header"},
        {"magic only", Prefix(valid, 4), "truncated: header"},
        {"header cut short", Prefix(valid, 100), "truncated: header"},
        {"header one byte short", Prefix(valid, 127), "truncated: header"},
        {"DX10 header cut short",
         Prefix(WriteDds(With([](DdsLayout& s) { s.dx10 = Dx10Header{}; }), oneBlock), 140),
         "truncated: DX10 header"},
        {"pixel data one byte short", Prefix(valid, valid.size() - 1),
         "truncated: pixel data (needs 32 bytes, has 31)"},
        {"no pixel data", Prefix(valid, 128), "truncated: pixel data (needs 32 bytes, has 0)"},
        {"partial blocks still need whole blocks", Prefix(Bc1File(5, 5), 128 + 31),
         "truncated: pixel data (needs 32 bytes, has 31)"},
        {"32-bit rows are packed",
         WriteDds(With([](DdsLayout& s) {
                      // 3 x 3 pixels of 4 bytes are 36 bytes with no padding at row ends, so 35
                      // bytes is one short.
                      s.pixelFlags = kPixelRgb;
                      s.bitCount = 32;
                      s.width = 3;
                      s.height = 3;
                      s.masks[0] = 0xFF;
                  }),
                  std::vector<std::uint8_t>(35, 0)),
         "truncated: pixel data (needs 36 bytes, has 35)"},
        {"DX10 pixel data counted after both headers",
         WriteDds(With([](DdsLayout& s) { s.dx10 = Dx10Header{.dxgiFormat = 77}; }), oneBlock),
         "truncated: pixel data (needs 16 bytes, has 8)"},
        {"header size field", WriteDds(With([](DdsLayout& s) { s.headerSize = 0; }), oneBlock),
         "corrupt header: size fields 0 and 32 (expected 124 and 32)"},
        {"pixel format size field",
         WriteDds(With([](DdsLayout& s) { s.pixelFormatSize = 24; }), oneBlock),
         "corrupt header: size fields 124 and 24 (expected 124 and 32)"},
        {"zero width", WriteDds(With([](DdsLayout& s) { s.width = 0; }), oneBlock),
         "zero size (0 x 4)"},
        {"zero height", WriteDds(With([](DdsLayout& s) { s.height = 0; }), oneBlock),
         "zero size (4 x 0)"},
        {"too wide", WriteDds(With([](DdsLayout& s) { s.width = 16385; }), oneBlock),
         "image too large (16385 x 4, limit 16384 x 16384)"},
        {"too high", WriteDds(With([](DdsLayout& s) { s.height = 0xFFFFFFFF; }), oneBlock),
         "image too large (4 x 4294967295, limit 16384 x 16384)"},
        {"cube map",
         WriteDds(With([](DdsLayout& s) { s.caps2 = kCaps2CubeMap | kCaps2CubeMapFaces; }),
                  oneBlock),
         "cube map not supported"},
        {"DX10 cube map",
         WriteDds(With([](DdsLayout& s) { s.dx10 = Dx10Header{.miscFlag = 0x4, .arraySize = 1}; }),
                  oneBlock),
         "cube map not supported"},
        {"volume", WriteDds(With([](DdsLayout& s) { s.caps2 = kCaps2Volume; }), oneBlock),
         "volume texture not supported"},
        {"depth without the volume cap",
         WriteDds(With([](DdsLayout& s) {
                      // A depth with its header flag counts as a volume even without the volume
                      // cap bit.
                      s.flags |= kFlagDepth;
                      s.depth = 4;
                  }),
                  oneBlock),
         "volume texture not supported"},
        {"DX10 3D texture",
         WriteDds(With([](DdsLayout& s) { s.dx10 = Dx10Header{.dimension = 4}; }), oneBlock),
         "volume texture not supported"},
        {"DX10 buffer",
         WriteDds(With([](DdsLayout& s) { s.dx10 = Dx10Header{.dimension = 1}; }), oneBlock),
         "unsupported resource dimension 1"},
        {"BC5 by FourCC", WriteDds(With([](DdsLayout& s) { s.fourCc = FourCc("ATI2"); }), oneBlock),
         "unsupported format: FourCC 'ATI2'"},
        {"D3D format number as FourCC",
         WriteDds(With([](DdsLayout& s) { s.fourCc = 113; }), oneBlock),
         "unsupported format: FourCC 113"},
        {"BC7",
         WriteDds(With([](DdsLayout& s) { s.dx10 = Dx10Header{.dxgiFormat = 98}; }), oneBlock),
         "unsupported DXGI format 98"},
        {"float RGBA",
         WriteDds(With([](DdsLayout& s) { s.dx10 = Dx10Header{.dxgiFormat = 2}; }), oneBlock),
         "unsupported DXGI format 2"},
        {"8-bit RGB",
         WriteDds(With([](DdsLayout& s) {
                      // The 8-bit layout is refused by its bit count before its mask is used.
                      s.pixelFlags = kPixelRgb;
                      s.bitCount = 8;
                      s.masks[0] = 0xE0;
                  }),
                  oneBlock),
         "unsupported format: 8-bit RGB"},
        {"split mask",
         WriteDds(With([](DdsLayout& s) {
                      s.pixelFlags = kPixelRgb;
                      s.bitCount = 32;
                      // The red mask's set bits are not contiguous.
                      s.masks[0] = 0x00FF00FF;
                  }),
                  oneBlock),
         "unsupported format: bit mask 0x00FF00FF in 32-bit RGB"},
        {"mask wider than the pixel",
         WriteDds(With([](DdsLayout& s) {
                      s.pixelFlags = kPixelRgb;
                      s.bitCount = 16;
                      // The mask reaches bit 16, outside a 16-bit pixel.
                      s.masks[0] = 0x1F000;
                  }),
                  oneBlock),
         "unsupported format: bit mask 0x0001F000 in 16-bit RGB"},
        {"no colour masks",
         WriteDds(With([](DdsLayout& s) {
                      s.pixelFlags = kPixelRgb;
                      s.bitCount = 32;
                  }),
                  oneBlock),
         "unsupported format: RGB without colour masks"},
        {"luminance",
         WriteDds(With([](DdsLayout& s) { s.pixelFlags = kPixelLuminance; }), oneBlock),
         "unsupported format: luminance"},
        {"alpha only",
         WriteDds(With([](DdsLayout& s) { s.pixelFlags = kPixelAlphaOnly; }), oneBlock),
         "unsupported format: alpha only"},
        {"no format flags", WriteDds(With([](DdsLayout& s) { s.pixelFlags = 0; }), oneBlock),
         "unsupported format: pixel format flags 0x0"},
    };
}

TEST(DdsFailures, EachIsRefusedWithItsReason) {
    // Each case is checked for both refusal and the exact text of its reason.
    for (const FailureCase& c : FailureCases()) {
        const auto result = DecodeExact(c.file);
        EXPECT_FALSE(result.Ok()) << c.what;
        EXPECT_EQ(result.GetError().message, c.reason) << c.what;
    }
}

// Every prefix of a valid file is refused as truncated (the empty one as not a DDS file), read
// from a buffer of exactly its size.
TEST(DdsFailures, EveryPrefixOfAValidFileIsTruncated) {
    // 5 x 6 BC1 needs 2 x 2 blocks, 32 bytes of pixel data after the header.
    std::vector<std::vector<std::uint8_t>> files = {Bc1File(5, 6)};
    DdsLayout dx10;
    dx10.width = 2;
    dx10.height = 3;
    // 2 x 3 pixels of 4 bytes are 24 bytes after the 128-byte header and the DX10 header.
    dx10.dx10 = Dx10Header{.dxgiFormat = 28};
    files.push_back(WriteDds(dx10, std::vector<std::uint8_t>(24, 0x40)));
    DdsLayout rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.pixelFlags = kPixelRgb;
    // 24-bit rows of 3 pixels are 9 bytes, 18 for two rows, so a cut can fall inside a pixel.
    rgb.bitCount = 24;
    rgb.masks[0] = 0xFF0000;
    rgb.masks[1] = 0xFF00;
    rgb.masks[2] = 0xFF;
    files.push_back(WriteDds(rgb, std::vector<std::uint8_t>(18, 0x40)));

    for (const auto& file : files) {
        // Each whole file must decode, so any refusal below comes from the cut alone.
        ASSERT_TRUE(DecodeExact(file).Ok());
        // Size 0 is left out because the empty file is refused as not a DDS file.
        for (std::size_t size = 1; size < file.size(); ++size) {
            const auto result = DecodeExact(Prefix(file, size));
            EXPECT_FALSE(result.Ok()) << size;
            // rfind with start 0 only matches at the front, so this tests that the message begins
            // with the prefix.
            EXPECT_EQ(result.GetError().message.rfind("truncated: ", 0), 0u)
                << size << ": " << result.GetError().message;
        }
    }
}

}  // namespace

// Any single header byte changed to an extreme value gives either a refusal with a reason or an
// image whose buffer matches its size; AddressSanitizer checks that nothing is read outside.
TEST(DdsFailures, CorruptedHeaderBytesNeverReadOutside) {
    DdsLayout dx10;
    dx10.width = 6;
    dx10.height = 5;
    // 6 x 5 in the BC3 format needs 2 x 2 blocks of 16 bytes, 64 bytes of pixel data.
    dx10.dx10 = Dx10Header{.dxgiFormat = 77};
    DdsLayout rgb;
    rgb.width = 3;
    rgb.height = 3;
    rgb.pixelFlags = kPixelRgb | kPixelAlphaPixels;
    rgb.bitCount = 32;
    rgb.masks[0] = 0xFF;
    rgb.masks[3] = 0xFF000000;
    const std::vector<std::vector<std::uint8_t>> files = {
        Bc1File(7, 9), WriteDds(dx10, std::vector<std::uint8_t>(4 * 16, 0x3C)),
        WriteDds(rgb, std::vector<std::uint8_t>(36, 0x3C))};
    int decoded = 0, refused = 0;
    for (const auto& file : files) {
        // The first 148 bytes cover the magic, the header and a DX10 header when present. In the
        // other two files the last 20 of these are pixel data.
        const std::size_t headers = std::min<std::size_t>(file.size(), 148);
        for (std::size_t at = 0; at < headers; ++at) {
            // Zero, one, small values, the signed boundaries and all ones; every byte gets each
            // value in turn, one at a time.
            for (const std::uint8_t value : {0x00, 0x01, 0x03, 0x7F, 0x80, 0xFF}) {
                auto corrupt = file;
                corrupt[at] = value;
                const auto result = DecodeExact(corrupt);
                if (!result.Ok()) {
                    EXPECT_FALSE(result.GetError().message.empty()) << at;
                    ++refused;
                    continue;
                }
                ++decoded;
                const auto& image = *result;
                EXPECT_GT(image.width, 0u);
                EXPECT_GT(image.height, 0u);
                // A decoded image must still have exactly 4 bytes for each pixel it reports.
                EXPECT_EQ(image.rgba.size(), std::size_t(image.width) * image.height * 4) << at;
            }
        }
    }
    // Most bytes (reserved fields, pitch, mip count, pixel data) do not matter; some do.
    EXPECT_GT(decoded, 0);
    // Both counts being positive shows the corruptions both hit fields that are checked and fields
    // that are ignored.
    EXPECT_GT(refused, 0);
}
