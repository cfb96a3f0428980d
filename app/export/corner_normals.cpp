#include "app/export/corner_normals.h"

#include <algorithm>
#include <cassert>

#include "host/mesh.h"

namespace zarnok::exporting {

std::vector<Point3> SplitCornerNormals(const Mesh& mesh,
                                       std::span<const std::uint32_t> cornerKeys) {
    const auto faceCount = static_cast<std::size_t>(std::max(mesh.numFaces, 0));
    assert(cornerKeys.size() == 3 * faceCount);
    const auto limit = static_cast<DWORD>(mesh.numVerts);

    // The smooth surfaces at each vertex, as a chain through `next` from `first[vertex]`: most
    // vertices carry one or two, so finding a corner's surface compares few keys and sorts
    // nothing. A surface's sum adds its faces' normals in corner order.
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    struct Surface {
        std::uint32_t key;
        std::uint32_t next;
        Point3 sum;
    };
    std::vector<std::uint32_t> first(static_cast<std::size_t>(std::max(mesh.numVerts, 0)), kNone);
    std::vector<Surface> surfaces;
    surfaces.reserve(first.size());
    std::vector<std::uint32_t> surfaceOf(3 * faceCount, kNone);
    for (std::size_t f = 0; f < faceCount; ++f) {
        const Face& face = mesh.faces[f];
        if (face.v[0] >= limit || face.v[1] >= limit || face.v[2] >= limit)
            continue;
        const Point3& p0 = mesh.verts[face.v[0]];
        const Point3 faceNormal = CrossProd(mesh.verts[face.v[1]] - p0, mesh.verts[face.v[2]] - p0);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t corner = 3 * f + k;
            std::uint32_t* link = &first[face.v[k]];
            while (*link != kNone && surfaces[*link].key != cornerKeys[corner])
                link = &surfaces[*link].next;
            // `link` may point into `surfaces`, which a new surface can move: the index is kept
            // apart.
            std::uint32_t surface = *link;
            if (surface == kNone) {
                surface = static_cast<std::uint32_t>(surfaces.size());
                *link = surface;
                surfaces.push_back({cornerKeys[corner], kNone, Point3()});
            }
            surfaces[surface].sum += faceNormal;
            surfaceOf[corner] = surface;
        }
    }

    std::vector<Point3> normals(3 * faceCount);
    for (Surface& surface : surfaces)
        surface.sum = surface.sum.Normalize();
    for (std::size_t corner = 0; corner < normals.size(); ++corner) {
        if (surfaceOf[corner] != kNone)
            normals[corner] = surfaces[surfaceOf[corner]].sum;
    }
    return normals;
}

}  // namespace zarnok::exporting
