/*
 * Produces procedural texture images from hashed noise. Hash turns an integer cell and seed into
 * 32 scrambled bits, which CellRandom scales to 0..1. ValueNoise blends the four surrounding cell
 * values with a smoothstep weight, and Fractal sums several such layers. Render samples a Shader
 * on a supersampled grid into 8-bit RGBA, and HalfSize box-filters an image down by two.
 */
#include "examples/generate/image.h"

#include <algorithm>
#include <cmath>

namespace sample {
namespace {

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Shader colours outside 0..1 saturate instead of wrapping; 0.5 becomes lround(127.5) = 128.
std::uint8_t ToByte(double c) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

}  // namespace

// Dividing by 2^32 keeps the result in [0, 1). Negative coordinates cast to distinct large
// unsigned values, so they still get their own cells.
double CellRandom(int x, int y, std::uint32_t seed) {
    return Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) / 4294967296.0;
}

double ValueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = x - fx, ty = y - fy;
    // Smoothstep 3t² − 2t³ gives zero slope at cell edges, which hides the lattice; tx = 0.25
    // gives sx = 0.15625.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top =
        CellRandom(ix, iy, seed) + (CellRandom(ix + 1, iy, seed) - CellRandom(ix, iy, seed)) * sx;
    const double bottom = CellRandom(ix, iy + 1, seed) +
                          (CellRandom(ix + 1, iy + 1, seed) - CellRandom(ix, iy + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

double Fractal(double x, double y, int octaves, std::uint32_t seed) {
    // Octave weights run 0.5, 0.25, 0.125, and dividing by their total keeps the sum in 0..1;
    // three octaves divide by 0.875.
    double sum = 0, weight = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, so finer layers are not scaled copies of the coarse one.
        sum += ValueNoise(x, y, seed + static_cast<std::uint32_t>(i)) * weight;
        total += weight;
        x *= 2;
        y *= 2;
        weight *= 0.5;
    }
    return sum / total;
}

Image Render(const Shader& shader, int size, int supersample) {
    Image image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
    // Sub-samples sit at cell centres: with size 512 and supersample 2, pixel 0 samples u =
    // 0.25/512 and 0.75/512.
    const double step = 1.0 / (static_cast<double>(size) * supersample);
    const double share = 1.0 / (supersample * supersample);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour sum{0, 0, 0, 0};
            for (int sy = 0; sy < supersample; ++sy) {
                for (int sx = 0; sx < supersample; ++sx) {
                    const double u = (x * supersample + sx + 0.5) * step;
                    const double v = (y * supersample + sy + 0.5) * step;
                    const Colour c = shader(u, v);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
                }
            }
            // Rows are stored top-down with 4 bytes per pixel, matching v = 0 at the top row.
            std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            out[0] = ToByte(sum.r * share);
            out[1] = ToByte(sum.g * share);
            out[2] = ToByte(sum.b * share);
            out[3] = ToByte(sum.a * share);
        }
    }
    return image;
}

Image HalfSize(const Image& image) {
    // Integer halving drops the last row or column of an odd-sized image.
    Image half{image.width / 2, image.height / 2, {}};
    half.rgba.resize(static_cast<std::size_t>(half.width) * half.height * 4);
    const auto at = [&image](int x, int y, int c) {
        return static_cast<unsigned>(
            image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + c]);
    };
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const unsigned sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) +
                                     at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c);
                half.rgba[(static_cast<std::size_t>(y) * half.width + x) * 4 + c] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return half;
}

}  // namespace sample
