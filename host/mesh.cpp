/*
 * Implements Mesh's owned storage: moves, resizing through host_detail::Reallocate, in-place face
 * removal, per-vertex normals and on-demand face and corner normals. Corner normals live either in
 * cornerNormals_ or, while cornersFollowVertices_ is set, in the vertex normals, so setNumVerts
 * and setNormal first copy them out through MaterializeCornerNormals. Resizing faces, or removing
 * any, marks the normals unbuilt.
 */
#include "host/mesh.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "host/zeroed_block.h"

using host_detail::FreeBlock;
using host_detail::Reallocate;

Mesh::~Mesh() {
    Release();
}

Mesh::Mesh(Mesh&& other) noexcept {
    *this = std::move(other);
}

Mesh& Mesh::operator=(Mesh&& other) noexcept {
    if (this != &other) {
        Release();
        // std::exchange leaves the source an empty mesh with zero counts, null arrays and an empty
        // box, which can still be resized or destroyed.
        numVerts = std::exchange(other.numVerts, 0);
        numFaces = std::exchange(other.numFaces, 0);
        numTVerts = std::exchange(other.numTVerts, 0);
        verts = std::exchange(other.verts, nullptr);
        faces = std::exchange(other.faces, nullptr);
        tVerts = std::exchange(other.tVerts, nullptr);
        tvFace = std::exchange(other.tvFace, nullptr);
        vertAlloc_ = std::exchange(other.vertAlloc_, 0);
        faceAlloc_ = std::exchange(other.faceAlloc_, 0);
        tvertAlloc_ = std::exchange(other.tvertAlloc_, 0);
        numTVFaces_ = std::exchange(other.numTVFaces_, 0);
        vertNormals_ = std::exchange(other.vertNormals_, nullptr);
        cornerNormals_ = std::exchange(other.cornerNormals_, nullptr);
        faceNormalCount_ = std::exchange(other.faceNormalCount_, 0);
        normalsBuilt_ = std::exchange(other.normalsBuilt_, false);
        cornersFollowVertices_ = std::exchange(other.cornersFollowVertices_, false);
        bounds_ = std::exchange(other.bounds_, Box3());
    }
    return *this;
}

// Counts and allocation sizes are not reset; both callers, the destructor and move assignment,
// discard or overwrite them next.
void Mesh::Release() noexcept {
    FreeBlock(verts);
    FreeBlock(faces);
    FreeBlock(tVerts);
    FreeBlock(tvFace);
    FreeBlock(vertNormals_);
    FreeBlock(cornerNormals_);
    verts = nullptr;
    faces = nullptr;
    tVerts = nullptr;
    tvFace = nullptr;
    vertNormals_ = cornerNormals_ = nullptr;
    cornersFollowVertices_ = false;
}

int Mesh::VertCount() const {
    assert(numVerts >= 0 && numVerts <= vertAlloc_ && "numVerts past the vertex array");
    return numVerts;
}

int Mesh::FaceCount() const {
    assert(numFaces >= 0 && numFaces <= faceAlloc_ && "numFaces past the face array");
    return numFaces;
}

int Mesh::TVertCount() const {
    assert(numTVerts >= 0 && numTVerts <= tvertAlloc_ && "numTVerts past the texture vertices");
    return numTVerts;
}

BOOL Mesh::setNumVerts(int n, BOOL keep, BOOL /*synchronous*/) {
    if (n < 0)
        return FALSE;
    // Only keep with an unchanged count leaves the arrays alone; setNumVerts(n, FALSE) with n
    // equal to numVerts still reallocates, zeroing every vertex and normal.
    if (!(keep && n == VertCount())) {
        // Runs before verts and vertNormals_ change, as following corner normals are read from
        // them.
        MaterializeCornerNormals();
        const int old = VertCount();
        verts = Reallocate(verts, old, n, keep);
        vertNormals_ = Reallocate(vertNormals_, old, n, keep);
        vertAlloc_ = n;
    }
    numVerts = n;
    return TRUE;
}

BOOL Mesh::setNumFaces(int n, BOOL keep, BOOL /*synchronous*/) {
    if (n < 0)
        return FALSE;
    if (!(keep && n == FaceCount())) {
        faces = Reallocate(faces, FaceCount(), n, keep);
        faceAlloc_ = n;
    }
    numFaces = n;
    // Dropped even at an unchanged size, since faces may be rewritten after any resize;
    // getFaceNormal and getCornerNormal then return zero.
    DropFaceNormals();
    return TRUE;
}

BOOL Mesh::setNumTVerts(int n, BOOL keep) {
    if (n < 0)
        return FALSE;
    if (!(keep && n == TVertCount())) {
        tVerts = Reallocate(tVerts, TVertCount(), n, keep);
        tvertAlloc_ = n;
    }
    numTVerts = n;
    return TRUE;
}

BOOL Mesh::setNumTVFaces(int n, BOOL keep, int /*oldCt*/) {
    if (n < 0)
        return FALSE;
    if (!(keep && n == numTVFaces_))
        tvFace = Reallocate(tvFace, numTVFaces_, n, keep);
    numTVFaces_ = n;
    return TRUE;
}

void Mesh::setNormal(int i, const Point3& normal) {
    if (i >= 0 && i < VertCount()) {
        // Corners following vertex normals are copied out first, so they keep their built values
        // rather than taking this normal.
        MaterializeCornerNormals();
        vertNormals_[i] = normal;
    }
}

Point3 Mesh::getNormal(int i) const {
    return i >= 0 && i < VertCount() ? vertNormals_[i] : Point3();
}

template <class Keep>
BOOL Mesh::RemoveFaces(Keep keep) {
    const int count = FaceCount();
    const int tvCount = numTVFaces_;
    int kept = 0;
    int tvRemoved = 0;
    for (int f = 0; f < count; ++f) {
        if (!keep(faces[f])) {
            // A removed face takes a texture face with it only when f is below the texture-face
            // count.
            tvRemoved += f < tvCount;
            continue;
        }
        if (kept != f) {
            faces[kept] = faces[f];
            if (f < tvCount)
                tvFace[kept] = tvFace[f];
        }
        ++kept;
    }
    const int removed = count - kept;
    if (removed == 0)
        return FALSE;
    // Texture faces past the last face have no face to follow; they close the gap.
    if (tvCount > count)
        std::memmove(static_cast<void*>(tvFace + kept), tvFace + count,
                     static_cast<std::size_t>(tvCount - count) * sizeof(TVFace));
    // Example: 4 faces, 6 texture faces, face 1 removed: kept is 3, texture faces 4 and 5 move to
    // 3 and 4, and numTVFaces_ becomes 5. Allocations keep their size; only the counts shrink.
    numTVFaces_ = tvCount - tvRemoved;
    numFaces = kept;
    DropFaceNormals();
    return TRUE;
}

BOOL Mesh::RemoveDegenerateFaces() {
    return RemoveFaces(
        [](const Face& f) { return f.v[0] != f.v[1] && f.v[1] != f.v[2] && f.v[0] != f.v[2]; });
}

BOOL Mesh::RemoveIllegalFaces() {
    const DWORD limit = static_cast<DWORD>(VertCount());
    return RemoveFaces(
        [limit](const Face& f) { return f.v[0] < limit && f.v[1] < limit && f.v[2] < limit; });
}

void Mesh::DropFaceNormals() {
    normalsBuilt_ = false;
}

Point3 Mesh::FaceAreaNormal(int f) const {
    const DWORD limit = static_cast<DWORD>(VertCount());
    const Face& face = faces[f];
    if (face.v[0] >= limit || face.v[1] >= limit || face.v[2] >= limit)
        return Point3();
    const Point3& p0 = verts[face.v[0]];
    // Example: v0 (0,0,0), v1 (1,0,0), v2 (0,1,0) give (0,0,1), length 1, twice the area of 0.5;
    // its direction follows the corner order.
    return CrossProd(verts[face.v[1]] - p0, verts[face.v[2]] - p0);
}

Point3 Mesh::getFaceNormal(int f) const {
    // Both bounds matter, since numFaces can be written directly, above or below faceNormalCount_,
    // after the normals are built.
    if (!normalsBuilt_ || f < 0 || f >= faceNormalCount_ || f >= FaceCount())
        return Point3();
    return FaceAreaNormal(f).Normalize();
}

Point3 Mesh::getCornerNormal(int f, int corner) const {
    if (!normalsBuilt_ || f < 0 || f >= faceNormalCount_ || corner < 0 || corner > 2)
        return Point3();
    if (cornersFollowVertices_) {
        // Faces left out of the normals (an index past the vertices) have zero normals.
        const DWORD limit = static_cast<DWORD>(VertCount());
        const Face& face = faces[f];
        if (f >= FaceCount() || face.v[0] >= limit || face.v[1] >= limit || face.v[2] >= limit)
            return Point3();
        return vertNormals_[face.v[corner]];
    }
    // Three entries per face: f = 2, corner 1 reads index 7, in range because f is below
    // faceNormalCount_.
    return cornerNormals_[3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(corner)];
}

void Mesh::MaterializeCornerNormals() {
    if (!cornersFollowVertices_)
        return;
    Point3* corners = host_detail::Reallocate<Point3>(nullptr, 0, 3 * faceNormalCount_, false);
    for (int f = 0; f < faceNormalCount_; ++f) {
        for (int k = 0; k < 3; ++k)
            corners[3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)] =
                getCornerNormal(f, k);
    }
    // The flag is cleared only after the array is filled, since getCornerNormal must still read
    // the vertex normals while copying; faces with an index past the vertices store zero.
    cornerNormals_ = corners;
    cornersFollowVertices_ = false;
}

void Mesh::buildBoundingBox() {
    Box3 box;
    const int count = VertCount();
    for (int i = 0; i < count; ++i)
        box += verts[i];
    // With no vertices the local box stays empty, and that empty box is stored.
    bounds_ = box;
}
