/*
 * Prepares meshes for a packed glTF export by quantizing them and compressing the result with
 * meshoptimizer. GridOf computes one position grid from every node, and TexcoordRange collects the
 * texture coordinate bounds of the meshes that share a material. Both must be complete before any
 * mesh is quantized: QuantizeMesh reads them to reorder a mesh and convert its positions, normals
 * and coordinates to small integers. MergeAlikeNodes can run beforehand to reduce the number of
 * meshes. EncodeVertices and EncodeTriangles then compress the quantized arrays with fixed codec
 * versions.
 */
#include "app/export/packed_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <tuple>

namespace zarnok::exporting {
namespace {

// The codec versions EXT_meshopt_compression defines: its readers decode these and no later.
constexpr int kVertexCodecVersion = 0;
constexpr int kIndexCodecVersion = 1;

// Rounds to the nearest step and clamps to [0, top], so a value outside the grid saturates instead
// of wrapping. Example: origin 0, step 0.5 and value 3.2 give 6.4, which rounds to 6.
std::uint16_t Quantize(float value, float origin, float step, std::uint32_t top) {
    const float q = std::round((value - origin) / step);
    return static_cast<std::uint16_t>(std::clamp(q, 0.0f, static_cast<float>(top)));
}

void QuantizePositions(const std::vector<ExportVertex>& vertices, const PositionGrid& grid,
                       QuantizedMesh& out) {
    // With 14 bits, kTop is 16383. The fourth slot of each vertex is padding and stays 0. The
    // minimum starts at kTop and the maximum at the struct's zero, so with no vertices the minimum
    // stays above the maximum.
    constexpr std::uint32_t kTop = (1u << kPositionBits) - 1;
    out.positions.assign(vertices.size() * 4, 0);
    std::fill_n(out.positionMin, 3, std::uint16_t(kTop));
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        for (int i = 0; i < 3; ++i) {
            const std::uint16_t q =
                Quantize(vertices[v].position[i], grid.origin[i], grid.step, kTop);
            out.positions[4 * v + i] = q;
            out.positionMin[i] = std::min(out.positionMin[i], q);
            out.positionMax[i] = std::max(out.positionMax[i], q);
        }
    }
}

// Octahedral: a unit vector folded onto the two coordinates of an octahedron's faces, which
// spends the bits on directions alone. The decoder rebuilds the third and normalizes.
void QuantizeNormals(const std::vector<ExportVertex>& vertices, QuantizedMesh& out) {
    // Four floats per vertex with the fourth left at 0, matching the four bytes per vertex written
    // below.
    std::vector<float> unit(vertices.size() * 4, 0.0f);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        const float* n = vertices[v].normal;
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A normal without a direction (an export has none, but one would break the folding)
        // points up.
        if (!(length > 0)) {
            unit[4 * v + 1] = 1;
            continue;
        }
        for (int i = 0; i < 3; ++i)
            unit[4 * v + i] = n[i] / length;
    }
    out.normals.resize(vertices.size() * 4);
    meshopt_encodeFilterOct(out.normals.data(), vertices.size(), 4, kNormalBits, unit.data());
}

void QuantizeTexcoords(const std::vector<ExportVertex>& vertices, const TexcoordRange& range,
                       QuantizedMesh& out) {
    // Coordinates are quantized with v already flipped by GltfV, the same flip Include applies, so
    // min[1] and Step(1) describe these values.
    const std::uint32_t top = (1u << range.Bits()) - 1;
    out.texcoords.resize(vertices.size() * 2);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        out.texcoords[2 * v] = Quantize(vertices[v].uv[0], range.min[0], range.Step(0), top);
        out.texcoords[2 * v + 1] =
            Quantize(GltfV(vertices[v].uv[1]), range.min[1], range.Step(1), top);
    }
}

}  // namespace

// The first vertex seeds both bounds; otherwise the zero defaults would pull the range toward 0.
// An empty mesh leaves the range unchanged.
void TexcoordRange::Include(const ExportMesh& mesh) {
    for (const ExportVertex& v : mesh.vertices) {
        const float uv[2] = {v.uv[0], GltfV(v.uv[1])};
        for (int i = 0; i < 2; ++i) {
            min[i] = empty ? uv[i] : std::min(min[i], uv[i]);
            max[i] = empty ? uv[i] : std::max(max[i], uv[i]);
        }
        empty = false;
    }
}

// Adds one bit for each doubling of the widest axis beyond one texture. Example: width 3 gives
// ceil(log2 3) = 2, so 14 bits. Width 5000 would need 25 and is capped at 16.
int TexcoordRange::Bits() const {
    const float width = std::max(max[0] - min[0], max[1] - min[1]);
    if (!(width > 1))
        return kTexcoordBits;
    return std::min(16, kTexcoordBits + static_cast<int>(std::ceil(std::log2(width))));
}

// Both axes share the same number of bits. An axis of zero width gets step 1, which quantizes
// every value to 0 and avoids dividing by zero.
float TexcoordRange::Step(int axis) const {
    const float width = max[axis] - min[axis];
    return width > 0 ? width / static_cast<float>((1u << Bits()) - 1) : 1.0f;
}

// The origin is the smallest coordinate over all nodes. The step comes from the largest axis, so
// cells are cubes. Example: extent 16.383 gives step 0.001. With no vertices, or a single point,
// the step is 1.
PositionGrid GridOf(const std::vector<ExportNode>& nodes) {
    PositionGrid grid;
    float max[3] = {0, 0, 0};
    bool empty = true;
    for (const ExportNode& node : nodes) {
        for (const ExportVertex& v : node.mesh.vertices) {
            for (int i = 0; i < 3; ++i) {
                grid.origin[i] = empty ? v.position[i] : std::min(grid.origin[i], v.position[i]);
                max[i] = empty ? v.position[i] : std::max(max[i], v.position[i]);
            }
            empty = false;
        }
    }
    const float extent =
        std::max({max[0] - grid.origin[0], max[1] - grid.origin[1], max[2] - grid.origin[2]});
    grid.step = extent > 0 ? extent / static_cast<float>((1u << kPositionBits) - 1) : 1.0f;
    return grid;
}

// Materials are compared by content, not by index, so separate copies of one material still match.
// The string_view keys point into `nodes` and `materials`, which outlive the map. A merged node
// keeps the first node's material index.
std::vector<ExportNode> MergeAlikeNodes(const std::vector<ExportNode>& nodes,
                                        const std::vector<ExportMaterial>& materials) {
    // A material is known by what the file says of it; -1 stands for none.
    using Material = std::tuple<std::string_view, int, int, AlphaMode>;
    const auto material = [&](int index) {
        if (index < 0)
            return Material{"", -1, -1, AlphaMode::Opaque};
        const ExportMaterial& m = materials[static_cast<std::size_t>(index)];
        return Material{m.name, m.diffuse, m.opacity, m.alphaMode};
    };
    std::vector<ExportNode> merged;
    std::map<std::tuple<std::string_view, int, Material, bool>, std::size_t> firstOf;
    for (const ExportNode& node : nodes) {
        // A node without faces stays a node of its own.
        const auto [at, added] = firstOf.try_emplace(
            {node.name, node.group, material(node.material), node.mesh.indices.empty()},
            merged.size());
        // Emptiness is part of the key, so a node with faces never joins an empty one, and each
        // empty node is pushed even when its key repeats.
        if (added || node.mesh.indices.empty()) {
            merged.push_back(node);
            continue;
        }
        ExportMesh& into = merged[at->second].mesh;
        // The appended indices are shifted by the vertex count already present. Example: after 100
        // vertices, index 5 becomes 105.
        const auto base = static_cast<std::uint32_t>(into.vertices.size());
        into.vertices.insert(into.vertices.end(), node.mesh.vertices.begin(),
                             node.mesh.vertices.end());
        for (const std::uint32_t index : node.mesh.indices)
            into.indices.push_back(base + index);
    }
    return merged;
}

QuantizedMesh QuantizeMesh(const ExportMesh& mesh, const PositionGrid& grid,
                           const TexcoordRange* texcoords) {
    // Triangles in strip order, which suits the vertex cache and walks the surface in runs,
    // then vertices in the order the triangles first use them: neighbours then sit close in
    // both lists, which the codecs turn into small deltas (the grid's positions pack a quarter
    // smaller than in the plain cache order, for 4% more index bytes).
    QuantizedMesh out;
    out.indices.resize(mesh.indices.size());
    meshopt_optimizeVertexCacheStrip(out.indices.data(), mesh.indices.data(), mesh.indices.size(),
                                     mesh.vertices.size());
    // meshopt_optimizeVertexFetch rewrites out.indices in place and returns the number of vertices
    // actually referenced. Unreferenced vertices are therefore dropped, and vertexCount can be
    // smaller than the input.
    std::vector<ExportVertex> vertices(mesh.vertices.size());
    vertices.resize(meshopt_optimizeVertexFetch(vertices.data(), out.indices.data(),
                                                out.indices.size(), mesh.vertices.data(),
                                                mesh.vertices.size(), sizeof(ExportVertex)));
    out.vertexCount = vertices.size();
    QuantizePositions(vertices, grid, out);
    QuantizeNormals(vertices, out);
    // When the range is null or empty, texcoords stays empty.
    if (texcoords != nullptr && !texcoords->empty)
        QuantizeTexcoords(vertices, *texcoords, out);
    return out;
}

PackedStream EncodeVertices(std::span<const std::uint8_t> vertices, std::size_t count,
                            std::size_t stride) {
    // The version is set before each encode because meshoptimizer keeps it as library-wide state.
    meshopt_encodeVertexVersion(kVertexCodecVersion);
    PackedStream stream;
    stream.count = count;
    stream.stride = stride;
    // The buffer is sized to the codec's bound and then shrunk to the bytes actually written.
    stream.bytes.resize(meshopt_encodeVertexBufferBound(count, stride));
    stream.bytes.resize(meshopt_encodeVertexBuffer(stream.bytes.data(), stream.bytes.size(),
                                                   vertices.data(), count, stride));
    return stream;
}

PackedStream EncodeTriangles(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                             std::size_t stride) {
    // As with vertices, the index codec version is global, so it is set on each call.
    meshopt_encodeIndexVersion(kIndexCodecVersion);
    PackedStream stream;
    stream.count = indices.size();
    stream.stride = stride;
    // The bound depends on both the index count and vertexCount. The encoder always reads 32-bit
    // indices, and `stride` is only recorded for the reader.
    stream.bytes.resize(meshopt_encodeIndexBufferBound(indices.size(), vertexCount));
    stream.bytes.resize(meshopt_encodeIndexBuffer(stream.bytes.data(), stream.bytes.size(),
                                                  indices.data(), indices.size()));
    return stream;
}

}  // namespace zarnok::exporting
