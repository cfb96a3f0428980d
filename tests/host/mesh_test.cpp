/*
 * Tests the host Mesh: how its four arrays resize, keep or zero their contents and refuse bad
 * counts, and how normals are read and written within bounds. It also covers how degenerate and
 * illegal faces are removed together with their texture faces, and how the bounding box is built.
 * Smaller tests cover Point3 normalisation, the Matrix3 identity, BitArray sizing and Face
 * edge-visibility flags. MakeMesh builds the shared fixture: each texture face holds its face's
 * indices plus 100, so the tests can still pair texture faces with their faces after a cleanup
 * moves them.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "host/bit_array.h"
#include "host/face.h"
#include "host/matrix3.h"
#include "host/mesh.h"
#include "host/point3.h"

namespace {

// A mesh with n vertices at (i, 2i, 3i), n texture vertices, and the given faces, each with a
// texture face holding the same indices plus 100 (so texture faces can be told apart).
Mesh MakeMesh(int n, std::initializer_list<std::array<DWORD, 3>> tris) {
    Mesh mesh;
    mesh.setNumVerts(n);
    mesh.setNumTVerts(n);
    for (int i = 0; i < n; ++i) {
        mesh.verts[i] = Point3(float(i), 2.0f * i, 3.0f * i);
        mesh.tVerts[i] = UVVert(0.5f * i, 0, 0);
    }
    const int faces = static_cast<int>(tris.size());
    mesh.setNumFaces(faces);
    mesh.setNumTVFaces(faces);
    int f = 0;
    for (const auto& t : tris) {
        mesh.faces[f].setVerts(t[0], t[1], t[2]);
        // Each face gets smoothing group f + 1, which records its original position, so the
        // cleanup tests can tell which faces survived.
        mesh.faces[f].setSmGroup(static_cast<DWORD>(f + 1));
        mesh.tvFace[f].setTVerts(t[0] + 100, t[1] + 100, t[2] + 100);
        ++f;
    }
    return mesh;
}

TEST(MeshResize, FreshArraysAreZeroed) {
    Mesh mesh;
    ASSERT_TRUE(mesh.setNumVerts(4, FALSE, TRUE));
    ASSERT_TRUE(mesh.setNumFaces(2, FALSE, TRUE));
    ASSERT_TRUE(mesh.setNumTVerts(3));
    ASSERT_TRUE(mesh.setNumTVFaces(2, FALSE, 0));
    EXPECT_EQ(mesh.getNumVerts(), 4);
    EXPECT_EQ(mesh.getNumFaces(), 2);
    EXPECT_EQ(mesh.getNumTVerts(), 3);
    EXPECT_EQ(mesh.getNumTVFaces(), 2);
    // On fresh vertices, both the positions and the stored normals read as zero.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh.verts[i], Point3(0, 0, 0));
        EXPECT_EQ(mesh.getNormal(i), Point3(0, 0, 0));
    }
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(mesh.faces[f].v[0] | mesh.faces[f].v[1] | mesh.faces[f].v[2], 0u);
        EXPECT_EQ(mesh.faces[f].smGroup, 0u);
        EXPECT_EQ(mesh.faces[f].flags, 0u);
        EXPECT_EQ(mesh.tvFace[f].t[0] | mesh.tvFace[f].t[1] | mesh.tvFace[f].t[2], 0u);
    }
}

TEST(MeshResize, KeepCopiesTheCommonPartAndZeroesTheRest) {
    struct Case {
        int from, to;
        BOOL keep;
    };
    // The cases are: grow with keep, shrink with keep, grow without keep (everything zeroed), and
    // a same-size resize that must leave the contents as they were.
    for (const Case c : {Case{3, 5, TRUE}, Case{5, 2, TRUE}, Case{3, 5, FALSE}, Case{4, 4, TRUE}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " keep " << c.keep);
        Mesh mesh;
        mesh.setNumVerts(c.from);
        mesh.setNumFaces(c.from);
        mesh.setNumTVerts(c.from);
        mesh.setNumTVFaces(c.from);
        for (int i = 0; i < c.from; ++i) {
            mesh.verts[i] = Point3(1.0f + i, 0, 0);
            mesh.setNormal(i, Point3(0, 0, 1.0f + i));
            mesh.faces[i].setVerts(DWORD(i), 7, 8);
            mesh.tVerts[i] = UVVert(0, 1.0f + i, 0);
            mesh.tvFace[i].setTVerts(DWORD(i), 9, 9);
        }
        mesh.setNumVerts(c.to, c.keep);
        mesh.setNumFaces(c.to, c.keep);
        mesh.setNumTVerts(c.to, c.keep);
        mesh.setNumTVFaces(c.to, c.keep);
        ASSERT_EQ(mesh.numVerts, c.to);
        ASSERT_EQ(mesh.getNumTVFaces(), c.to);
        for (int i = 0; i < c.to; ++i) {
            // An element survives only if keep was asked and its index existed before. For
            // example, 3 -> 5 with keep holds indices 0 to 2 and zeroes 3 and 4.
            const bool kept = c.keep && i < c.from;
            EXPECT_EQ(mesh.verts[i].x, kept ? 1.0f + i : 0.0f);
            EXPECT_EQ(mesh.getNormal(i).z, kept ? 1.0f + i : 0.0f);
            EXPECT_EQ(mesh.faces[i].v[1], kept ? 7u : 0u);
            EXPECT_EQ(mesh.tVerts[i].y, kept ? 1.0f + i : 0.0f);
            EXPECT_EQ(mesh.tvFace[i].t[2], kept ? 9u : 0u);
        }
    }
}

TEST(MeshResize, NegativeCountsAreRefused) {
    Mesh mesh;
    mesh.setNumVerts(2);
    EXPECT_FALSE(mesh.setNumVerts(-1));
    EXPECT_FALSE(mesh.setNumFaces(-1));
    EXPECT_FALSE(mesh.setNumTVerts(-1));
    EXPECT_FALSE(mesh.setNumTVFaces(-1));
    // A refused resize must leave the mesh as it was, so numVerts is still 2.
    EXPECT_EQ(mesh.numVerts, 2);
}

TEST(MeshResize, GrowingAfterAShrinkDoesNotResurrectOldElements) {
    // Face {1, 1, 2} repeats a vertex, so the cleanup drops it and the face count falls to 1.
    Mesh mesh = MakeMesh(4, {{0, 1, 2}, {1, 1, 2}});
    ASSERT_TRUE(mesh.RemoveDegenerateFaces());
    ASSERT_EQ(mesh.numFaces, 1);
    // Growing again with keep must zero slot 1, not bring back the removed face's indices.
    mesh.setNumFaces(2, TRUE);
    EXPECT_EQ(mesh.faces[0].v[2], 2u);
    EXPECT_EQ(mesh.faces[1].v[0] | mesh.faces[1].v[1] | mesh.faces[1].v[2], 0u);
}

#ifndef NDEBUG
// The counts are public fields; one written past what its array was sized for is a caller's
// mistake, stopped by an assertion at the next use rather than quietly cut back.
TEST(MeshResizeDeathTest, CountsWrittenPastTheirArraysAreRefused) {
    Mesh mesh;
    mesh.setNumVerts(3);
    mesh.setNumFaces(1);
    mesh.setNumTVerts(3);
    // The public count is written past the size the array was given, without going through
    // setNumVerts.
    mesh.numVerts = 4;
    EXPECT_DEATH(mesh.buildBoundingBox(), "numVerts past the vertex array");
    mesh.numVerts = 3;
    mesh.numFaces = 2;
    EXPECT_DEATH(mesh.RemoveDegenerateFaces(), "numFaces past the face array");
    mesh.numFaces = 1;
    // A negative texture-vertex count is caught as well, by the resize that would keep the old
    // elements.
    mesh.numTVerts = -1;
    EXPECT_DEATH(mesh.setNumTVerts(5, TRUE), "numTVerts past the texture vertices");
}
#endif

TEST(MeshNormalsStore, SetAndGetAreBoundsChecked) {
    Mesh mesh;
    mesh.setNumVerts(2);
    mesh.setNormal(1, Point3(0, 1, 0));
    // Indices 2 and -1 lie outside the two vertices: the writes are ignored and the reads give
    // zero.
    mesh.setNormal(2, Point3(1, 1, 1));
    mesh.setNormal(-1, Point3(1, 1, 1));
    EXPECT_EQ(mesh.getNormal(1), Point3(0, 1, 0));
    EXPECT_EQ(mesh.getNormal(2), Point3(0, 0, 0));
    EXPECT_EQ(mesh.getNormal(-1), Point3(0, 0, 0));
}

TEST(MeshCleanup, DegenerateFacesGoWithTheirTextureFaces) {
    // Faces 1, 3 and 4 repeat a vertex. The survivors keep their order, their texture faces and
    // their smoothing groups 1, 3 and 6.
    Mesh mesh = MakeMesh(5, {{0, 1, 2}, {1, 1, 3}, {2, 3, 4}, {4, 2, 4}, {3, 3, 3}, {0, 2, 4}});
    EXPECT_TRUE(mesh.RemoveDegenerateFaces());
    ASSERT_EQ(mesh.numFaces, 3);
    ASSERT_EQ(mesh.getNumTVFaces(), 3);
    const DWORD expected[3][3] = {{0, 1, 2}, {2, 3, 4}, {0, 2, 4}};
    const DWORD groups[3] = {1, 3, 6};
    for (int f = 0; f < 3; ++f) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mesh.faces[f].v[k], expected[f][k]);
            EXPECT_EQ(mesh.tvFace[f].t[k], expected[f][k] + 100);
        }
        EXPECT_EQ(mesh.faces[f].smGroup, groups[f]);
    }
    // Once nothing is left to remove, a second pass reports false and changes nothing.
    EXPECT_FALSE(mesh.RemoveDegenerateFaces());
    EXPECT_EQ(mesh.numFaces, 3);
}

TEST(MeshCleanup, IllegalFacesGoWithTheirTextureFaces) {
    // Faces 0 and 2 name vertex 3 and 0xFFFFFFFF, both beyond the three vertices. Faces 1 and 3
    // remain and move to slots 0 and 1.
    Mesh mesh = MakeMesh(3, {{0, 1, 3}, {0, 1, 2}, {0xFFFFFFFF, 0, 1}, {2, 1, 0}});
    EXPECT_TRUE(mesh.RemoveIllegalFaces());
    ASSERT_EQ(mesh.numFaces, 2);
    ASSERT_EQ(mesh.getNumTVFaces(), 2);
    EXPECT_EQ(mesh.faces[0].v[2], 2u);
    EXPECT_EQ(mesh.tvFace[0].t[2], 102u);
    EXPECT_EQ(mesh.faces[1].v[0], 2u);
    EXPECT_EQ(mesh.tvFace[1].t[0], 102u);
    EXPECT_FALSE(mesh.RemoveIllegalFaces());
}

TEST(MeshCleanup, TextureFacesBeyondTheFacesAreKept) {
    Mesh mesh = MakeMesh(3, {{0, 0, 1}, {0, 1, 2}});
    // A third texture face with no face of its own. Once face 0 is dropped it moves down to slot
    // 1, so the whole texture-face list is compacted.
    mesh.setNumTVFaces(3, TRUE);
    mesh.tvFace[2].setTVerts(7, 7, 7);
    EXPECT_TRUE(mesh.RemoveDegenerateFaces());
    ASSERT_EQ(mesh.getNumTVFaces(), 2);
    EXPECT_EQ(mesh.tvFace[0].t[0], 100u);
    EXPECT_EQ(mesh.tvFace[0].t[2], 102u);
    EXPECT_EQ(mesh.tvFace[1].t[0], 7u);
}

TEST(MeshCleanup, FewerTextureFacesThanFaces) {
    Mesh mesh = MakeMesh(3, {{0, 0, 1}, {0, 1, 2}, {1, 1, 2}});
    // Only face 0 has a texture face, and face 0 is degenerate. Removing it leaves no texture
    // faces, even though face 1 survives.
    mesh.setNumTVFaces(1, TRUE);
    EXPECT_TRUE(mesh.RemoveDegenerateFaces());
    EXPECT_EQ(mesh.numFaces, 1);
    EXPECT_EQ(mesh.getNumTVFaces(), 0);
}

TEST(MeshBounds, CoversEveryVertexReferencedOrNot) {
    Mesh mesh;
    // A mesh with no vertices gives an empty box.
    mesh.buildBoundingBox();
    EXPECT_TRUE(mesh.getBoundingBox().IsEmpty());

    mesh.setNumVerts(3);
    mesh.verts[0] = Point3(1, -2, 3);
    mesh.verts[1] = Point3(-4, 5, 0.5f);
    mesh.verts[2] = Point3(2, 0, -6);  // used by no face
    mesh.buildBoundingBox();
    const Box3 box = mesh.getBoundingBox();
    EXPECT_FALSE(box.IsEmpty());
    // The corners are the per-axis minimum and maximum over all three vertices.
    EXPECT_EQ(box.pmin, Point3(-4, -2, -6));
    EXPECT_EQ(box.pmax, Point3(2, 5, 3));
}

TEST(Point3, NormalizeGivesUnitLengthAndLeavesZeroAlone) {
    // A 3-4-5 triangle gives exactly 0.6 and 0.8.
    EXPECT_EQ(Point3(0, 3, 4).Normalize(), Point3(0, 0.6f, 0.8f));
    EXPECT_EQ(Point3(0, 0, 0).Normalize(), Point3(0, 0, 0));
    const Point3 big = Point3(3e30f, 4e30f, 0).Normalize();  // squares overflow a float
    EXPECT_FLOAT_EQ(big.x, 0.6f);
    EXPECT_FLOAT_EQ(big.y, 0.8f);
}

TEST(Matrix3, IdentityMatrixSetsUnitRowsAndNoTranslation) {
    Matrix3 tm;
    // A default Matrix3 starts out all zero.
    EXPECT_EQ(tm.GetRow(0), Point3(0, 0, 0));
    // The translation row is set first, so IdentityMatrix is shown to clear it.
    tm.SetRow(3, Point3(5, 5, 5));
    tm.IdentityMatrix();
    EXPECT_EQ(tm.GetRow(0), Point3(1, 0, 0));
    EXPECT_EQ(tm.GetRow(1), Point3(0, 1, 0));
    EXPECT_EQ(tm.GetRow(2), Point3(0, 0, 1));
    EXPECT_EQ(tm.GetRow(3), Point3(0, 0, 0));
    // There is no row 4, so reading it gives zero.
    EXPECT_EQ(tm.GetRow(4), Point3(0, 0, 0));
    EXPECT_EQ(tm.PointTransform(Point3(1, 2, 3)), Point3(1, 2, 3));
}

TEST(BitArray, SizeSetClearAndOutOfRange) {
    BitArray bits;
    bits.SetSize(70);
    EXPECT_EQ(bits.GetSize(), 70);
    EXPECT_EQ(bits.NumberSet(), 0);
    bits.SetAll();
    EXPECT_EQ(bits.NumberSet(), 70);
    EXPECT_TRUE(bits[69]);
    // Indices past the size, and negative ones, read as false.
    EXPECT_FALSE(bits[70]);
    EXPECT_FALSE(bits[-1]);
    bits.Set(100);  // ignored
    EXPECT_EQ(bits.NumberSet(), 70);
    bits.SetSize(100, 1);  // kept bits below 70, new ones clear
    EXPECT_TRUE(bits[69]);
    EXPECT_FALSE(bits[70]);
    EXPECT_EQ(bits.NumberSet(), 70);
    bits.SetSize(10);  // save = 0 clears
    EXPECT_EQ(bits.NumberSet(), 0);
    bits.Set(3);
    EXPECT_TRUE(bits[3]);
    bits.ClearAll();
    EXPECT_FALSE(bits[3]);
}

TEST(Face, EdgeVisibilityBitsLiveInTheFlagWord) {
    Face face;
    // The three arguments set edges A, B and C, in that order.
    face.setEdgeVisFlags(1, 0, 1);
    EXPECT_EQ(face.flags, EDGE_A | EDGE_C);
    face.setEdgeVisFlags(1, 1, 1);
    EXPECT_EQ(face.flags, EDGE_ALL);
    EXPECT_EQ(face.getEdgeVis(1), 1);
    face.setEdgeVisFlags(0, 0, 0);
    EXPECT_EQ(face.flags, 0u);
}

}  // namespace
