#pragma once

#include <cstdint>
#include <span>

#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::rendering {

// Decodes a PNG file held in memory to 8-bit RGBA (libpng), whatever its colour type and depth.
// Fails (Invalid) for a damaged file, TooLarge for one past `maxSide` pixels on a side.
util::Result<texture::Image> DecodePng(std::span<const std::uint8_t> png, std::uint32_t maxSide);

}  // namespace zarnok::rendering
