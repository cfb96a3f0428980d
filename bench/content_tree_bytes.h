#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of the files of a generated content tree: mesh lists and DDS textures.
namespace bench_support {

// splitmix64: the same numbers on every platform, which the standard distributions are not.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t Below(std::uint32_t n) { return std::uint32_t(Next() % n); }

private:
    std::uint64_t state_;
};

// One mesh record: a wavy grid of quads x quads quads sharing their corners, so
// (quads + 1)^2 vertices, at most 65,535 as 16-bit indices allow.
struct GridPart {
    std::string texture;   // texture name, relative to the textures directory, no suffix
    std::string material;  // also where the node's name comes from
    std::uint32_t quads = 1;
    std::uint32_t seed = 0;  // varies the waves, so no two parts are the same
};

// Everything a .model or .mesh file can hold that the tree uses; empty parts are left out.
struct MeshFileContent {
    std::vector<std::string> substitutions;  // key=value items, read before everything else
    std::vector<std::string> references;     // one comma-separated list of mesh names each
    std::vector<GridPart> parts;
    bool skinned = false;  // 16-bit fixed-point vertices with bone influences
};

std::vector<std::uint8_t> MeshFileBytes(const MeshFileContent& content);

// One triangle, as the smallest model there can be.
std::vector<std::uint8_t> TriangleModelBytes(const std::string& texture,
                                             const std::string& material);

enum class TextureFormat { Dxt1, Dxt5, Rgba32 };

// A square DDS texture of the first mip level only: smooth colour gradients with per-texel
// noise, so its PNG is neither trivially small nor incompressible. With `cutOut` (DXT5 only)
// alpha is a mix of opaque and clear texels, as foliage has.
std::vector<std::uint8_t> TextureBytes(std::uint32_t size, TextureFormat format, bool cutOut,
                                       std::uint32_t seed);

}  // namespace bench_support
