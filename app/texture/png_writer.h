#pragma once

#include <cstdint>
#include <vector>

#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::texture {

// The image as a complete PNG file (8-bit RGBA). Fails (Invalid) for an image without pixels
// or whose pixel buffer does not match its size, TooLarge past the encoder's int sizes, and
// Internal when the encoder gives up (it does only when out of memory).
util::Result<std::vector<std::uint8_t>> EncodePng(const Image& image);

}  // namespace zarnok::texture
