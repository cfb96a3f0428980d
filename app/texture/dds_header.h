#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace zarnok::texture {

// Larger surfaces are refused before anything is allocated for them.
inline constexpr std::uint32_t kMaxDdsDimension = 16384;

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

struct DdsHeaderResult {
    std::optional<DdsLayout> layout;
    std::string failure;  // why there is no layout, in the user's words
};

// Reads the magic, the 124-byte header and the DX10 extension header when there is one.
DdsHeaderResult ParseDdsHeader(std::span<const std::uint8_t> bytes);

// Bytes the first surface occupies, computed in 64 bits.
std::uint64_t DdsSurfaceBytes(const DdsLayout& layout);

}  // namespace zarnok::texture
