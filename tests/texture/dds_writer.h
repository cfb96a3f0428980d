#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/texture/dds_header.h"

namespace texture_testing {

// The header's flags and sizes are the decoder's own definitions.
using zarnok::texture::kCaps2CubeMap;
using zarnok::texture::kCaps2CubeMapFaces;
using zarnok::texture::kCaps2Volume;
using zarnok::texture::kDdsHeaderBytes;
using zarnok::texture::kDdsPixelFormatBytes;
using zarnok::texture::kFlagDepth;
using zarnok::texture::kPixelAlphaOnly;
using zarnok::texture::kPixelAlphaPixels;
using zarnok::texture::kPixelFourCc;
using zarnok::texture::kPixelLuminance;
using zarnok::texture::kPixelRgb;

constexpr std::uint32_t FourCc(const char* code) {
    return zarnok::texture::FourCc(code[0], code[1], code[2], code[3]);
}

struct Dx10Header {
    std::uint32_t dxgiFormat = 71;
    std::uint32_t dimension = 3;  // 2D
    std::uint32_t miscFlag = 0;
    std::uint32_t arraySize = 1;
};

// The fields of a DDS file that the decoder looks at; the rest are written as a typical
// writer would (pitch, mip count) so that the decoder is seen to ignore them.
struct DdsLayout {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint32_t flags = 0x1007;  // caps, height, width, pixel format
    std::uint32_t depth = 0;
    std::uint32_t pixelFlags = kPixelFourCc;
    std::uint32_t fourCc = FourCc("DXT1");
    std::uint32_t bitCount = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::uint32_t caps2 = 0;
    std::uint32_t headerSize = kDdsHeaderBytes;
    std::uint32_t pixelFormatSize = kDdsPixelFormatBytes;
    std::optional<Dx10Header> dx10 = std::nullopt;
};

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// A complete file: magic, header, DX10 header when asked for, then `pixels` as given.
inline std::vector<std::uint8_t> WriteDds(const DdsLayout& layout,
                                          const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> out = {'D', 'D', 'S', ' '};
    PutU32(out, layout.headerSize);
    PutU32(out, layout.flags);
    PutU32(out, layout.height);
    PutU32(out, layout.width);
    PutU32(out, 0xDEADBEEF);  // pitch or linear size: garbage on purpose
    PutU32(out, layout.depth);
    PutU32(out, 7);  // mip count
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0);
    PutU32(out, layout.pixelFormatSize);
    PutU32(out, layout.dx10 ? kPixelFourCc : layout.pixelFlags);
    PutU32(out, layout.dx10 ? FourCc("DX10") : layout.fourCc);
    PutU32(out, layout.bitCount);
    for (std::uint32_t mask : layout.masks)
        PutU32(out, mask);
    PutU32(out, 0x1000);  // caps: texture
    PutU32(out, layout.caps2);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    if (layout.dx10) {
        PutU32(out, layout.dx10->dxgiFormat);
        PutU32(out, layout.dx10->dimension);
        PutU32(out, layout.dx10->miscFlag);
        PutU32(out, layout.dx10->arraySize);
        PutU32(out, 0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.shrink_to_fit();
    return out;
}

// An uncompressed 32-bit DDS file of `rgba` pixels (four bytes each, top row first).
inline std::vector<std::uint8_t> Rgba32Dds(std::uint32_t width, std::uint32_t height,
                                           const std::vector<std::uint8_t>& rgba) {
    DdsLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixelFlags = kPixelRgb | kPixelAlphaPixels;
    layout.fourCc = 0;
    layout.bitCount = 32;
    layout.masks[0] = 0x000000FF;
    layout.masks[1] = 0x0000FF00;
    layout.masks[2] = 0x00FF0000;
    layout.masks[3] = 0xFF000000;
    return WriteDds(layout, rgba);
}

// A BC1 colour block: two RGB565 end points and sixteen 2-bit indices, pixel 0 in the low bits.
inline std::vector<std::uint8_t> Bc1Block(std::uint16_t color0, std::uint16_t color1,
                                          std::uint32_t indices) {
    std::vector<std::uint8_t> block;
    block.push_back(std::uint8_t(color0));
    block.push_back(std::uint8_t(color0 >> 8));
    block.push_back(std::uint8_t(color1));
    block.push_back(std::uint8_t(color1 >> 8));
    PutU32(block, indices);
    return block;
}

// Every pixel of a block using the same 2-bit index.
constexpr std::uint32_t AllIndices(std::uint32_t index) {
    std::uint32_t word = 0;
    for (int i = 0; i < 16; ++i)
        word |= index << (2 * i);
    return word;
}

}  // namespace texture_testing
