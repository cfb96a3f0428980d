#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::texture {

// What a DDS texture becomes for an export: its size, whether some texel is not fully opaque,
// and, when asked for, the image as PNG.
struct ConvertedTexture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasTransparency = false;
    std::vector<std::uint8_t> png;  // empty unless asked for
};

// Decodes a DDS file held in memory (see DecodeDds), and encodes it as PNG when `encodePng`
// (RGB when every texel is opaque, else RGBA), a strip of rows at a time: the decoded image is
// never held (block-compressed textures and large ones are compressed as their rows come,
// others hold their filtered rows, see PngWriter), so encoding decodes the file twice, first
// to learn whether it has alpha. A
// failure's message says, in the user's words, whether the file could not be decoded or the
// image not encoded.
// A `pixels` image receives the decoded image whole as well (for drawing it), filled from the
// same rows the PNG is made of; it is left empty when the conversion fails.
util::Result<ConvertedTexture> ConvertDds(std::span<const std::uint8_t> dds, bool encodePng,
                                          Image* pixels = nullptr);

}  // namespace zarnok::texture
