#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sample {

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;  // 0..1
};

inline Colour Mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
inline Colour Shade(const Colour& c, double factor) {
    return {c.r * factor, c.g * factor, c.b * factor, c.a};
}

// 8-bit RGBA pixels, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// A texture as a function of uv (v = 0 at the top row).
using Shader = std::function<Colour(double u, double v)>;

// Evaluates the shader on `supersample` x `supersample` points per pixel and averages them.
Image Render(const Shader& shader, int size, int supersample);
// Halves both dimensions by averaging 2x2 blocks.
Image HalfSize(const Image& image);

// Smooth value noise in 0..1 on a lattice of unit cells, from an integer hash.
double ValueNoise(double x, double y, std::uint32_t seed);
// Value noise summed over `octaves`, each twice as fine and half as strong.
double Fractal(double x, double y, int octaves, std::uint32_t seed);
// A pseudo-random number in 0..1 for an integer cell.
double CellRandom(int x, int y, std::uint32_t seed);

}  // namespace sample
