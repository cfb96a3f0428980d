/*
 * Checks that a scene imported from the shared fixture model exports to glTF with the right names,
 * axes, uvs, materials and images, and that texture problems are reported. Each test imports
 * through ImportInto, collects with CollectScene under an AlphaChoice, then either calls
 * ExportGltf and reads the result back with tinygltf or queries the texture report functions. The
 * binary export is one file; the text export is PNGs and a .bin before the .gltf, which are
 * written to disk so their relative URIs resolve. The fixture has four meshes: two with decodable
 * textures, one whose texture is missing and one whose texture cannot be decoded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/export/collected_scene.h"
#include "app/export/gltf_exporter.h"
#include "app/export/texture_report.h"
#include "tests/export/export_fixture.h"
#include "tests/export/scene_fixture.h"

namespace {

using namespace zarnok::exporting;
using namespace export_testing;

// The eight bytes every PNG file starts with, compared against the head of each exported image.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// EXPECT rather than ASSERT, so a failed import is reported while collection still runs; the
// caller owns `scene` because SceneJsonWithTextures later reads it alongside the collected scene.
CollectedScene Imported(const SceneFixture& fixture, HostScene& scene, AlphaChoice alpha) {
    EXPECT_TRUE(ImportInto(scene, fixture.model));
    return CollectScene(scene, alpha);
}

// Follows material to baseColorTexture to texture to source image; a negative index means no
// texture and gives nullptr, while `at` throws on a dangling index, so a broken link fails the
// test instead of reading past the end.
const tinygltf::Image* BaseColorImage(const tinygltf::Model& model, int material) {
    const int texture = model.materials.at(material).pbrMetallicRoughness.baseColorTexture.index;
    if (texture < 0)
        return nullptr;
    return &model.images.at(model.textures.at(texture).source);
}

TEST(GltfExport, FixtureReadsBackWithNamesAxesUvAndMaterials) {
    SceneFixture fixture;
    HostScene scene;
    const CollectedScene exported = Imported(fixture, scene, AlphaChoice::Auto);
    // `true` asks for a single binary .glb; the path is only recorded in the result, so "/nowhere"
    // need not exist.
    const auto made = ExportGltf(exported, "/nowhere/fixture.glb", true);
    ASSERT_TRUE(made.Ok()) << made.GetError().message;
    const std::vector<ExportFile>& files = *made;
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "/nowhere/fixture.glb");
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(LoadGlb(files[0].content, model, error)) << error;

    // Nodes carry the material's name without its folder, while materials keep the full
    // "props\\..." name.
    ASSERT_EQ(model.nodes.size(), 4u);
    EXPECT_EQ(model.nodes[0].name, "box_mat");
    EXPECT_EQ(model.nodes[1].name, "solid mat");
    EXPECT_EQ(model.nodes[2].name, "gone_mat");
    EXPECT_EQ(model.nodes[3].name, "broken_mat");
    ASSERT_EQ(model.meshes.size(), 4u);
    ASSERT_EQ(model.materials.size(), 4u);
    EXPECT_EQ(model.materials[0].name, "props\\box_mat");
    EXPECT_EQ(model.materials[1].name, "props\\solid mat");

    // Two textures decoded: two images, embedded as PNG.
    ASSERT_EQ(model.images.size(), 2u);
    for (const tinygltf::Image& image : model.images) {
        EXPECT_EQ(image.mimeType, "image/png");
        EXPECT_GE(image.bufferView, 0);
        ASSERT_GE(image.image.size(), 8u);
        EXPECT_EQ(std::string(image.image.begin(), image.image.begin() + 8), kPngSignature);
    }
    const tinygltf::Image* box = BaseColorImage(model, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->name, "box.1024");  // the texture's own name, not the output's
    // Under Auto, the box's texture has transparency and fills the opacity slot, so it becomes
    // MASK with a cutoff of 0.5.
    EXPECT_EQ(model.materials[0].alphaMode, "MASK");
    EXPECT_EQ(model.materials[0].alphaCutoff, 0.5);
    ASSERT_NE(BaseColorImage(model, 1), nullptr);
    EXPECT_EQ(model.materials[1].alphaMode, "OPAQUE");
    // Missing and undecodable textures leave the material without a texture, not a broken link.
    EXPECT_EQ(BaseColorImage(model, 2), nullptr);
    EXPECT_EQ(BaseColorImage(model, 3), nullptr);
    EXPECT_EQ(model.materials[2].alphaMode, "OPAQUE");

    // Each fixture mesh is one triangle, so every mesh has one primitive of three vertices whose
    // material index matches the mesh index.
    for (std::size_t n = 0; n < 4; ++n) {
        const tinygltf::Primitive& primitive = model.meshes[n].primitives.at(0);
        EXPECT_EQ(primitive.material, static_cast<int>(n));
        EXPECT_EQ(model.accessors.at(primitive.indices).componentType,
                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        const auto positions = Floats(model, primitive.attributes.at("POSITION"));
        const auto normals = Floats(model, primitive.attributes.at("NORMAL"));
        const auto uvs = Floats(model, primitive.attributes.at("TEXCOORD_0"));
        const auto indices = Indices(model, primitive.indices);
        ASSERT_EQ(positions.size(), 9u);
        ASSERT_EQ(indices.size(), 3u);
        // File (1, 2, 3) is host (1, 3, 2) is glTF (1, 2, -3); file uv (0.25, 0.75) is host
        // (0.25, 0.25) is glTF (0.25, 0.75): both the file and glTF count v from the top.
        bool found = false;
        // The exporter may reorder vertices, so the vertex is found by its converted position
        // rather than by index.
        for (std::size_t v = 0; v < 3; ++v) {
            if (positions[3 * v] == 1 && positions[3 * v + 1] == 2 && positions[3 * v + 2] == -3) {
                found = true;
                EXPECT_EQ(uvs[2 * v], 0.25f);
                EXPECT_EQ(uvs[2 * v + 1], 0.75f);
            }
        }
        EXPECT_TRUE(found) << "mesh " << n;
        // The triangle, read counter-clockwise, faces the way its normals point.
        const float* a = &positions[3 * indices[0]];
        const float* b = &positions[3 * indices[1]];
        const float* c = &positions[3 * indices[2]];
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        const float* normal = &normals[3 * indices[0]];
        EXPECT_GT(cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2], 0);
    }
}

TEST(GltfExport, AlphaChoiceAppliesToTexturedMaterialsWithAnOpacityMap) {
    // Mask and Auto agree here because the box's texture has transparency; Opaque overrides it
    // even then.
    const std::pair<AlphaChoice, std::string> cases[] = {
        {AlphaChoice::Auto, "MASK"},
        {AlphaChoice::Mask, "MASK"},
        {AlphaChoice::Blend, "BLEND"},
        {AlphaChoice::Opaque, "OPAQUE"},
    };
    SceneFixture fixture;
    for (const auto& [choice, expected] : cases) {
        HostScene scene;
        const CollectedScene exported = Imported(fixture, scene, choice);
        tinygltf::Model model;
        std::string error;
        const auto made = ExportGltf(exported, "x.glb", true);
        ASSERT_TRUE(made.Ok()) << made.GetError().message;
        // With a binary export the only file is also the last, so `back()` is the .glb.
        ASSERT_TRUE(LoadGlb(made->back().content, model, error));
        EXPECT_EQ(model.materials.at(0).alphaMode, expected);
        // No texture, no alpha: the missing one stays opaque whatever was asked.
        EXPECT_EQ(model.materials.at(2).alphaMode, "OPAQUE");
    }
}

TEST(GltfExport, GltfWritesBinAndPngsBesideIt) {
    SceneFixture fixture;
    HostScene scene;
    const CollectedScene exported = Imported(fixture, scene, AlphaChoice::Auto);
    // Writing inside the fixture's temporary tree means the output goes when the tree does; the
    // directory is created first because the files are written there.
    const std::string out = (fixture.tree.Base() / "out" / "fixture.gltf").string();
    std::filesystem::create_directories(fixture.tree.Base() / "out");
    const auto made = ExportGltf(exported, out, false);
    ASSERT_TRUE(made.Ok()) << made.GetError().message;
    const std::vector<ExportFile>& files = *made;
    ASSERT_EQ(files.size(), 4u);  // two PNGs, the .bin, the .gltf last
    EXPECT_EQ(files.back().path, out);
    // Every file must be on disk before LoadGltf, which resolves the .bin and PNG URIs relative to
    // the .gltf.
    for (const ExportFile& file : files)
        WriteFile(file.path, file.content);
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(LoadGltf(out, model, error)) << error;
    ASSERT_EQ(model.buffers.size(), 1u);
    EXPECT_EQ(model.buffers[0].uri, "fixture.bin");
    EXPECT_EQ(model.nodes.size(), 4u);
    ASSERT_EQ(model.images.size(), 2u);
    // Image files are named as the output's stem, an underscore, then the texture's name with
    // ".png".
    EXPECT_EQ(model.images[0].uri, "fixture_box.1024.png");
    EXPECT_EQ(model.images[1].uri, "fixture_solid.512.png");
    // Named after their textures, while their files are named after the output.
    EXPECT_EQ(model.images[0].name, "box.1024");
    EXPECT_EQ(model.images[1].name, "solid.512");
    for (const tinygltf::Image& image : model.images) {
        const std::string png = ReadFile((fixture.tree.Base() / "out" / image.uri).string());
        EXPECT_EQ(png.substr(0, 8), kPngSignature);
    }
    EXPECT_EQ(Floats(model, model.meshes[0].primitives[0].attributes.at("POSITION")).size(), 9u);
}

TEST(TextureReport, NamesEachMissingOrUndecodableTextureOnce) {
    SceneFixture fixture;
    HostScene scene;
    const CollectedScene exported = Imported(fixture, scene, AlphaChoice::Auto);
    // Only "gone" and "broken" count; box and solid decoded fine.
    EXPECT_EQ(TextureProblemCount(exported), 2u);
    // A limit of 10 is above the count of two, so no summary line is added.
    const auto lines = TextureProblemLines(exported, 10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("gone.512.dds (material props\\gone_mat): not found"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("broken.512.dds (material props\\broken_mat): cannot decode"),
              std::string::npos)
        << lines[1];

    // One request per material in node order; the box's single texture serves both its diffuse and
    // opacity slots.
    const auto requests = TextureRequests(exported);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].slots, (std::vector<std::string>{"diffuse", "opacity"}));
    // `found` and `decoded` separate the two reasons: gone was never found, broken was found but
    // could not be decoded.
    const TextureFile& gone = exported.textures.At(requests[2].texture);
    EXPECT_FALSE(gone.found);
    const TextureFile& broken = exported.textures.At(requests[3].texture);
    EXPECT_TRUE(broken.found);
    EXPECT_FALSE(broken.decoded);
    const TextureFile& box = exported.textures.At(requests[0].texture);
    EXPECT_TRUE(box.decoded);
    EXPECT_TRUE(box.hasTransparency);
    // Texture names resolve to files under the content tree's textures folder with a ".dds"
    // extension.
    EXPECT_EQ(box.nativePath, (fixture.tree.Content() / "textures/props/box.1024.dds").string());

    // The JSON mirrors the requests: one "textures" entry per request, carrying its material,
    // slots, size, transparency and, for a problem, its reason.
    const auto json = nlohmann::json::parse(SceneJsonWithTextures(scene, exported));
    EXPECT_EQ(json.at("nodes").size(), 4u);
    const auto& textures = json.at("textures");
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_EQ(textures[0].at("material"), "props\\box_mat");
    EXPECT_EQ(textures[0].at("slots"), nlohmann::json::parse(R"(["diffuse","opacity"])"));
    EXPECT_EQ(textures[0].at("width"), 2);
    EXPECT_EQ(textures[0].at("transparent"), true);
    EXPECT_EQ(textures[2].at("found"), false);
    EXPECT_EQ(textures[2].at("decoded"), false);
    EXPECT_EQ(textures[2].at("reason"), "not found");
}

TEST(TextureReport, CountsTheRestPastTheLineLimit) {
    ContentTree tree;
    std::vector<FixtureMesh> meshes;
    const std::vector<testing_support::StaticVertex> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Thirteen materials, each naming a texture that exists nowhere in the tree, so every one is a
    // problem.
    for (int i = 0; i < 13; ++i) {
        const std::string n = std::to_string(i);
        meshes.push_back({"missing" + n, "m\\mat" + n, triangle, {0, 1, 2}});
    }
    const std::string model = tree.Put("meshes/many.model", ModelFile(meshes));
    HostScene scene;
    ASSERT_TRUE(ImportInto(scene, model));
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto);
    EXPECT_EQ(TextureProblemCount(exported), 13u);
    // Ten problem lines up to the limit, then one summary line for the remaining 13 - 10 = 3.
    const auto lines = TextureProblemLines(exported, 10);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.back(), "3 more textures missing or not decodable");
}

}  // namespace
