/*
 * Helpers for tests that decode DDS bytes: DecodeExact decodes a file from a heap copy of exactly
 * its size, and Rgba with PixelAt read single texels back out of the decoded image for comparison,
 * printing them as readable tuples when an expectation fails.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "app/texture/dds_decoder.h"

namespace texture_testing {

// Decodes from a heap block of exactly the file's size, so that AddressSanitizer sees any read
// past the end.
inline zarnok::util::Result<zarnok::texture::Image> DecodeExact(
    const std::vector<std::uint8_t>& file) {
    auto block = std::make_unique<std::uint8_t[]>(file.size());
    // The copy is skipped for an empty file so that memcpy is never handed the data pointer of an
    // empty vector.
    if (!file.empty())
        std::memcpy(block.get(), file.data(), file.size());
    return zarnok::texture::DecodeDds(std::span<const std::uint8_t>(block.get(), file.size()));
}

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << '(' << int(p.r) << ',' << int(p.g) << ',' << int(p.b) << ',' << int(p.a) << ')';
}

inline Rgba PixelAt(const zarnok::texture::Image& image, std::uint32_t x, std::uint32_t y) {
    // Texels are four bytes each in row-major order; in a 4-wide image, x 2, y 1 starts at byte (1
    // * 4 + 2) * 4 = 24.
    const std::size_t at = (std::size_t(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

}  // namespace texture_testing
