// Normals in the exports follow the file: corners the file gives different normals at one place
// meet at a hard edge, corners that share a vertex or a normal stay smooth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <ostream>

#include "app/export/collected_scene.h"
#include "host/scene.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace zarnok::exporting;
using export_testing::ContentTree;
using export_testing::FixtureMesh;
using testing_support::StaticVertex;

// The packed word a tool writes for a unit normal given in the host's axes: the file's axes
// exchange y and z, and each component c is stored as the byte nearest (c + 1) * 127.5.
std::uint32_t NormalWord(Point3 host) {
    const auto byte = [](float c) {
        return static_cast<std::uint32_t>(std::lround(std::clamp((c + 1) * 127.5f, 0.0f, 255.0f)));
    };
    // Component 0 in the third byte, component 2 in the first.
    return byte(host.x) << 16 | byte(host.z) << 8 | byte(host.y);
}

// Builds a mesh record from geometry given in the host's terms (z up, faces counter-clockwise
// seen from the front), as the file stores it: y and z exchanged, corners in reverse order.
class ShapeBuilder {
public:
    // A vertex with a packed normal word.
    std::uint16_t Vertex(Point3 host, std::uint32_t normalWord, float u = 0, float v = 0) {
        mesh_.vertices.push_back(StaticVertex{host.x, host.z, host.y, 0, normalWord, 0, u, v});
        return static_cast<std::uint16_t>(mesh_.vertices.size() - 1);
    }
    void Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        mesh_.indices.insert(mesh_.indices.end(), {c, b, a});
    }
    // Four new vertices sharing one normal word, as two triangles.
    void Quad(Point3 a, Point3 b, Point3 c, Point3 d, std::uint32_t normalWord) {
        const std::uint16_t first = Vertex(a, normalWord);
        Vertex(b, normalWord);
        Vertex(c, normalWord);
        Vertex(d, normalWord);
        Triangle(first, first + 1, first + 2);
        Triangle(first, first + 2, first + 3);
    }
    FixtureMesh Take(const char* material) {
        mesh_.texture = "none";
        mesh_.material = material;
        return std::move(mesh_);
    }

private:
    FixtureMesh mesh_;
};

// A cube whose every face has its own four vertices and normal.
FixtureMesh SplitBox() {
    ShapeBuilder shape;
    const Point3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        for (const float sign : {1.0f, -1.0f}) {
            const Point3 n = axes[i] * sign;
            // u x v = n, so the quad is counter-clockwise seen from outside.
            Point3 u = axes[(i + 1) % 3], v = axes[(i + 2) % 3];
            if (sign < 0)
                std::swap(u, v);
            shape.Quad(n - u - v, n + u - v, n + u + v, n - u + v, NormalWord(n));
        }
    }
    return shape.Take("props\\box");
}

constexpr int kSides = 8;  // 45 degrees between neighbouring sides

Point3 Ring(int i, float z) {
    const double angle = 2 * std::numbers::pi * i / kSides;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), z};
}

// A cylinder of eight sides around the host's z axis, from z = 0 to 2. The sides share their
// vertices, each with a normal of its own. With `caps`, the ends are fans over vertices of
// their own (at the same places as the rim's, with other normals), the seam at the first side
// is a second vertex with the same normal and another u, and the mesh carries a triangle the
// weld makes degenerate and one naming a vertex past the end, which the import drops.
FixtureMesh Cylinder(bool caps) {
    ShapeBuilder shape;
    std::uint16_t bottom[kSides + 1], top[kSides + 1];
    for (int i = 0; i < kSides; ++i) {
        const std::uint32_t word = NormalWord(Ring(i, 0));
        bottom[i] = shape.Vertex(Ring(i, 0), word, i / float(kSides), 1);
        top[i] = shape.Vertex(Ring(i, 2), word, i / float(kSides), 0);
    }
    const std::uint32_t seam = NormalWord(Ring(0, 0));
    bottom[kSides] = caps ? shape.Vertex(Ring(0, 0), seam, 1, 1) : bottom[0];
    top[kSides] = caps ? shape.Vertex(Ring(0, 2), seam, 1, 0) : top[0];
    for (int i = 0; i < kSides; ++i) {
        shape.Triangle(bottom[i], bottom[i + 1], top[i + 1]);
        shape.Triangle(bottom[i], top[i + 1], top[i]);
    }
    if (caps) {
        const std::uint32_t upWord = NormalWord({0, 0, 1}), downWord = NormalWord({0, 0, -1});
        const std::uint16_t up = shape.Vertex({0, 0, 2}, upWord);
        const std::uint16_t down = shape.Vertex({0, 0, 0}, downWord);
        std::uint16_t upRim[kSides], downRim[kSides];
        for (int i = 0; i < kSides; ++i) {
            upRim[i] = shape.Vertex(Ring(i, 2), upWord);
            downRim[i] = shape.Vertex(Ring(i, 0), downWord);
        }
        for (int i = 0; i < kSides; ++i) {
            shape.Triangle(up, upRim[i], upRim[(i + 1) % kSides]);
            shape.Triangle(down, downRim[(i + 1) % kSides], downRim[i]);
        }
        const std::uint16_t nearUp = shape.Vertex({0, 0, 2.0005f}, NormalWord({1, 0, 0}));
        shape.Triangle(up, nearUp, upRim[0]);
        shape.Triangle(up, upRim[1], 999);
    }
    return shape.Take("props\\barrel");
}

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The unit normal of an exported triangle, from its corners' positions.
std::array<float, 3> FaceNormal(const ExportMesh& mesh, std::size_t first) {
    const float* a = mesh.vertices[mesh.indices[first]].position;
    const float* b = mesh.vertices[mesh.indices[first + 1]].position;
    const float* c = mesh.vertices[mesh.indices[first + 2]].position;
    const Point3 n = CrossProd(Point3(b[0] - a[0], b[1] - a[1], b[2] - a[2]),
                               Point3(c[0] - a[0], c[1] - a[1], c[2] - a[2]))
                         .Normalize();
    return {n.x, n.y, n.z};
}

// The cylinder's sides smoothed at `position`: the unit sum of the area-weighted normals of
// the side faces (those not facing along the axis, y in the export's axes) with a corner there.
std::array<float, 3> SmoothSides(const ExportMesh& mesh, const float* position) {
    Point3 sum;
    for (std::size_t f = 0; f < mesh.indices.size(); f += 3) {
        const float* p[3];
        bool there = false;
        for (std::size_t k = 0; k < 3; ++k) {
            p[k] = mesh.vertices[mesh.indices[f + k]].position;
            there = there || std::equal(p[k], p[k] + 3, position);
        }
        const Point3 area =
            CrossProd(Point3(p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]),
                      Point3(p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]));
        if (there && std::abs(area.Normalize().y) < 0.5f)
            sum += area;
    }
    const Point3 n = sum.Normalize();
    return {n.x, n.y, n.z};
}

using Expected = std::function<std::array<float, 3>(
    const ExportMesh& mesh, const ExportVertex& corner, const std::array<float, 3>& face)>;

struct ShadingCase {
    const char* what;
    FixtureMesh (*shape)();
    Expected expected;
};

// A case is shown by its shape's name, in the test's name and in its failures.
void PrintTo(const ShadingCase& c, std::ostream* os) {
    *os << c.what;
}

class Shading : public testing::TestWithParam<ShadingCase> {
protected:
    // The shape imported, and exported with the file known (`smooth`: --smooth-normals) and,
    // for comparison, without it.
    void Export(bool smooth, CollectedScene& withFile, CollectedScene& hostOnly) {
        const std::string model =
            tree_.Put("meshes/shape.model", export_testing::ModelFile({GetParam().shape()}));
        HostScene scene;
        ASSERT_TRUE(export_testing::ImportInto(scene, model));
        const SourceFile source{model, false, smooth};
        withFile = CollectScene(scene, AlphaChoice::Auto, true, nullptr, &source);
        hostOnly = CollectScene(scene, AlphaChoice::Auto);
        ASSERT_EQ(withFile.nodes.size(), 1u);
        ASSERT_FALSE(withFile.nodes[0].mesh.indices.empty());
    }

private:
    ContentTree tree_;
};

TEST_P(Shading, FollowsTheFile) {
    CollectedScene exported, hostOnly;
    ASSERT_NO_FATAL_FAILURE(Export(false, exported, hostOnly));
    const ExportMesh& mesh = exported.nodes[0].mesh;
    for (std::size_t f = 0; f < mesh.indices.size(); f += 3) {
        const std::array<float, 3> face = FaceNormal(mesh, f);
        for (std::size_t k = 0; k < 3; ++k) {
            const ExportVertex& corner = mesh.vertices[mesh.indices[f + k]];
            const std::array<float, 3> expected = GetParam().expected(mesh, corner, face);
            EXPECT_GT(Dot(corner.normal, expected.data()), 0.999999f)
                << "face " << f / 3 << " corner " << k << ": (" << corner.normal[0] << ", "
                << corner.normal[1] << ", " << corner.normal[2] << ") against (" << expected[0]
                << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
}

// --smooth-normals: exactly the host's normals, which smooth the whole mesh.
TEST_P(Shading, SmoothNormalsAreTheHostsOwn) {
    CollectedScene exported, hostOnly;
    ASSERT_NO_FATAL_FAILURE(Export(true, exported, hostOnly));
    const ExportMesh& mesh = exported.nodes[0].mesh;
    const ExportMesh& host = hostOnly.nodes[0].mesh;
    ASSERT_EQ(mesh.indices, host.indices);
    ASSERT_EQ(mesh.vertices.size(), host.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(mesh.vertices[i].normal[a], host.vertices[i].normal[a]) << "vertex " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Export, Shading,
    testing::Values(
        // Every corner carries its face's normal exactly.
        ShadingCase{"split_box", SplitBox,
                    [](const ExportMesh&, const ExportVertex&, const std::array<float, 3>& face) {
                        return face;
                    }},
        ShadingCase{"shared_cylinder", [] { return Cylinder(false); },
                    [](const ExportMesh& mesh, const ExportVertex& corner,
                       const std::array<float, 3>&) { return SmoothSides(mesh, corner.position); }},
        // Flat caps, smooth sides, and smooth across the uv seam.
        ShadingCase{"cylinder_with_caps", [] { return Cylinder(true); },
                    [](const ExportMesh& mesh, const ExportVertex& corner,
                       const std::array<float, 3>& face) {
                        return std::abs(face[1]) > 0.5f ? face : SmoothSides(mesh, corner.position);
                    }}),
    [](const auto& info) { return std::string(info.param.what); });

// Two faces hinged 30 degrees about the host's x axis, sharing no vertex: the file gives the
// first face's corners `first` and the second's `second` as their normal.
FixtureMesh Hinge(std::uint32_t first, std::uint32_t second) {
    ShapeBuilder shape;
    const float c = std::cos(std::numbers::pi_v<float> / 6),
                s = std::sin(std::numbers::pi_v<float> / 6);
    shape.Quad({0, -1, 0}, {1, -1, 0}, {1, 0, 0}, {0, 0, 0}, first);
    shape.Quad({0, 0, 0}, {1, 0, 0}, {1, c, s}, {0, c, s}, second);
    return shape.Take("props\\hinge");
}

// A normal turned `degrees` about the x axis from straight up.
Point3 Tilted(double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {0, static_cast<float>(-std::sin(a)), static_cast<float>(std::cos(a))};
}

// Normals that differ by no more than rounding are one normal: the hinge's edge stays smooth.
// Normals further apart meet at a hard edge, as the file means.
TEST(Shading, NormalsWithinRoundingAreOneNormal) {
    const std::uint32_t up = NormalWord({0, 0, 1});
    const float s2 = std::numbers::sqrt2_v<float> / 2, s3 = std::numbers::inv_sqrt3_v<float>;
    const struct {
        const char* what;
        std::uint32_t first, second;
        bool smooth;
    } cases[] = {
        {"equal", up, up, true},
        {"one step apart", up, up + 1, true},
        {"one step in every byte", up, up - 0x010101, true},
        {"10 degrees", up, NormalWord(Tilted(10)), false},
        {"90 degrees", up, NormalWord(Tilted(90)), false},
        // 35 degrees apart, though their bytes read as fractions lie 1.4 degrees apart.
        {"a chamfer's and a corner's", NormalWord({-s2, -s2, 0}), NormalWord({-s3, -s3, s3}),
         false},
    };
    for (const auto& c : cases) {
        ContentTree tree;
        const std::string model =
            tree.Put("meshes/hinge.model", export_testing::ModelFile({Hinge(c.first, c.second)}));
        HostScene scene;
        ASSERT_TRUE(export_testing::ImportInto(scene, model));
        const SourceFile source{model, false, false};
        const ExportMesh mesh =
            CollectScene(scene, AlphaChoice::Auto, true, nullptr, &source).nodes.at(0).mesh;
        // The normals of each face's corners on the shared edge (host y = 0, which is the
        // export's z), by the corner's x: the edge's two ends.
        std::map<float, std::array<float, 3>> edge[2];
        for (std::size_t f = 0; f < mesh.indices.size(); f += 3) {
            const std::array<float, 3> face = FaceNormal(mesh, f);
            for (std::size_t k = 0; k < 3; ++k) {
                const ExportVertex& corner = mesh.vertices[mesh.indices[f + k]];
                if (std::abs(corner.position[2]) < 1e-6f)
                    edge[face[1] > 0.99f ? 0 : 1][corner.position[0]] = {
                        corner.normal[0], corner.normal[1], corner.normal[2]};
            }
        }
        ASSERT_EQ(edge[0].size(), 2u) << c.what;
        ASSERT_EQ(edge[1].size(), 2u) << c.what;
        for (const auto& [x, normal] : edge[0]) {
            const float agreement = Dot(normal.data(), edge[1].at(x).data());
            if (c.smooth)
                EXPECT_GT(agreement, 0.999999f) << c.what << " at x = " << x;
            else
                EXPECT_LT(agreement, 0.99f) << c.what << " at x = " << x;
        }
    }
}

// The host smooths the box's corners into one normal, which the split export must not show.
TEST(Shading, HostNormalsOfTheBoxAreNotItsFaces) {
    ContentTree tree;
    const std::string model = tree.Put("meshes/box.model", export_testing::ModelFile({SplitBox()}));
    HostScene scene;
    ASSERT_TRUE(export_testing::ImportInto(scene, model));
    const ExportMesh mesh = CollectScene(scene, AlphaChoice::Auto).nodes.at(0).mesh;
    const std::array<float, 3> face = FaceNormal(mesh, 0);
    EXPECT_LT(Dot(mesh.vertices[mesh.indices[0]].normal, face.data()), 0.99f);
}

// Whether every corner of every triangle in the glTF at `path` carries its face's normal.
bool FlatEverywhere(const std::string& path) {
    tinygltf::Model model;
    std::string error;
    EXPECT_TRUE(export_testing::LoadGltf(path, model, error)) << path << ": " << error;
    if (model.meshes.empty())
        return false;
    for (const tinygltf::Mesh& mesh : model.meshes) {
        for (const tinygltf::Primitive& p : mesh.primitives) {
            const std::vector<float> positions =
                export_testing::Floats(model, p.attributes.at("POSITION"));
            const std::vector<float> normals =
                export_testing::Floats(model, p.attributes.at("NORMAL"));
            const std::vector<std::uint32_t> indices = export_testing::Indices(model, p.indices);
            for (std::size_t f = 0; f < indices.size(); f += 3) {
                const float* a = &positions[3 * indices[f]];
                const float* b = &positions[3 * indices[f + 1]];
                const float* c = &positions[3 * indices[f + 2]];
                const Point3 face = CrossProd(Point3(b[0] - a[0], b[1] - a[1], b[2] - a[2]),
                                              Point3(c[0] - a[0], c[1] - a[1], c[2] - a[2]))
                                        .Normalize();
                const float n[3] = {face.x, face.y, face.z};
                for (std::size_t k = 0; k < 3; ++k) {
                    if (Dot(&normals[3 * indices[f + k]], n) < 0.999999f)
                        return false;
                }
            }
        }
    }
    return true;
}

// The program's import and convert both export the file's hard edges, and both keep the
// host's smooth normals when asked.
TEST(Shading, ImportAndConvertKeepHardEdgesUnlessAskedToSmooth) {
    ContentTree tree;
    const std::string model = tree.Put("meshes/box.model", export_testing::ModelFile({SplitBox()}));
    const std::string program = std::string("'") + ZARNOK_PROGRAM + "'";
    const std::string out = (tree.Base() / "out").string();
    const struct {
        std::string arguments;
        std::string output;
        bool flat;
    } cases[] = {
        {"import --yes '" + model + "' -o '" + out + "/a.glb'", out + "/a.glb", true},
        {"import --yes --smooth-normals '" + model + "' -o '" + out + "/b.glb'", out + "/b.glb",
         false},
        {"convert --quiet '" + model + "' -o '" + out + "/c'", out + "/c/box.glb", true},
        {"convert --quiet --smooth-normals '" + model + "' -o '" + out + "/d'", out + "/d/box.glb",
         false},
    };
    std::filesystem::create_directories(out);
    for (const auto& c : cases) {
        const export_testing::RunResult run = export_testing::Run(program + " " + c.arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.out << run.err;
        EXPECT_EQ(FlatEverywhere(c.output), c.flat) << c.arguments;
    }
}

// A file that no longer holds the imported meshes leaves the host's normals in place.
TEST(Shading, AFileChangedSinceTheImportGivesTheHostsNormals) {
    ContentTree tree;
    const std::string model = tree.Put("meshes/box.model", export_testing::ModelFile({SplitBox()}));
    HostScene scene;
    ASSERT_TRUE(export_testing::ImportInto(scene, model));
    tree.Put("meshes/box.model", export_testing::ModelFile({Cylinder(false)}));
    const SourceFile source{model, false, false};
    const CollectedScene changed = CollectScene(scene, AlphaChoice::Auto, true, nullptr, &source);
    const CollectedScene host = CollectScene(scene, AlphaChoice::Auto);
    const ExportMesh& a = changed.nodes.at(0).mesh;
    const ExportMesh& b = host.nodes.at(0).mesh;
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(a.vertices[i].normal[axis], b.vertices[i].normal[axis]) << "vertex " << i;
    }
}

}  // namespace
