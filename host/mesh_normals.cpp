// Normals from smoothing groups.
//
// Face normal: the unit normal of the triangle (v1 - v0) x (v2 - v0); zero for a face of no area.
// Corner normal: at each vertex, the faces using it fall into clusters: two faces whose
// smoothing-group words share a bit are in one cluster, and so is everything connected through
// such shared bits (words 1, 3 and 2 at one vertex make one cluster, through the 3). A corner's
// normal is the unit sum of the area-weighted face normals of its face's cluster at that vertex.
// A face with word 0 smooths with nothing: its corners get its own face normal.
// Vertex normal: the corner normal of the vertex's first corner (lowest face, then corner
// number). It is exact when all faces at the vertex form one cluster; at a hard edge it is the
// normal of one side. Vertices used by no face keep the normal they had.
// Faces with a vertex index outside the vertex array are left out; their normals are zero.

#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "host/mesh.h"
#include "host/zeroed_block.h"
#include "platform/owned_array.h"

namespace {

// Union-find over the 32 smoothing groups at one vertex.
class GroupClusters {
public:
    void Reset(DWORD used) {
        for (DWORD bits = used; bits != 0; bits &= bits - 1) {
            const int b = std::countr_zero(bits);
            parent_[b] = static_cast<std::uint8_t>(b);
            sum_[b] = Point3();
        }
    }
    void Join(DWORD word) {
        const int first = Find(std::countr_zero(word));
        for (DWORD bits = word & (word - 1); bits != 0; bits &= bits - 1)
            parent_[Find(std::countr_zero(bits))] = static_cast<std::uint8_t>(first);
    }
    Point3& Sum(DWORD word) { return sum_[Find(std::countr_zero(word))]; }

private:
    int Find(int b) {
        while (parent_[b] != b) {
            parent_[b] = parent_[parent_[b]];
            b = parent_[b];
        }
        return b;
    }
    std::uint8_t parent_[32] = {};
    Point3 sum_[32];
};

// Whether each of the face's vertices is in the vertex array.
bool InRange(const Face& face, DWORD vertCount) {
    return face.v[0] < vertCount && face.v[1] < vertCount && face.v[2] < vertCount;
}

// The corners (3 * face + corner) of the faces in range, grouped by vertex: vertex v's are
// corners[first[v]] up to corners[first[v + 1]], in face order.
struct CornersByVertex {
    std::vector<std::uint32_t> first;
    zarnok::platform::OwnedArray<std::uint32_t> corners;
};

CornersByVertex GroupCornersByVertex(std::span<const Face> faces, int vertCount) {
    const auto limit = static_cast<DWORD>(vertCount);
    CornersByVertex grouped;
    std::vector<std::uint32_t>& first = grouped.first;
    first.assign(static_cast<std::size_t>(vertCount) + 1, 0);
    for (const Face& face : faces) {
        if (!InRange(face, limit))
            continue;
        for (DWORD v : face.v)
            ++first[v + 1];
    }
    for (int v = 0; v < vertCount; ++v)
        first[v + 1] += first[v];
    grouped.corners = zarnok::platform::OwnedArray<std::uint32_t>(first[vertCount]);
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        if (!InRange(face, limit))
            continue;
        for (int k = 0; k < 3; ++k)
            grouped.corners[next[face.v[k]]++] = static_cast<std::uint32_t>(3 * f + k);
    }
    return grouped;
}

// Each corner's normal from its smoothing cluster at its vertex, and each used vertex's normal
// from its first corner.
void SmoothCorners(std::span<const Face> faces, std::span<const Point3> faceNormals,
                   const CornersByVertex& grouped, Point3* cornerNormals, Point3* vertNormals) {
    GroupClusters clusters;
    const zarnok::platform::OwnedArray<std::uint32_t>& cornersAt = grouped.corners;
    for (std::size_t v = 0; v + 1 < grouped.first.size(); ++v) {
        const std::uint32_t begin = grouped.first[v];
        const std::uint32_t end = grouped.first[v + 1];
        if (begin == end)
            continue;
        DWORD used = 0;
        for (std::uint32_t c = begin; c < end; ++c)
            used |= faces[cornersAt[c] / 3].smGroup;
        clusters.Reset(used);
        for (std::uint32_t c = begin; c < end; ++c) {
            const DWORD word = faces[cornersAt[c] / 3].smGroup;
            if (word != 0)
                clusters.Join(word);
        }
        for (std::uint32_t c = begin; c < end; ++c) {
            const std::uint32_t f = cornersAt[c] / 3;
            if (faces[f].smGroup != 0)
                clusters.Sum(faces[f].smGroup) += faceNormals[f];
        }
        for (std::uint32_t c = begin; c < end; ++c) {
            const std::uint32_t f = cornersAt[c] / 3;
            const DWORD word = faces[f].smGroup;
            cornerNormals[cornersAt[c]] =
                (word != 0 ? clusters.Sum(word) : faceNormals[f]).Normalize();
        }
        vertNormals[v] = cornerNormals[cornersAt[begin]];
    }
}

// Whether every corner of a face in range has its vertex's normal.
bool CornersFollowVertices(std::span<const Face> faces, int vertCount, const Point3* cornerNormals,
                           const Point3* vertNormals) {
    const auto limit = static_cast<DWORD>(vertCount);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        if (!InRange(face, limit))
            continue;
        for (int k = 0; k < 3; ++k) {
            if (!(cornerNormals[3 * f + k] == vertNormals[face.v[k]]))
                return false;
        }
    }
    return true;
}

}  // namespace

void Mesh::buildNormals() {
    const int vertCount = VertCount();
    const int faceCount = FaceCount();
    if (3 * static_cast<std::uint64_t>(faceCount) > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();

    if (faceNormalCount_ != faceCount || cornersFollowVertices_) {
        cornerNormals_ = host_detail::Reallocate(cornerNormals_, 0, 3 * faceCount, false);
        faceNormalCount_ = faceCount;
        cornersFollowVertices_ = false;
    }

    // Area-weighted face normals (twice the area, in fact), needed only while building.
    zarnok::platform::OwnedArray<Point3> faceNormals(static_cast<std::size_t>(faceCount));
    for (int f = 0; f < faceCount; ++f) {
        Point3* corners = cornerNormals_ + 3 * static_cast<std::size_t>(f);
        corners[0] = corners[1] = corners[2] = Point3();
        faceNormals[f] = FaceAreaNormal(f);
    }
    const std::span<const Face> faceSpan(faces, static_cast<std::size_t>(faceCount));
    SmoothCorners(faceSpan, faceNormals.span(), GroupCornersByVertex(faceSpan, vertCount),
                  cornerNormals_, vertNormals_);

    // Where every corner has its vertex's normal, the corner array is dropped: for a large
    // mesh of one smoothing group it is the biggest array the normals need.
    if (CornersFollowVertices(faceSpan, vertCount, cornerNormals_, vertNormals_)) {
        host_detail::FreeBlock(cornerNormals_);
        cornerNormals_ = nullptr;
        cornersFollowVertices_ = true;
    }
    normalsBuilt_ = true;
}
