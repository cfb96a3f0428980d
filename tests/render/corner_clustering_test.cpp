/*
 * Builds flat meshes whose every corner faces +y, hands them with an origin and a cube side to
 * ClusterCorners, and checks the mesh it returns by triangle count, vertex count and the area that
 * Area sums. A dense sheet must shrink to about two triangles per cube while keeping its area, its
 * texture placement and its normals. A sheet coarser than the cubes must come back unchanged. Two
 * corners in one cube must merge only when their texture coordinates and normals are close. A
 * triangle whose three corners share a cube must disappear.
 */
#include "app/render/corner_clustering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zarnok::exporting::ExportMesh;
using zarnok::exporting::ExportVertex;
using zarnok::rendering::ClusterCorners;
using zarnok::rendering::Vec3;

// Only the normal's y is set, to 1, so every corner built here faces +y unless a test turns it
// afterwards.
ExportVertex Corner(float x, float y, float z, float u = 0, float v = 0) {
    ExportVertex vertex;
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    vertex.normal[1] = 1;
    vertex.uv[0] = u;
    vertex.uv[1] = v;
    return vertex;
}

// A flat square of side 1 in the x-z plane, facing +y, of `quads` x `quads` quads, its texture
// spread over it once.
ExportMesh Sheet(std::uint32_t quads) {
    ExportMesh mesh;
    for (std::uint32_t j = 0; j <= quads; ++j) {
        for (std::uint32_t i = 0; i <= quads; ++i) {
            // The same fraction serves as position and texture coordinate, so each corner's uv
            // equals its (x, z); for quads 4, i 1 and j 2 the corner stands at (0.25, 0, 0.5) with
            // uv (0.25, 0.5).
            const float u = float(i) / float(quads), v = float(j) / float(quads);
            mesh.vertices.push_back(Corner(u, 0, v, u, v));
        }
    }
    for (std::uint32_t j = 0; j < quads; ++j) {
        for (std::uint32_t i = 0; i < quads; ++i) {
            // Rows hold quads + 1 corners, so a is the quad's corner of least x and z, b is the
            // next along x, and c and d are the row above; for quads 2, i 1 and j 0 that gives a
            // 1, b 2, c 4, d 5.
            const std::uint32_t a = j * (quads + 1) + i, b = a + 1, c = a + quads + 1, d = c + 1;
            // With this order the cross product (c - a) x (b - a) points along +y, the same way as
            // the corners' normals, and the same holds for b, c, d.
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    }
    return mesh;
}

// Sums half the cross product's length for each whole triangle, in double; indices left over past
// the last full three are not counted.
double Area(const ExportMesh& mesh) {
    double area = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const float* a = mesh.vertices[mesh.indices[t]].position;
        const float* b = mesh.vertices[mesh.indices[t + 1]].position;
        const float* c = mesh.vertices[mesh.indices[t + 2]].position;
        const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2],
                             e[0] * f[1] - e[1] * f[0]};
        area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    return area;
}

TEST(ClusterCorners, DenseSheetBecomesAboutOneQuadACubeAndKeepsItsArea) {
    // 201 x 201 corners, 0.005 apart.
    const ExportMesh sheet = Sheet(200);  // 80,000 triangles
    const ExportMesh merged = ClusterCorners(sheet, Vec3{}, 0.05);
    // 20 x 20 cubes over the sheet: about 800 triangles.
    EXPECT_LT(merged.indices.size() / 3, 1000u);
    EXPECT_GT(merged.indices.size() / 3, 500u);
    // The merged corners may move inside their cubes, so the area only has to stay within 0.1 of
    // the sheet's 1.
    EXPECT_NEAR(Area(merged), 1.0, 0.1);
    for (const ExportVertex& vertex : merged.vertices) {
        EXPECT_NEAR(vertex.uv[0], vertex.position[0], 1e-4) << "texture stays where it was";
        EXPECT_NEAR(vertex.uv[1], vertex.position[2], 1e-4);
        EXPECT_FLOAT_EQ(vertex.normal[1], 1);
    }
}

TEST(ClusterCorners, CoarseMeshIsLeftAsItIs) {
    const ExportMesh sheet = Sheet(4);
    // The corners stand 0.25 apart and the cubes are 0.01 wide, so no two corners share a cube and
    // nothing may change, not even the area.
    const ExportMesh merged = ClusterCorners(sheet, Vec3{-1, -1, -1}, 0.01);
    EXPECT_EQ(merged.indices.size(), sheet.indices.size());
    EXPECT_EQ(merged.vertices.size(), sheet.vertices.size());
    EXPECT_NEAR(Area(merged), 1.0, 1e-6);
}

// Two triangles, each with one corner near the origin (in one cube), the second's carrying
// other texture coordinates or another normal: whether they become one corner.
struct NeighbourCase {
    const char* name;
    float du, dv;         // the second corner's texture coordinates, less the first's
    float normalDegrees;  // how far its normal is turned from the first's
    bool merged;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.name;
}

class Neighbours : public testing::TestWithParam<NeighbourCase> {};

TEST_P(Neighbours, MergeOnlyWhereTheSurfaceLooksTheSame) {
    const NeighbourCase& c = GetParam();
    ExportMesh mesh;
    ExportVertex second = Corner(0.001f, 0, 0.001f, 0.2f + c.du, 0.2f + c.dv);
    // Turns the normal about z in the x-y plane: 20 degrees gives about (0.34, 0.94), and 90
    // degrees gives (1, 0), square to the first corner's +y.
    const double turn = c.normalDegrees * 3.14159265358979 / 180;
    second.normal[0] = float(std::sin(turn));
    second.normal[1] = float(std::cos(turn));
    mesh.vertices = {Corner(0, 0, 0, 0.2f, 0.2f),
                     Corner(1, 0, 0),
                     Corner(0, 0, 1),
                     second,
                     Corner(-1, 0, 0),
                     Corner(0, 0, -1)};
    // Corners 0 and 3 are the near ones; merging them leaves 5 vertices, and keeping them apart
    // leaves 6.
    mesh.indices = {0, 2, 1, 3, 5, 4};
    const ExportMesh merged = ClusterCorners(mesh, Vec3{-2, -2, -2}, 0.1);
    EXPECT_EQ(merged.indices.size(), 6u) << "no triangle lies within one cube";
    EXPECT_EQ(merged.vertices.size(), c.merged ? 5u : 6u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Neighbours,
                         testing::Values(NeighbourCase{"alike", 0, 0, 0, true},
                                         NeighbourCase{"close texture coordinates", 0.01f, -0.01f,
                                                       0, true},
                                         NeighbourCase{"texture seam", 0.5f, 0, 0, false},
                                         NeighbourCase{"seam in v", 0, -0.3f, 0, false},
                                         NeighbourCase{"smooth bend", 0, 0, 20, true},
                                         NeighbourCase{"hard edge", 0, 0, 90, false}),
                         [](const testing::TestParamInfo<NeighbourCase>& info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // become underscores.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(ClusterCorners, TriangleWithinOneCubeGoes) {
    ExportMesh mesh;
    // Corners 0, 1 and 2 lie within 0.01 of the origin and share one cube, and corners 3 and 4
    // stand far from it.
    mesh.vertices = {Corner(0, 0, 0), Corner(0.01f, 0, 0), Corner(0, 0, 0.01f), Corner(1, 0, 0),
                     Corner(0, 0, 1)};
    mesh.indices = {0, 2, 1, 0, 4, 3};
    const ExportMesh merged = ClusterCorners(mesh, Vec3{-2, -2, -2}, 0.1);
    // Only the triangle 0, 4, 3 may remain; ASSERT stops the test before Area reads a mesh of the
    // wrong size.
    ASSERT_EQ(merged.indices.size(), 3u);
    EXPECT_EQ(merged.vertices.size(), 3u);
    // A right triangle with legs of 1 has area 0.5; the slack allows its clustered corner to move
    // inside its cube.
    EXPECT_NEAR(Area(merged), 0.5, 0.02);
}

}  // namespace
