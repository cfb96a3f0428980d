#pragma once

#include <cstdint>
#include <vector>

#include "app/texture/image.h"

namespace zarnok::texture {

// The image as a complete PNG file (8-bit RGBA). Empty when the image is empty, its pixel
// buffer does not match its size, or the encoder fails.
std::vector<std::uint8_t> EncodePng(const Image& image);

}  // namespace zarnok::texture
