#include "examples/generate/model_writer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "format/chunk_ids.h"

namespace sample {
namespace {

using testing_support::ChunkWriter;

// Each component in -1..1 becomes one byte; x goes to bits 16..23, y to 8..15, z to 0..7.
std::uint32_t PackVector(Vec3 v) {
    const auto byte = [](double c) {
        return static_cast<std::uint32_t>(
            std::lround((std::clamp(c, -1.0, 1.0) * 0.5 + 0.5) * 255));
    };
    return (byte(v.x) << 16) | (byte(v.y) << 8) | byte(v.z);
}

// The meshes are built in right-handed axes (y up, +z toward the viewer, counter-clockwise front
// faces); the file's are left-handed, y up, with clockwise front faces. Negating z turns one
// into the other, and reversing each triangle's corners keeps its front outside.
Vec3 ToFile(Vec3 v) {
    return {v.x, v.y, -v.z};
}

struct FileVertex {
    Vec3 position, normal, tangent, bitangent;
};

FileVertex ToFile(const MeshVertex& v) {
    // Mirroring turns the cross product round: the file's bitangent is tangent x normal.
    const Vec3 normal = ToFile(v.normal), tangent = ToFile(v.tangent);
    return {ToFile(v.position), normal, tangent, Cross(tangent, normal)};
}

std::int16_t Fixed(double value, double scale) {
    const long q = std::lround(value / scale);
    if (q < -32768 || q > 32767) {
        throw std::range_error("value does not fit a 16-bit fixed-point field");
    }
    return static_cast<std::int16_t>(q);
}

// The header is kept by readers but never interpreted; it records the bounds, the bounding
// sphere, the counts and whether the vertices are skinned, then zero padding.
void WriteHeader(ChunkWriter& out, const MeshBuilder& mesh, bool skinned) {
    Vec3 low{DBL_MAX, DBL_MAX, DBL_MAX}, high{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const MeshVertex& vertex : mesh.Vertices()) {
        const Vec3 p = ToFile(vertex.position);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const Vec3 centre = (low + high) * 0.5;
    double radius = 0;
    for (const MeshVertex& vertex : mesh.Vertices()) {
        const Vec3 p = ToFile(vertex.position);
        radius = std::max(radius, Dot(p - centre, p - centre));
    }
    out.Begin(MESH_CHUNK_HEADER);
    for (const Vec3& p : {low, high, centre}) {
        out.F32(static_cast<float>(p.x)).F32(static_cast<float>(p.y)).F32(static_cast<float>(p.z));
    }
    out.F32(static_cast<float>(std::sqrt(radius)));
    out.U32(static_cast<std::uint32_t>(mesh.Vertices().size()));
    out.U32(static_cast<std::uint32_t>(mesh.Indices().size()));
    out.U32(skinned ? 1 : 0);
    out.Zeros(64 - 52);
    out.End();
}

void WriteNames(ChunkWriter& out, const MeshNames& names) {
    out.Begin(MESH_CHUNK_NAMES).Str(names.texture).Str(names.material).Str(names.auxiliary).End();
}

void WriteIndices(ChunkWriter& out, const MeshBuilder& mesh) {
    out.Begin(MESH_CHUNK_INDICES).U32(static_cast<std::uint32_t>(mesh.Indices().size()));
    const std::vector<std::uint16_t>& indices = mesh.Indices();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        out.U16(indices[i]).U16(indices[i + 2]).U16(indices[i + 1]);
    }
    out.End();
}

}  // namespace

void WriteStaticMesh(ChunkWriter& out, const MeshBuilder& mesh, const MeshNames& names) {
    out.Begin(0);
    WriteHeader(out, mesh, false);
    WriteNames(out, names);
    // The word before the count is not used by readers; it holds the vertex size.
    out.Begin(MESH_CHUNK_STATIC_VERTS)
        .U32(32)
        .U32(static_cast<std::uint32_t>(mesh.Vertices().size()));
    for (const MeshVertex& v : mesh.Vertices()) {
        const FileVertex f = ToFile(v);
        testing_support::StaticVertex s;
        s.x = static_cast<float>(f.position.x);
        s.y = static_cast<float>(f.position.y);
        s.z = static_cast<float>(f.position.z);
        s.aux1 = PackVector(f.tangent);
        s.normal = PackVector(f.normal);
        s.aux2 = PackVector(f.bitangent);
        s.u = static_cast<float>(v.uv.u);
        s.v = static_cast<float>(v.uv.v);
        testing_support::WriteStaticVertex(out, s);
    }
    out.End();
    WriteIndices(out, mesh);
    out.End();
}

void WriteSkinnedMesh(ChunkWriter& out, const MeshBuilder& mesh, const MeshNames& names,
                      std::span<const Vec3> joints) {
    constexpr double kPositionScale = 3.0 / 8192;  // 3 * 2^-13
    constexpr double kUvScale = 1.0 / 2048;        // 2^-11
    out.Begin(0);
    WriteHeader(out, mesh, true);
    WriteNames(out, names);
    out.Begin(MESH_CHUNK_SKINNED_VERTS);
    // Bone table: the bone numbers, then per bone its inverse bind matrix (3x4, row-major,
    // rotation free here) and its joint position.
    out.U8(static_cast<std::uint8_t>(joints.size()));
    for (std::size_t i = 0; i < joints.size(); ++i) {
        out.U8(static_cast<std::uint8_t>(i));
    }
    for (const Vec3& built : joints) {
        const Vec3 joint = ToFile(built);
        const float row[3][4] = {{1, 0, 0, static_cast<float>(-joint.x)},
                                 {0, 1, 0, static_cast<float>(-joint.y)},
                                 {0, 0, 1, static_cast<float>(-joint.z)}};
        out.Raw(row, sizeof row);
        out.F32(static_cast<float>(joint.x)).F32(static_cast<float>(joint.y));
        out.F32(static_cast<float>(joint.z));
    }
    out.U32(static_cast<std::uint32_t>(mesh.Vertices().size()));
    for (const MeshVertex& v : mesh.Vertices()) {
        const FileVertex f = ToFile(v);
        testing_support::SkinnedVertex s;
        s.x = Fixed(f.position.x, kPositionScale);
        s.y = Fixed(f.position.y, kPositionScale);
        s.z = Fixed(f.position.z, kPositionScale);
        s.normal = PackVector(f.normal);
        s.aux1 = PackVector(f.tangent);
        s.aux2 = PackVector(f.bitangent);
        std::copy_n(v.influence.bones, 4, s.indices);
        std::copy_n(v.influence.weights, 4, s.weights);
        s.u = Fixed(v.uv.u, kUvScale);
        s.v = Fixed(v.uv.v, kUvScale);
        testing_support::WriteSkinnedVertex(out, s);
    }
    out.End();
    WriteIndices(out, mesh);
    out.End();
}

void WriteSubstitutions(ChunkWriter& out, std::string_view list) {
    out.Begin(CHUNK_NAME_SUBST).Str(list).End();
}

void WriteMeshRefs(ChunkWriter& out, std::string_view list) {
    out.Begin(CHUNK_MESH_REFS).U32(1).Str(list).End();
}

}  // namespace sample
