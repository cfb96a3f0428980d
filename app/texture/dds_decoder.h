#pragma once

#include <cstdint>
#include <span>

#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::texture {

// Decodes the first mip level of a DDS file held in memory: BC1 (DXT1, with its 1-bit alpha),
// BC2 (DXT2, DXT3), BC3 (DXT4, DXT5) and uncompressed 16-, 24- and 32-bit RGB(A) described
// by bit masks, from the plain header or the DX10 extension header. Never reads outside
// `bytes`; anything it cannot decode is a failure with its reason (see ParseDdsHeader).
util::Result<Image> DecodeDds(std::span<const std::uint8_t> bytes);

}  // namespace zarnok::texture
