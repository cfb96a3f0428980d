/*
 * Downsamples RGBA8 images by repeated 2×2 box averaging, taking colour channels to 16-bit linear
 * light through lookup tables and back, and averaging alpha as stored. ReduceToFit calls Halve
 * until both sides fit; the tables are built once, on first use, and shared by every call.
 */
#include "app/render/texture_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zarnok::rendering {
namespace {

// 8-bit sRGB levels in linear light, 16 bits each, and back from 16-bit linear light.
struct SrgbTables {
    std::array<std::uint16_t, 256> toLinear{};
    std::vector<std::uint8_t> toSrgb = std::vector<std::uint8_t>(65536);

    // Level 128 maps to about 0.216 linear, stored near 14150 of 65535; the inverse table has an
    // entry for every 16-bit value, so any rounded mean of four entries indexes it directly.
    SrgbTables() {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            toLinear[std::size_t(i)] = std::uint16_t(std::lround(linear * 65535));
        }
        for (std::size_t i = 0; i < toSrgb.size(); ++i) {
            const double linear = double(i) / 65535;
            const double c =
                linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            toSrgb[i] = std::uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255));
        }
    }
};

const SrgbTables& Tables() {
    static const SrgbTables tables;
    return tables;
}

}  // namespace

texture::Image Halve(const texture::Image& image) {
    const SrgbTables& tables = Tables();
    texture::Image half;
    half.width = std::max(1u, image.width / 2);
    half.height = std::max(1u, image.height / 2);
    half.rgba.resize(std::size_t(half.width) * half.height * 4);
    const std::size_t row = std::size_t(image.width) * 4;
    for (std::uint32_t y = 0; y < half.height; ++y) {
        const std::uint8_t* top = image.rgba.data() + std::min(2 * y, image.height - 1) * row;
        const std::uint8_t* bottom =
            image.rgba.data() + std::min(2 * y + 1, image.height - 1) * row;
        std::uint8_t* out = half.rgba.data() + std::size_t(y) * half.width * 4;
        for (std::uint32_t x = 0; x < half.width; ++x) {
            // For a side of 1 both reads clamp to the same texel, which is then averaged with
            // itself.
            const std::size_t left = std::size_t(std::min(2 * x, image.width - 1)) * 4;
            const std::size_t right = std::size_t(std::min(2 * x + 1, image.width - 1)) * 4;
            for (int c = 0; c < 3; ++c) {
                // At most 4 × 65535 = 262140, and (sum + 2) / 4 rounds to the nearest index in
                // 0..65535. Two black and two white texels give 32768, which maps to 188, where
                // averaging the sRGB bytes would give 128.
                const unsigned sum =
                    tables.toLinear[top[left + c]] + tables.toLinear[top[right + c]] +
                    tables.toLinear[bottom[left + c]] + tables.toLinear[bottom[right + c]];
                out[x * 4 + c] = tables.toSrgb[(sum + 2) / 4];
            }
            out[x * 4 + 3] = std::uint8_t(
                (top[left + 3] + top[right + 3] + bottom[left + 3] + bottom[right + 3] + 2) / 4);
        }
    }
    return half;
}

texture::Image ReduceToFit(const texture::Image& image, std::uint32_t side) {
    // A side of 0 is treated as 1. Example: 3000×1000 with side 1024 halves to 1500×500, then to
    // 750×250.
    side = std::max(side, 1u);
    if (image.width <= side && image.height <= side)
        return image;
    texture::Image reduced = Halve(image);
    while (reduced.width > side || reduced.height > side)
        reduced = Halve(reduced);
    return reduced;
}

}  // namespace zarnok::rendering
