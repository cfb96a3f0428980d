#pragma once

#include <cstdint>
#include <vector>

namespace zarnok::texture {

// Eight-bit RGBA pixels with straight (not premultiplied) alpha, the top row first and rows
// packed without padding: rgba holds width * height * 4 bytes.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace zarnok::texture
