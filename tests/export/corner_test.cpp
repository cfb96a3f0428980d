/*
 * Checks how scene collection turns host meshes, which are z up, into export meshes. Corners are
 * merged only where their position, normal and texture coordinate match, and the axes are swapped
 * to y up with faces still facing front. Node transforms and mirrors are applied, and faces naming
 * missing vertices are dropped. Other tests cover the index width chosen by vertex count and the
 * alpha mode rule. AddMeshNode builds each host mesh, CollectScene converts it, and the width test
 * goes on through ExportGltf and reads the .glb back with tinygltf.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>

#include "app/export/alpha_mode.h"
#include "app/export/collected_scene.h"
#include "app/export/gltf_exporter.h"
#include "host/scene.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace zarnok::exporting;

using Tri = std::array<DWORD, 3>;

// A node of `scene` with a mesh built directly in host terms (z up), smoothed as one group.
void AddMeshNode(HostScene& scene, const char* name, const std::vector<Point3>& verts,
                 const std::vector<Tri>& faces, const std::vector<Point3>& tverts,
                 const std::vector<Tri>& tvFaces, const Matrix3& tm = Matrix3::Identity()) {
    // The counts are set before the arrays are filled, and buildNormals runs only after faces and
    // vertices are in place, since it derives vertex normals from them. All faces share smoothing
    // group 1, so the quad's two faces give one averaged normal on their shared vertices.
    TriObject* object = scene.CreateTriObject();
    Mesh& mesh = object->mesh;
    mesh.setNumVerts(static_cast<int>(verts.size()));
    mesh.setNumTVerts(static_cast<int>(tverts.size()));
    mesh.setNumFaces(static_cast<int>(faces.size()));
    mesh.setNumTVFaces(static_cast<int>(tvFaces.size()));
    for (std::size_t i = 0; i < verts.size(); ++i)
        mesh.verts[i] = verts[i];
    for (std::size_t i = 0; i < tverts.size(); ++i)
        mesh.tVerts[i] = tverts[i];
    for (std::size_t f = 0; f < faces.size(); ++f) {
        mesh.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
        mesh.faces[f].setSmGroup(1);
    }
    for (std::size_t f = 0; f < tvFaces.size(); ++f)
        mesh.tvFace[f].setTVerts(tvFaces[f][0], tvFaces[f][1], tvFaces[f][2]);
    mesh.buildNormals();
    INode* node = scene.CreateNode();
    node->SetName(name);
    node->SetObjectRef(object);
    // The transform is set at time 0, the time the collection reads it in these tests.
    node->SetNodeTM(0, tm);
    scene.AddToScene(node);
}

// A unit quad in the host's ground plane (z = 0), facing up, as two counter-clockwise faces.
const std::vector<Point3> kQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Tri> kQuadFaces = {{0, 1, 2}, {0, 2, 3}};

// Gives the face normal (b − a) × (c − a) of three exported positions. Its sign along y shows
// whether a face winds counter-clockwise when seen from above.
Point3 Cross(const float* a, const float* b, const float* c) {
    const Point3 pa(a[0], a[1], a[2]), pb(b[0], b[1], b[2]), pc(c[0], c[1], c[2]);
    return CrossProd(pb - pa, pc - pa);
}

// One deduplication case: the host texture vertices and faces, and `vertices`, the export vertex
// count expected after merging.
struct CornerCase {
    const char* what;
    std::vector<Point3> tverts;
    std::vector<Tri> tvFaces;
    std::size_t vertices;
};

// A case is shown by what it is, in the test's name and in its failures.
void PrintTo(const CornerCase& c, std::ostream* os) {
    *os << c.what;
}

class Corners : public testing::TestWithParam<CornerCase> {};

// Only texture coordinates vary between cases. Positions and normals are the same on the shared
// edge, so the count of export vertices shows exactly which corners were merged.
TEST_P(Corners, AreDeduplicatedExactly) {
    const CornerCase& c = GetParam();
    HostScene scene;
    AddMeshNode(scene, "quad", kQuad, kQuadFaces, c.tverts, c.tvFaces);
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto);
    ASSERT_EQ(exported.nodes.size(), 1u);
    const ExportMesh& mesh = exported.nodes[0].mesh;
    EXPECT_EQ(mesh.vertices.size(), c.vertices);
    ASSERT_EQ(mesh.indices.size(), 6u);
    // Every face still reaches the same positions, whichever corners were merged.
    for (std::size_t f = 0; f < 2; ++f) {
        for (std::size_t k = 0; k < 3; ++k) {
            const Point3& host = kQuad[kQuadFaces[f][k]];
            const ExportVertex& v = mesh.vertices[mesh.indices[3 * f + k]];
            // Host (x, y, z) becomes (x, z, −y). The check is exact because the change only swaps
            // and negates values.
            EXPECT_EQ(v.position[0], host.x);
            EXPECT_EQ(v.position[1], host.z);
            EXPECT_EQ(v.position[2], -host.y);
        }
    }
}

// On the seam, quad corner 0 is reached with two different uv values, so it becomes two vertices
// (5). A second texture vertex with equal values merges (4), as does a mesh with no texture faces
// (4).
INSTANTIATE_TEST_SUITE_P(
    Export, Corners,
    testing::Values(CornerCase{"shared edge, same uv",
                               {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                               {{0, 1, 2}, {0, 2, 3}},
                               4},
                    // The second face maps corner 0 to another texture vertex: a uv seam splits it.
                    CornerCase{"uv seam on one corner",
                               {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0, 0}},
                               {{0, 1, 2}, {4, 2, 3}},
                               5},
                    // Equal values from different texture vertices are the same corner.
                    CornerCase{"duplicate texture vertex",
                               {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}},
                               {{0, 1, 2}, {4, 2, 3}},
                               4},
                    CornerCase{"no texture faces", {}, {}, 4}),
    [](const auto& info) {
        // Test names allow only letters, digits and underscores, so "shared edge, same uv" becomes
        // "shared_edge__same_uv".
        std::string name = info.param.what;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(ExportAxes, HostZUpBecomesYUpAndFacesStayFront) {
    HostScene scene;
    // A single texture vertex feeds all six corners, so each exported uv must be (0.25, 0.75)
    // unchanged.
    AddMeshNode(scene, "quad", kQuad, kQuadFaces, {{0.25f, 0.75f, 0}}, {{0, 0, 0}, {0, 0, 0}});
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto);
    const ExportMesh& mesh = exported.nodes[0].mesh;
    for (const ExportVertex& v : mesh.vertices) {
        // The host's up (+z) is +y now.
        EXPECT_FLOAT_EQ(v.normal[0], 0);
        EXPECT_FLOAT_EQ(v.normal[1], 1);
        EXPECT_FLOAT_EQ(v.normal[2], 0);
        EXPECT_EQ(v.uv[0], 0.25f);
        EXPECT_EQ(v.uv[1], 0.75f);
    }
    for (std::size_t f = 0; f < mesh.indices.size(); f += 3) {
        const Point3 n = Cross(mesh.vertices[mesh.indices[f]].position,
                               mesh.vertices[mesh.indices[f + 1]].position,
                               mesh.vertices[mesh.indices[f + 2]].position);
        // A positive y means counter-clockwise winding seen from +y, the same side as the up
        // normal, so the face is front-facing.
        EXPECT_GT(n.y, 0) << "face " << f / 3 << " turned away from its normal";
    }
}

// The moved quad's origin (10, 20, 30) comes out as (10, 30, −20). The mirrored node flips host x,
// which alone would reverse the winding; the faces must still turn up and keep normal y = 1.
TEST(ExportAxes, NodeTransformIsAppliedAndAMirrorKeepsFacesFront) {
    Matrix3 moved = Matrix3::Identity();
    moved.SetTrans({10, 20, 30});
    Matrix3 mirrored = Matrix3::Identity();
    mirrored.SetRow(0, {-1, 0, 0});
    HostScene scene;
    AddMeshNode(scene, "moved", kQuad, kQuadFaces, {}, {}, moved);
    AddMeshNode(scene, "mirrored", kQuad, kQuadFaces, {}, {}, mirrored);
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto);
    ASSERT_EQ(exported.nodes.size(), 2u);
    const ExportMesh& a = exported.nodes[0].mesh;
    const ExportVertex& first = a.vertices[a.indices[0]];  // host (0, 0, 0) moved
    EXPECT_EQ(first.position[0], 10);
    EXPECT_EQ(first.position[1], 30);
    EXPECT_EQ(first.position[2], -20);
    const ExportMesh& b = exported.nodes[1].mesh;
    for (std::size_t f = 0; f < b.indices.size(); f += 3) {
        const ExportVertex& v0 = b.vertices[b.indices[f]];
        // The quad's host x lies in [0, 1], so after the mirror each first corner lies at x ≤ 0.
        EXPECT_LE(v0.position[0], 0) << "not mirrored";
        const Point3 n = Cross(v0.position, b.vertices[b.indices[f + 1]].position,
                               b.vertices[b.indices[f + 2]].position);
        EXPECT_GT(n.y, 0);
        EXPECT_FLOAT_EQ(v0.normal[1], 1);
    }
}

TEST(ExportMesh, FacesNamingMissingVerticesAreLeftOut) {
    HostScene scene;
    // Vertex 99 is past the four vertices, so the second face is dropped; the first face keeps its
    // three distinct corners, giving 3 indices and 3 vertices.
    AddMeshNode(scene, "bad", kQuad, {{0, 1, 2}, {0, 2, 99}}, {}, {});
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto);
    EXPECT_EQ(exported.nodes[0].mesh.indices.size(), 3u);
    EXPECT_EQ(exported.nodes[0].mesh.vertices.size(), 3u);
}

// An index width case: the number of unshared triangles and the glTF component type expected for
// the indices.
struct WidthCase {
    std::size_t triangles;
    int componentType;
};

std::string WidthName(const WidthCase& c) {
    return std::to_string(c.triangles) + "_triangles_" +
           (c.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? "16" : "32") + "_bits";
}

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << WidthName(c);
}

class IndexWidth : public testing::TestWithParam<WidthCase> {};

// Triangles of three corners each, none shared, so the vertex count is three per triangle.
TEST_P(IndexWidth, IsSixteenBitsWhileTheVerticesFit) {
    const WidthCase& c = GetParam();
    std::vector<Point3> verts;
    std::vector<Tri> faces;
    for (std::size_t t = 0; t < c.triangles; ++t) {
        const float x = static_cast<float>(t);
        const auto base = static_cast<DWORD>(verts.size());
        verts.insert(verts.end(), {{x, 0, 0}, {x + 0.5f, 0, 0}, {x, 1, 0}});
        faces.push_back({base, base + 1, base + 2});
    }
    HostScene scene;
    AddMeshNode(scene, "strip", verts, faces, {}, {});
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto);
    ASSERT_EQ(exported.nodes[0].mesh.vertices.size(), 3 * c.triangles);
    const auto made = ExportGltf(exported, "strip.glb", true);
    ASSERT_TRUE(made.Ok()) << made.GetError().message;
    const std::vector<ExportFile>& files = *made;
    ASSERT_EQ(files.size(), 1u);
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(export_testing::LoadGlb(files[0].content, model, error)) << error;
    const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
    const tinygltf::Accessor& indices = model.accessors.at(primitive.indices);
    EXPECT_EQ(indices.componentType, c.componentType);
    const std::vector<std::uint32_t> read = export_testing::Indices(model, primitive.indices);
    ASSERT_EQ(read.size(), 3 * c.triangles);
    // With nothing shared and corners kept in face order, the last index is the last vertex, 3n −
    // 1.
    EXPECT_EQ(read.back(), 3 * c.triangles - 1);
}

INSTANTIATE_TEST_SUITE_P(Export, IndexWidth,
                         testing::Values(WidthCase{1, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                         WidthCase{21845, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                         WidthCase{21846, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}),
                         [](const auto& info) { return WidthName(info.param); });

// Inputs to ChooseAlphaMode and the mode expected from them.
struct AlphaCase {
    AlphaChoice choice;
    bool opacityMap;
    bool decoded;
    bool transparent;
    AlphaMode mode;
};

// Going by the cases, a choice matters only when there is an opacity map that was decoded. Auto
// gives Mask only when the texture is transparent, and Opaque gives Opaque every time. Parsing
// accepts lowercase names only.
TEST(AlphaMode, FollowsTheChoiceOnlyWhereThereIsAlpha) {
    const AlphaCase cases[] = {
        {AlphaChoice::Auto, true, true, true, AlphaMode::Mask},
        {AlphaChoice::Auto, true, true, false, AlphaMode::Opaque},
        {AlphaChoice::Auto, false, true, true, AlphaMode::Opaque},
        {AlphaChoice::Auto, true, false, false, AlphaMode::Opaque},
        {AlphaChoice::Blend, true, true, false, AlphaMode::Blend},
        {AlphaChoice::Blend, true, false, false, AlphaMode::Opaque},
        {AlphaChoice::Mask, true, true, false, AlphaMode::Mask},
        {AlphaChoice::Opaque, true, true, true, AlphaMode::Opaque},
        {AlphaChoice::Blend, false, true, true, AlphaMode::Opaque},
    };
    for (const AlphaCase& c : cases) {
        EXPECT_EQ(ChooseAlphaMode(c.choice, c.opacityMap, c.decoded, c.transparent), c.mode)
            << "choice " << static_cast<int>(c.choice) << " opacity " << c.opacityMap << " decoded "
            << c.decoded << " transparent " << c.transparent;
    }
    // Only exact lowercase names parse; "Mask" yields nullopt.
    EXPECT_EQ(ParseAlphaChoice("mask"), AlphaChoice::Mask);
    EXPECT_EQ(ParseAlphaChoice("blend"), AlphaChoice::Blend);
    EXPECT_EQ(ParseAlphaChoice("opaque"), AlphaChoice::Opaque);
    EXPECT_EQ(ParseAlphaChoice("Mask"), std::nullopt);
}

}  // namespace
