#pragma once

#include <cstdint>
#include <vector>

#include "examples/generate/image.h"

namespace sample {

enum class BlockFormat { kDxt1, kDxt5 };

// A DDS file of one mip level compressed with libsquish.
std::vector<std::uint8_t> EncodeDds(const Image& image, BlockFormat format);

}  // namespace sample
