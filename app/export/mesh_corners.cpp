#include "app/export/mesh_corners.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "app/export/export_axes.h"
#include "host/matrix3.h"
#include "host/mesh.h"

namespace zarnok::exporting {
namespace {

// Normals follow the inverse transpose of the transform's 3x3 part; the cofactor rows are
// that matrix up to the determinant, whose sign keeps the normals pointing out.
struct NormalTransform {
    Point3 rows[3];
    float sign = 1;

    explicit NormalTransform(const Matrix3& tm) {
        const Point3 r0 = tm.GetRow(0), r1 = tm.GetRow(1), r2 = tm.GetRow(2);
        rows[0] = CrossProd(r1, r2);
        rows[1] = CrossProd(r2, r0);
        rows[2] = CrossProd(r0, r1);
        sign = DotProd(r0, rows[0]) < 0 ? -1.0f : 1.0f;
    }
    bool Mirrors() const { return sign < 0; }
    Point3 Apply(const Point3& n) const {
        return ((rows[0] * n.x + rows[1] * n.y + rows[2] * n.z) * sign).Normalize();
    }
};

Point3 FaceNormal(const Point3& a, const Point3& b, const Point3& c) {
    return CrossProd(b - a, c - a).Normalize();
}

bool Finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A direction that can be written: finite and not zero.
bool Usable(const Point3& n) {
    return Finite(n) && !(n == Point3());
}

// Calls visit(vertex, corner) for each corner of the mesh's faces that CollectCorners keeps, in
// order: `vertex` is the host vertex the corner stands on.
template <class Visit>
void ForEachCorner(const Mesh& mesh, const Matrix3& tm, std::span<const Point3> cornerNormals,
                   Visit&& visit) {
    const NormalTransform normals(tm);
    const int tvFaces = mesh.getNumTVFaces();
    for (int f = 0; f < mesh.numFaces; ++f) {
        const Face& face = mesh.faces[f];
        if (face.v[0] >= static_cast<DWORD>(mesh.numVerts) ||
            face.v[1] >= static_cast<DWORD>(mesh.numVerts) ||
            face.v[2] >= static_cast<DWORD>(mesh.numVerts))
            continue;
        std::array<Point3, 3> positions;
        for (int k = 0; k < 3; ++k)
            positions[k] = tm.PointTransform(mesh.verts[face.v[k]]);
        // A corner that is not a finite point (NaN or infinite in the file, or past the float
        // range once transformed) cannot be drawn or bounded: its faces are left out.
        if (!Finite(positions[0]) || !Finite(positions[1]) || !Finite(positions[2]))
            continue;
        Point3 faceNormal = FaceNormal(positions[0], positions[1], positions[2]);
        if (normals.Mirrors())
            faceNormal = -faceNormal;
        // A mirroring transform turns the faces inside out; reading the corners backwards
        // turns them front again.
        static constexpr int kForward[3] = {0, 1, 2};
        static constexpr int kBackward[3] = {0, 2, 1};
        const int* order = normals.Mirrors() ? kBackward : kForward;
        for (int i = 0; i < 3; ++i) {
            const int k = order[i];
            ExportVertex corner;
            ToYUp(positions[k], corner.position);
            Point3 normal =
                !cornerNormals.empty()
                    ? cornerNormals[3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)]
                : mesh.normalsBuilt() ? mesh.getCornerNormal(f, k)
                                      : mesh.getNormal(static_cast<int>(face.v[k]));
            normal = normals.Apply(normal);
            if (!Usable(normal))
                normal = faceNormal;
            if (!Usable(normal))
                normal = {0, 0, 1};  // a face of no area has no direction; up is as good as any
            ToYUp(normal, corner.normal);
            if (f < tvFaces) {
                const DWORD t = mesh.tvFace[f].t[k];
                // A coordinate that is not finite maps to the image's corner.
                if (t < static_cast<DWORD>(mesh.numTVerts)) {
                    corner.uv[0] = std::isfinite(mesh.tVerts[t].x) ? mesh.tVerts[t].x : 0;
                    corner.uv[1] = std::isfinite(mesh.tVerts[t].y) ? mesh.tVerts[t].y : 0;
                }
            }
            visit(face.v[k], corner);
        }
    }
}

}  // namespace

ExportMesh CollectCornersForDrawing(const Mesh& mesh, const Matrix3& tm,
                                    std::span<const Point3> cornerNormals) {
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // The distinct corners standing on each host vertex, as a chain through `next`: most
    // vertices carry one or two, so a corner is compared with few others and nothing is hashed.
    std::vector<std::uint32_t> first(static_cast<std::size_t>(std::max(mesh.numVerts, 0)), kNone);
    std::vector<std::uint32_t> next;
    ExportMesh out;
    out.indices.reserve(static_cast<std::size_t>(std::max(mesh.numFaces, 0)) * 3);
    // Most vertices carry one corner: sized so, the arrays rarely grow (and copy) at all.
    out.vertices.reserve(first.size());
    next.reserve(first.size());
    ForEachCorner(mesh, tm, cornerNormals, [&](DWORD vertex, const ExportVertex& corner) {
        std::uint32_t* link = &first[vertex];
        while (*link != kNone &&
               std::memcmp(&out.vertices[*link], &corner, sizeof(ExportVertex)) != 0)
            link = &next[*link];
        std::uint32_t index = *link;
        if (index == kNone) {
            index = static_cast<std::uint32_t>(out.vertices.size());
            *link = index;  // before `next` grows, which may move what `link` points into
            out.vertices.push_back(corner);
            next.push_back(kNone);
        }
        out.indices.push_back(index);
    });
    return out;
}

ExportMesh CollectCorners(const Mesh& mesh, const Matrix3& tm,
                          std::span<const Point3> cornerNormals) {
    // Corners on one host vertex are merged first, through the vertex's chain, which leaves a
    // vertex or two a host vertex to hash: equal corners on different host vertices (vertices
    // that are bit-identical once transformed) are merged by the hash. Both keep the order of
    // first appearance, so the result is that of hashing every corner.
    ExportMesh drawn = CollectCornersForDrawing(mesh, tm, cornerNormals);
    if (drawn.vertices.empty())
        return drawn;
    std::vector<unsigned int> remap(drawn.vertices.size());
    const std::size_t unique = meshopt_generateVertexRemap(
        remap.data(), nullptr, drawn.vertices.size(), drawn.vertices.data(), drawn.vertices.size(),
        sizeof(ExportVertex));
    ExportMesh out;
    if (unique == drawn.vertices.size()) {
        out.vertices = std::move(drawn.vertices);
    } else {
        out.vertices.resize(unique);
        meshopt_remapVertexBuffer(out.vertices.data(), drawn.vertices.data(), drawn.vertices.size(),
                                  sizeof(ExportVertex), remap.data());
    }
    out.indices = std::move(drawn.indices);
    if (unique != remap.size()) {
        for (std::uint32_t& index : out.indices)
            index = remap[index];
    }
    return out;
}

}  // namespace zarnok::exporting
