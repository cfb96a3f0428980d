/*
 * Builds the bytes of mesh, model and DDS files for the benchmark trees. `MeshFileBytes` uses
 * `ChunkWriter` to nest an optional substitution list, an optional reference list and a mesh list
 * holding one chunk per `GridPart`. Each part is a square grid of (quads + 1)² vertices on a sine
 * surface with analytic normals, joined by two triangles per quad. `TextureBytes` writes either
 * 32-bit pixels or DXT1/DXT5 blocks of a colour gradient with noise drawn from a `Random` seeded
 * by the caller, so equal arguments give equal bytes.
 */
#include "bench/content_tree_bytes.h"

#include <algorithm>
#include <cmath>

#include "format/chunk_ids.h"
#include "tests/support/chunk_writer.h"
#include "tests/texture/dds_writer.h"

namespace bench_support {

namespace {

using testing_support::ChunkWriter;

constexpr float kExtent = 8.0f;                   // a part spans 8 x 8 units
// A part's coordinates reach ±4, which stored in these steps is about ±10923, within `int16`.
constexpr float kSkinnedUnit = 0.0003662109375f;  // a skinned position step: 3 * 2^-13
constexpr float kSkinnedUvUnit = 0.00048828125f;  // a skinned uv step: 2^-11

// A packed vector: components 0..2 from -1..1 into bytes 2, 1 and 0 of the word.
std::uint32_t PackVector(float x, float y, float z) {
    // Maps -1 to 0, 0 to 128 and 1 to 255.
    const auto byte = [](float c) { return std::uint32_t(std::lround((c * 0.5f + 0.5f) * 255)); };
    return byte(x) << 16 | byte(y) << 8 | byte(z);
}

struct GridPoint {
    float position[3];
    std::uint32_t normal;
    float uv[2];
};

// `u` and `v` run from 0 to 1 across the grid; `x` and `z` run from -4 to 4. For example, seed 12
// gives a = 2.3, b = 1.5 and phase 1.2.
GridPoint PointAt(const GridPart& part, std::uint32_t i, std::uint32_t j) {
    const float u = float(i) / float(part.quads), v = float(j) / float(part.quads);
    const float x = (u - 0.5f) * kExtent, z = (v - 0.5f) * kExtent;
    const float a = 1.3f + float(part.seed % 7) * 0.2f, b = 0.9f + float(part.seed % 5) * 0.3f;
    const float phase = float(part.seed % 101) * 0.1f;
    // The height stays within ±0.5, the bounds written into each part header.
    const float y = 0.5f * std::sin(x * a + phase) * std::cos(z * b);
    // The surface's slopes give its normal (-dy/dx, 1, -dy/dz).
    const float dx = 0.5f * a * std::cos(x * a + phase) * std::cos(z * b);
    const float dz = -0.5f * b * std::sin(x * a + phase) * std::sin(z * b);
    const float length = std::sqrt(dx * dx + 1 + dz * dz);
    return {{x, y, z}, PackVector(-dx / length, 1 / length, -dz / length), {u, v}};
}

// Points are written row by row (j outer, i inner), matching the indices `WritePart` builds.
void WriteVertices(ChunkWriter& w, const GridPart& part, bool skinned) {
    const std::uint32_t side = part.quads + 1;
    if (skinned) {
        // Two bones: their index bytes, then a 60-byte record each, which readers pass over.
        w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(2).U8(0).U8(1).Zeros(2 * 60).U32(side * side);
    } else {
        w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(side * side);
    }
    for (std::uint32_t j = 0; j < side; ++j) {
        for (std::uint32_t i = 0; i < side; ++i) {
            const GridPoint p = PointAt(part, i, j);
            if (skinned) {
                testing_support::SkinnedVertex v;
                v.x = std::int16_t(std::lround(p.position[0] / kSkinnedUnit));
                v.y = std::int16_t(std::lround(p.position[1] / kSkinnedUnit));
                v.z = std::int16_t(std::lround(p.position[2] / kSkinnedUnit));
                v.normal = p.normal;
                v.indices[1] = 1;
                // The two weights always sum to 255 and shift from bone 0 to bone 1 along each
                // row. With side 187 and i = 93, the weights are 129 and 126.
                v.weights[0] = std::uint8_t(255 - i * 255 / side);
                v.weights[1] = std::uint8_t(255 - v.weights[0]);
                v.u = std::int16_t(std::lround(p.uv[0] / kSkinnedUvUnit));
                v.v = std::int16_t(std::lround(p.uv[1] / kSkinnedUvUnit));
                testing_support::WriteSkinnedVertex(w, v);
            } else {
                testing_support::WriteStaticVertex(
                    w, {p.position[0], p.position[1], p.position[2], 0x00808080u, p.normal,
                        0x00808080u, p.uv[0], p.uv[1]});
            }
        }
    }
    w.End();
}

void WritePart(ChunkWriter& w, const GridPart& part, bool skinned) {
    const std::uint32_t side = part.quads + 1;
    // The part's chunk wraps its header, names, vertices and indices; the final `End` closes it.
    w.Begin(0);
    // The 64-byte header: the part's bounds, then bytes no reader interprets.
    const float half = kExtent / 2;
    // 24 bytes of bounds, from (-4, -0.5, -4) to (4, 0.5, 4), padded with zeros to 64.
    w.Begin(MESH_CHUNK_HEADER).F32(-half).F32(-0.5f).F32(-half).F32(half).F32(0.5f).F32(half);
    w.Zeros(64 - 24).End();
    w.Begin(MESH_CHUNK_NAMES).Str(part.texture).Str(part.material).Str("").End();
    WriteVertices(w, part, skinned);
    // Six indices per quad.
    w.Begin(MESH_CHUNK_INDICES).U32(part.quads * part.quads * 6);
    for (std::uint32_t j = 0; j < part.quads; ++j) {
        for (std::uint32_t i = 0; i < part.quads; ++i) {
            // Side is at most 255, so the largest index, 65024, fits in 16 bits.
            const auto corner = std::uint16_t(j * side + i);
            const auto below = std::uint16_t(corner + side);
            // Each quad is two triangles: corner, below, right; then right, below, below-right.
            w.U16(corner).U16(below).U16(corner + 1);
            w.U16(corner + 1).U16(below).U16(below + 1);
        }
    }
    w.End();
    w.End();
}

// A colour of the gradient at block (x, y) of `blocks` x `blocks`, as RGB565.
std::uint16_t GradientColor(std::uint32_t x, std::uint32_t y, std::uint32_t blocks,
                            std::uint32_t seed) {
    // Red stays in 8..31, green in 0..63 and blue in 0..31, packed as 5-6-5.
    const std::uint32_t r = 8 + (x * 23 / blocks + seed) % 24;
    const std::uint32_t g = (y * 63 / blocks + seed * 3) % 64;
    const std::uint32_t b = ((x + y) * 31 / (2 * blocks) + seed * 7) % 32;
    return std::uint16_t(r << 11 | g << 5 | b);
}

void AppendBc1(std::vector<std::uint8_t>& out, std::uint16_t color, std::uint32_t indices) {
    // The second end point darker than the first keeps the block in its opaque four-colour mode.
    const auto darker = std::uint16_t((color >> 1) & 0x7BEF);
    const auto block = texture_testing::Bc1Block(color, darker, indices);
    out.insert(out.end(), block.begin(), block.end());
}

// BC1 indices of a block whose columns run 0, 2, 3, 1: from the first end point to the second.
constexpr std::uint32_t kRamp = 0x78787878u;

// A BC3 alpha block: two end points, then sixteen 3-bit indices.
void AppendBc3Alpha(std::vector<std::uint8_t>& out, bool cutOut, std::uint64_t noise) {
    // Without cut-out both end points are 255, so every index gives opaque alpha.
    out.push_back(255);
    out.push_back(cutOut ? 0 : 255);
    // Six bytes hold 48 bits, the sixteen 3-bit indices, taken from the low bytes of `noise`.
    for (int i = 0; i < 6; ++i)
        out.push_back(std::uint8_t(noise >> (8 * i)));
}

}  // namespace

// Each chunk is written only when its field is non-empty. Shared meshes carry only parts, while
// models carry references and possibly substitutions and parts.
std::vector<std::uint8_t> MeshFileBytes(const MeshFileContent& content) {
    ChunkWriter w;
    if (!content.substitutions.empty()) {
        std::string list;
        for (const std::string& item : content.substitutions)
            list += (list.empty() ? "" : ",") + item;
        w.Begin(CHUNK_NAME_SUBST).Str(list).End();
    }
    if (!content.references.empty()) {
        w.Begin(CHUNK_MESH_REFS).U32(std::uint32_t(content.references.size()));
        for (const std::string& list : content.references)
            w.Str(list);
        w.End();
    }
    if (!content.parts.empty()) {
        w.Begin(CHUNK_MESH_LIST);
        for (const GridPart& part : content.parts)
            WritePart(w, part, content.skinned);
        w.End();
    }
    return w.Take();
}

// A single part with no header chunk: three vertices with normal 0x0080FF80, which equals
// `PackVector(0, 1, 0)`, and one triangle.
std::vector<std::uint8_t> TriangleModelBytes(const std::string& texture,
                                             const std::string& material) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST).Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str(texture).Str(material).Str("").End();
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
    testing_support::WriteStaticVertex(w, {0, 0, 0, 0, 0x0080FF80u, 0, 0, 0});
    testing_support::WriteStaticVertex(w, {1, 0, 0, 0, 0x0080FF80u, 0, 1, 0});
    testing_support::WriteStaticVertex(w, {0, 0, 1, 0, 0x0080FF80u, 0, 0, 1});
    w.End();
    w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
    // Closes the part, then the mesh list.
    w.End().End();
    return w.Take();
}

std::vector<std::uint8_t> TextureBytes(std::uint32_t size, TextureFormat format, bool cutOut,
                                       std::uint32_t seed) {
    texture_testing::DdsLayout layout;
    layout.width = size;
    layout.height = size;
    Random noise(seed);
    std::vector<std::uint8_t> pixels;
    // One block covers 4 x 4 texels; sizes below 4 still get one block.
    const std::uint32_t blocks = std::max(1u, size / 4);
    if (format == TextureFormat::Rgba32) {
        // A8R8G8B8: blue in the lowest byte.
        layout.pixelFlags = texture_testing::kPixelRgb | texture_testing::kPixelAlphaPixels;
        layout.bitCount = 32;
        layout.masks[0] = 0x00FF0000;
        layout.masks[1] = 0x0000FF00;
        layout.masks[2] = 0x000000FF;
        layout.masks[3] = 0xFF000000;
        pixels.reserve(std::size_t(size) * size * 4);
        for (std::uint32_t y = 0; y < size; ++y) {
            for (std::uint32_t x = 0; x < size; ++x) {
                // Each 4 x 4 square takes its block's colour, the same gradient the compressed
                // formats use.
                const std::uint16_t c = GradientColor(x / 4, y / 4, blocks, seed);
                const auto jitter = std::uint8_t(noise.Next() & 7);
                // Bytes go in blue, green, red, alpha order, matching the masks. Each 5- or 6-bit
                // channel is shifted up to 8 bits and the jitter added.
                pixels.push_back(std::uint8_t(((c & 31) << 3) + jitter));
                pixels.push_back(std::uint8_t((((c >> 5) & 63) << 2) + jitter));
                pixels.push_back(std::uint8_t(((c >> 11) << 3) + jitter));
                pixels.push_back(255);
            }
        }
        return texture_testing::WriteDds(layout, pixels);
    }
    layout.fourCc = texture_testing::FourCc(format == TextureFormat::Dxt1 ? "DXT1" : "DXT5");
    // A DXT1 block is 8 bytes; a DXT5 block adds 8 bytes of alpha, making 16.
    pixels.reserve(std::size_t(blocks) * blocks * (format == TextureFormat::Dxt1 ? 8 : 16));
    for (std::uint32_t y = 0; y < blocks; ++y) {
        for (std::uint32_t x = 0; x < blocks; ++x) {
            // Texels run from one end point to the other across the block, with one index
            // in about four disturbed: fine detail on a smooth surface.
            const std::uint64_t detail = noise.Next() & noise.Next() & noise.Next();
            if (format == TextureFormat::Dxt5)
                AppendBc3Alpha(pixels, cutOut, detail >> 16);
            // XOR flips the disturbed index bits away from the ramp.
            AppendBc1(pixels, GradientColor(x, y, blocks, seed), kRamp ^ std::uint32_t(detail));
        }
    }
    return texture_testing::WriteDds(layout, pixels);
}

}  // namespace bench_support
