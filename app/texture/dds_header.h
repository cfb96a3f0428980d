#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "util/result.h"

namespace zarnok::texture {

// Larger surfaces are refused before anything is allocated for them.
inline constexpr std::uint32_t kMaxDdsDimension = 16384;

// The file layout: "DDS " followed by the 124-byte header; the DX10 header, when present,
// adds 20 more before the pixels.
inline constexpr std::uint32_t kDdsMagicBytes = 4;
inline constexpr std::uint32_t kDdsHeaderBytes = 124;
inline constexpr std::uint32_t kDdsDx10HeaderBytes = 20;
inline constexpr std::uint32_t kDdsPixelFormatBytes = 32;

// Bits of the header's flags, pixel format flags and second caps field.
inline constexpr std::uint32_t kFlagDepth = 0x800000;
inline constexpr std::uint32_t kPixelAlphaPixels = 0x1;
inline constexpr std::uint32_t kPixelAlphaOnly = 0x2;
inline constexpr std::uint32_t kPixelFourCc = 0x4;
inline constexpr std::uint32_t kPixelRgb = 0x40;
inline constexpr std::uint32_t kPixelYuv = 0x200;
inline constexpr std::uint32_t kPixelLuminance = 0x20000;
inline constexpr std::uint32_t kCaps2CubeMap = 0x200;
inline constexpr std::uint32_t kCaps2CubeMapFaces = 0xFC00;  // one bit per face, +x to -z
inline constexpr std::uint32_t kCaps2Volume = 0x200000;

// The DX10 header's resource dimensions and its cube flag.
inline constexpr std::uint32_t kDimensionTexture1D = 2;
inline constexpr std::uint32_t kDimensionTexture2D = 3;
inline constexpr std::uint32_t kDimensionTexture3D = 4;
inline constexpr std::uint32_t kMiscTextureCube = 0x4;

// A four-character code as the header stores it: the first character in the lowest byte.
constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// Pixels stored in 4x4 blocks of BC1, BC2 or BC3; the blocks cover ceil(w/4) x ceil(h/4).
struct DdsBlockFormat {
    int squishFlags = 0;           // squish::kDxt1, kDxt3 or kDxt5
    std::uint32_t blockBytes = 0;  // 8 for BC1, 16 for BC2 and BC3
    bool premultiplied = false;    // DXT2 and DXT4 store colour multiplied by alpha
};

// Pixels of 2, 3 or 4 little-endian bytes whose channels are picked out by bit masks. An alpha
// mask of zero means the surface is opaque.
struct DdsMaskedFormat {
    std::uint32_t bytesPerPixel = 0;
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

// What the headers say about the first surface: its size, where its pixels start and how they
// are stored. Nothing here has been checked against the bytes after the headers.
struct DdsLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dataOffset = 0;
    std::variant<DdsBlockFormat, DdsMaskedFormat> format;
};

// Reads the magic, the 124-byte header and the DX10 extension header when there is one. A
// failure says why in the user's words: Invalid for a file that is not a well-formed DDS,
// Unsupported for a kind of surface or pixel format not decoded here, TooLarge past
// kMaxDdsDimension.
util::Result<DdsLayout> ParseDdsHeader(std::span<const std::uint8_t> bytes);

// Bytes the first surface occupies, computed in 64 bits.
std::uint64_t DdsSurfaceBytes(const DdsLayout& layout);

}  // namespace zarnok::texture
