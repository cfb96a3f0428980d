#pragma once

#include <cstdint>
#include <vector>

#include "app/texture/image.h"

namespace texture_testing {

// Decodes a PNG with an independent reader (stb_image), from a buffer of the PNG's exact size;
// an empty image when it cannot.
zarnok::texture::Image ReadPng(const std::vector<std::uint8_t>& png);

}  // namespace texture_testing
