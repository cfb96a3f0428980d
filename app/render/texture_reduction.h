#pragma once

#include <cstdint>

#include "app/texture/image.h"

namespace zarnok::rendering {

// The image halved (each texel of the result the mean of a 2x2 block, colours averaged in
// linear light as a driver makes sRGB mipmaps) until no side is larger than `side`; a copy
// when it fits already. A picture samples a texture at most about as finely as its own
// pixels, so the texels past twice its size only cost uploading and making mipmaps of.
texture::Image ReduceToFit(const texture::Image& image, std::uint32_t side);

// One halving: each pixel of the result the mean of a 2x2 block (colours in linear light, alpha
// as it is); an odd last row or column is averaged with itself. Also makes a picture drawn at
// twice its size into its pixels, as a multisample resolve would.
texture::Image Halve(const texture::Image& image);

}  // namespace zarnok::rendering
