#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "app/texture/dds_header.h"
#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::texture {

// Decodes the first mip level of a DDS file held in memory: BC1 (DXT1, with its 1-bit alpha),
// BC2 (DXT2, DXT3), BC3 (DXT4, DXT5) and uncompressed 16-, 24- and 32-bit RGB(A) described
// by bit masks, from the plain header or the DX10 extension header. Never reads outside
// `bytes`; anything it cannot decode is a failure with its reason (see ParseDdsHeader).
util::Result<Image> DecodeDds(std::span<const std::uint8_t> bytes);
// The same for bytes whose headers were already read: `layout` is ParseDdsHeader of `bytes`.
util::Result<Image> DecodeDds(std::span<const std::uint8_t> bytes, const DdsLayout& layout);

// Takes `count` rows of a decoded image (width * 4 bytes each, RGBA as in Image); a failure
// stops the decoding and is passed on.
using DdsRowSink =
    std::function<util::Status(std::span<const std::uint8_t> rows, std::uint32_t count)>;

// DecodeDds a strip of rows at a time, top first: the surface that `layout` (ParseDdsHeader of
// the same bytes) describes is handed to `sink` in strips of at most four rows, so that one
// strip is all of the image held at once.
util::Status DecodeDdsRows(std::span<const std::uint8_t> bytes, const DdsLayout& layout,
                           const DdsRowSink& sink);

}  // namespace zarnok::texture
