#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/export/collected_scene.h"

namespace zarnok::exporting {

// Bits kept of a position, across the scene's largest extent (a step of 1/16383 of it).
inline constexpr int kPositionBits = 14;
// Bits kept of a texture coordinate across one texture width at least: more where a material's
// coordinates span several repeats, so that a step stays the same fraction of a texel.
inline constexpr int kTexcoordBits = 12;
// Bits of the two octahedral coordinates a normal is stored as.
inline constexpr int kNormalBits = 8;

// Where the glTF (v down) texture coordinates of every mesh drawn with one material lie, and
// the step their quantized values take: one texture transform, uv = min + step * q, serves all
// of them.
struct TexcoordRange {
    float min[2] = {0, 0};
    float max[2] = {0, 0};
    bool empty = true;

    void Include(const ExportMesh& mesh);
    // The bits each quantized coordinate keeps (at most 16).
    int Bits() const;
    // The step of one unit of the quantized value, on each axis.
    float Step(int axis) const;
};

// The coordinates as glTF has them: v measured down from the top of the image.
inline float GltfV(float hostV) {
    return 1.0f - hostV;
}

// The one grid every position of a scene is rounded to: point = origin + step * q. Shared, so
// that corners of two meshes that meet at a seam stay exactly together.
struct PositionGrid {
    float origin[3] = {0, 0, 0};
    float step = 1;
};

PositionGrid GridOf(const std::vector<ExportNode>& nodes);

// The nodes of a packed file: those of one name and group whose materials are alike (the
// pieces the host splits a large mesh into, each with its copy of the material) joined into
// the first, the others in their order. Fewer, larger meshes pack smaller and take fewer lines
// to describe.
std::vector<ExportNode> MergeAlikeNodes(const std::vector<ExportNode>& nodes,
                                        const std::vector<ExportMaterial>& materials);

// A mesh in KHR_mesh_quantization's types, its triangles and vertices reordered for the vertex
// cache and for the codecs; see PackedStreams for the byte layouts.
struct QuantizedMesh {
    std::size_t vertexCount = 0;
    std::vector<std::uint16_t> positions;  // x, y, z and padding for each vertex
    std::uint16_t positionMin[3] = {0, 0, 0};
    std::uint16_t positionMax[3] = {0, 0, 0};
    std::vector<std::int8_t> normals;      // four bytes a vertex, octahedral
    std::vector<std::uint16_t> texcoords;  // u, v; empty when left out
    std::vector<std::uint32_t> indices;
};

// The mesh on `grid`; `texcoords` null leaves its texture coordinates out.
QuantizedMesh QuantizeMesh(const ExportMesh& mesh, const PositionGrid& grid,
                           const TexcoordRange* texcoords);

// Bytes encoded by meshoptimizer's codecs (the versions EXT_meshopt_compression defines), with
// what a reader needs to decode them.
struct PackedStream {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;   // vertices or indices
    std::size_t stride = 0;  // bytes of one decoded vertex or index
};

// `count` vertices of `stride` bytes each.
PackedStream EncodeVertices(std::span<const std::uint8_t> vertices, std::size_t count,
                            std::size_t stride);
// Triangles whose corners all lie below `vertexCount`, as `stride` (2 or 4) bytes each.
PackedStream EncodeTriangles(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                             std::size_t stride);

}  // namespace zarnok::exporting
