#pragma once

#include "host/box3.h"
#include "host/face.h"
#include "host/point3.h"
#include "platform/export.h"
#include "platform/win_types.h"

// An editable triangle mesh. The element arrays and their counts are public, as plug-ins write
// them in place after sizing them; the arrays are owned by the mesh, one allocation each.
//
// Resizing (setNumVerts and friends) allocates the array once at the new size; elements kept by
// `keep` are copied, every other element starts zeroed. A count below zero is refused (FALSE).
// Alongside the vertices the mesh holds one normal per vertex (setNormal/getNormal), resized and
// kept with them. The texture faces are parallel to the faces: tvFace[f] maps faces[f].
class ZARNOK_API Mesh {
public:
    int numVerts = 0;
    int numFaces = 0;
    int numTVerts = 0;
    Point3* verts = nullptr;
    Face* faces = nullptr;
    UVVert* tVerts = nullptr;
    TVFace* tvFace = nullptr;

    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(Mesh&& other) noexcept;

    // `synchronous` is accepted for the host's signature; there is no background work to wait for.
    BOOL setNumVerts(int n, BOOL keep = FALSE, BOOL synchronous = FALSE);
    BOOL setNumFaces(int n, BOOL keep = FALSE, BOOL synchronous = FALSE);
    BOOL setNumTVerts(int n, BOOL keep = FALSE);
    // `oldCt` is accepted for the host's signature; the kept count is the smaller of old and new.
    BOOL setNumTVFaces(int n, BOOL keep = FALSE, int oldCt = 0);

    int getNumVerts() const { return numVerts; }
    int getNumFaces() const { return numFaces; }
    int getNumTVerts() const { return numTVerts; }
    int getNumTVFaces() const { return numTVFaces_; }
    Point3& getVert(int i) { return verts[i]; }
    const Point3& getVert(int i) const { return verts[i]; }

    // Per-vertex normal; indices outside the vertex array are ignored (set) or read as zero (get).
    void setNormal(int i, const Point3& normal);
    Point3 getNormal(int i) const;

    // Removes faces with two equal vertex indices. TRUE when a face was removed.
    BOOL RemoveDegenerateFaces();
    // Removes faces with a vertex index of numVerts or more. TRUE when a face was removed.
    BOOL RemoveIllegalFaces();

    // Rebuilds face normals, per-corner normals and the per-vertex normals from the smoothing
    // groups. See mesh_normals.cpp for the rules.
    void buildNormals();
    // Unit normal of face f, or zero before buildNormals, for a face of no area, or f out of range.
    // Worked out when asked: a mesh of a million faces does not keep 12 MB of them.
    Point3 getFaceNormal(int f) const;
    // Normal of corner `corner` (0..2) of face f after buildNormals; zero otherwise.
    Point3 getCornerNormal(int f, int corner) const;
    // Whether the face and corner normals describe the current faces.
    bool normalsBuilt() const { return normalsBuilt_; }

    // Bounds of all numVerts vertices, referenced or not; the empty box for a mesh without any.
    void buildBoundingBox();
    Box3 getBoundingBox() const { return bounds_; }

    // This host keeps no edge list, so there is no cache to drop; the call exists because
    // plug-ins make it after editing faces.
    void InvalidateEdgeList() {}

private:
    friend class MeshDelta;

    // The public counts. Writing a count past what its array was sized for breaks the mesh's
    // contract; that is asserted here, where every use of a count passes.
    int VertCount() const;
    int FaceCount() const;
    int TVertCount() const;
    // Keeps the faces (and their texture faces) for which keep(face) is true.
    template <class Keep>
    BOOL RemoveFaces(Keep keep);
    void DropFaceNormals();
    // (v1 - v0) x (v2 - v0), twice the area; zero for a face with an index past the vertices.
    Point3 FaceAreaNormal(int f) const;
    // Writes out the corner normals that cornersFollowVertices_ left implicit, before the vertex
    // normals they follow change.
    void MaterializeCornerNormals();
    void Release() noexcept;

    int vertAlloc_ = 0;
    int faceAlloc_ = 0;
    int tvertAlloc_ = 0;
    int numTVFaces_ = 0;
    Point3* vertNormals_ = nullptr;    // vertAlloc_ entries
    Point3* cornerNormals_ = nullptr;  // 3 * faceNormalCount_ entries, or none (see below)
    int faceNormalCount_ = 0;          // faces when the normals were built
    bool normalsBuilt_ = false;
    // Every corner's normal is its vertex's normal (one smoothing cluster at each vertex, the
    // usual case): the corner array is not kept and corners read the vertex normals.
    bool cornersFollowVertices_ = false;
    Box3 bounds_;
};
