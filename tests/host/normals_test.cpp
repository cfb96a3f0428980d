#include <gtest/gtest.h>

#include <cmath>

#include "host/mesh.h"

namespace {

void ExpectNear(const Point3& a, const Point3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

// Two triangles meeting at a right angle along the edge from vertex 0 (origin) to vertex 1
// (0, 1, 0): face 0 lies in the z = 0 plane (normal +z), face 1 in the x = 0 plane (normal +x).
Mesh Fold(DWORD group0, DWORD group1) {
    Mesh mesh;
    mesh.setNumVerts(5);
    mesh.verts[0] = Point3(0, 0, 0);
    mesh.verts[1] = Point3(0, 1, 0);
    mesh.verts[2] = Point3(1, 0, 0);
    mesh.verts[3] = Point3(0, 0, 1);
    mesh.verts[4] = Point3(9, 9, 9);  // used by no face
    mesh.setNumFaces(2);
    mesh.faces[0].setVerts(0, 2, 1);
    mesh.faces[0].setSmGroup(group0);
    mesh.faces[1].setVerts(0, 1, 3);
    mesh.faces[1].setSmGroup(group1);
    return mesh;
}

const Point3 kUp(0, 0, 1);
const Point3 kSide(1, 0, 0);
const float kHalf = 1.0f / std::sqrt(2.0f);

TEST(BuildNormals, SharedGroupSmoothsTheCommonVertices) {
    Mesh mesh = Fold(1, 1);
    mesh.buildNormals();
    ASSERT_TRUE(mesh.normalsBuilt());
    ExpectNear(mesh.getFaceNormal(0), kUp);
    ExpectNear(mesh.getFaceNormal(1), kSide);
    const Point3 between(kHalf, 0, kHalf);
    ExpectNear(mesh.getNormal(0), between);
    ExpectNear(mesh.getNormal(1), between);
    ExpectNear(mesh.getNormal(2), kUp);    // only on face 0
    ExpectNear(mesh.getNormal(3), kSide);  // only on face 1
    ExpectNear(mesh.getCornerNormal(0, 0), between);
    ExpectNear(mesh.getCornerNormal(1, 1), between);
    ExpectNear(mesh.getCornerNormal(0, 1), kUp);
}

// Corners of a smooth mesh read their vertex's normal; they must keep the built value when the
// vertex normals change afterwards, as stored corners would, and follow a rebuild.
TEST(BuildNormals, CornerNormalsSurviveLaterVertexNormalChanges) {
    Mesh mesh = Fold(1, 1);
    mesh.buildNormals();
    const Point3 between(kHalf, 0, kHalf);
    mesh.setNormal(0, Point3(0, -1, 0));
    ExpectNear(mesh.getCornerNormal(0, 0), between);
    ExpectNear(mesh.getCornerNormal(1, 0), between);
    ExpectNear(mesh.getNormal(0), Point3(0, -1, 0));
    mesh.setNumVerts(3, TRUE);  // vertex 3 goes; face 1 now names a missing vertex
    ExpectNear(mesh.getCornerNormal(1, 2), kSide);
    mesh.buildNormals();
    ExpectNear(mesh.getCornerNormal(0, 0), kUp);
    ExpectNear(mesh.getCornerNormal(1, 0), Point3());  // left out of the normals
    Mesh moved = std::move(mesh);
    ExpectNear(moved.getCornerNormal(0, 2), kUp);
}

TEST(BuildNormals, DisjointGroupsKeepAHardEdge) {
    for (const auto& [g0, g1] : {std::pair<DWORD, DWORD>{1, 2}, {0, 0}, {1, 0}}) {
        SCOPED_TRACE(testing::Message() << "groups " << g0 << ", " << g1);
        Mesh mesh = Fold(g0, g1);
        mesh.buildNormals();
        for (int k = 0; k < 3; ++k) {
            ExpectNear(mesh.getCornerNormal(0, k), kUp);
            ExpectNear(mesh.getCornerNormal(1, k), kSide);
        }
        // A vertex on the hard edge takes the normal of its first face.
        ExpectNear(mesh.getNormal(0), kUp);
        ExpectNear(mesh.getNormal(1), kUp);
        ExpectNear(mesh.getNormal(3), kSide);
    }
}

TEST(BuildNormals, GroupsConnectThroughAFaceInBoth) {
    // Three faces around vertex 0 with words 1, 3 and 2: the middle one joins them all.
    Mesh mesh;
    mesh.setNumVerts(4);
    mesh.verts[0] = Point3(0, 0, 0);
    mesh.verts[1] = Point3(1, 0, 0);
    mesh.verts[2] = Point3(0, 1, 0);
    mesh.verts[3] = Point3(0, 0, 1);
    mesh.setNumFaces(3);
    mesh.faces[0].setVerts(0, 1, 2);  // normal +z
    mesh.faces[0].setSmGroup(1);
    mesh.faces[1].setVerts(0, 2, 3);  // normal +x
    mesh.faces[1].setSmGroup(3);
    mesh.faces[2].setVerts(0, 3, 1);  // normal +y
    mesh.faces[2].setSmGroup(2);
    mesh.buildNormals();
    const float third = 1.0f / std::sqrt(3.0f);
    for (int f = 0; f < 3; ++f)
        ExpectNear(mesh.getCornerNormal(f, 0), Point3(third, third, third));
    // Vertex 1 is on faces 0 (word 1) and 2 (word 2), which share no bit there.
    ExpectNear(mesh.getCornerNormal(0, 1), Point3(0, 0, 1));
    ExpectNear(mesh.getCornerNormal(2, 2), Point3(0, 1, 0));
}

TEST(BuildNormals, FaceNormalsAreWeightedByArea) {
    // Vertex 0 is shared by a large face (normal +z, area 8) and a small one (normal +x, area
    // 0.5) in one group.
    Mesh mesh;
    mesh.setNumVerts(5);
    mesh.verts[0] = Point3(0, 0, 0);
    mesh.verts[1] = Point3(4, 0, 0);
    mesh.verts[2] = Point3(0, 4, 0);
    mesh.verts[3] = Point3(0, 1, 0);
    mesh.verts[4] = Point3(0, 0, 1);
    mesh.setNumFaces(2);
    mesh.faces[0].setVerts(0, 1, 2);
    mesh.faces[0].setSmGroup(1);
    mesh.faces[1].setVerts(0, 3, 4);
    mesh.faces[1].setSmGroup(1);
    mesh.buildNormals();
    ExpectNear(mesh.getNormal(0), Point3(0.5f, 0, 8).Normalize());
}

TEST(BuildNormals, UnusedVerticesAndIllegalFacesAreLeftOut) {
    Mesh mesh = Fold(1, 1);
    mesh.setNormal(4, Point3(0, 1, 0));
    mesh.setNumFaces(3, TRUE);
    mesh.faces[2].setVerts(0, 1, 7);  // index past the vertices
    mesh.faces[2].setSmGroup(1);
    mesh.buildNormals();
    ExpectNear(mesh.getNormal(4), Point3(0, 1, 0));
    ExpectNear(mesh.getFaceNormal(2), Point3(0, 0, 0));
    ExpectNear(mesh.getCornerNormal(2, 0), Point3(0, 0, 0));
    ExpectNear(mesh.getNormal(0), Point3(kHalf, 0, kHalf));
}

TEST(BuildNormals, ChangingTheFacesDropsTheBuiltNormals) {
    Mesh mesh = Fold(1, 1);
    mesh.buildNormals();
    ASSERT_TRUE(mesh.normalsBuilt());
    mesh.setNumFaces(2, TRUE);
    EXPECT_FALSE(mesh.normalsBuilt());
    EXPECT_EQ(mesh.getCornerNormal(0, 0), Point3(0, 0, 0));
}

}  // namespace
