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

    // One entry per corner, sorted so that the corners of one smooth surface at one vertex
    // are adjacent: (vertex, key) in the high bits, then the corner itself, which fixes the
    // order of the sums.
    struct Entry {
        std::uint64_t surface;
        std::uint32_t corner;
        auto operator<=>(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    entries.reserve(3 * faceCount);
    std::vector<Point3> faceNormals(faceCount);
    for (std::size_t f = 0; f < faceCount; ++f) {
        const Face& face = mesh.faces[f];
        if (face.v[0] >= limit || face.v[1] >= limit || face.v[2] >= limit)
            continue;
        const Point3& p0 = mesh.verts[face.v[0]];
        faceNormals[f] = CrossProd(mesh.verts[face.v[1]] - p0, mesh.verts[face.v[2]] - p0);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t corner = 3 * f + k;
            entries.push_back({std::uint64_t{face.v[k]} << 32 | cornerKeys[corner],
                               static_cast<std::uint32_t>(corner)});
        }
    }
    std::sort(entries.begin(), entries.end());

    std::vector<Point3> normals(3 * faceCount);
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin;
        Point3 sum;
        for (; end < entries.size() && entries[end].surface == entries[begin].surface; ++end)
            sum += faceNormals[entries[end].corner / 3];
        const Point3 normal = sum.Normalize();
        for (; begin < end; ++begin)
            normals[entries[begin].corner] = normal;
    }
    return normals;
}

}  // namespace zarnok::exporting
