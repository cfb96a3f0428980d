/*
 * Provides the shared scenes and checks of the render tests. Solid and Quadrants build RGBA texel
 * arrays, and FrontQuad and Cube build fixture meshes that name a texture "t\" plus the mesh's
 * name. RenderScene writes a DDS file for each mesh that has texels, writes a model file of all
 * the meshes into its tree, and then imports that model into a new HostScene for each Collect or
 * CollectForPicture call, so every collection starts from a fresh import. Draw renders a collected
 * scene with one SceneRenderer made the first time it is needed, and At, Dominant and Near read
 * and compare the pixels.
 */
#include "tests/render/render_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace render_testing {

using export_testing::FixtureMesh;
using testing_support::StaticVertex;
namespace rendering = zarnok::rendering;

// side * side copies of the colour, row by row: side 8 gives 256 bytes.
Texels Solid(std::uint32_t side, Pixel colour) {
    Texels texels;
    for (std::uint32_t i = 0; i < side * side; ++i)
        texels.insert(texels.end(), colour.begin(), colour.end());
    return texels;
}

// Always 4 x 4 texels, so each quadrant is 2 x 2, and row 0 is the top row.
Texels Quadrants(Pixel topLeft, Pixel topRight, Pixel bottomLeft, Pixel bottomRight) {
    Texels texels;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const Pixel& colour = row < 2 ? (column < 2 ? topLeft : topRight)
                                          : (column < 2 ? bottomLeft : bottomRight);
            texels.insert(texels.end(), colour.begin(), colour.end());
        }
    }
    return texels;
}

FixtureMesh FrontQuad(const std::string& name, float centreX, float centreY, float z) {
    // A square 2 wide and 2 tall around the centre, lying in the plane z.
    const float left = centreX - 1, right = centreX + 1;
    const float top = centreY + 1, bottom = centreY - 1;
    // The file's v runs down from the top of the image; corners go clockwise seen from the
    // front, the file's winding for a face towards the viewer.
    FixtureMesh mesh{"t\\" + name, name + "_mat", {}, {0, 1, 2, 0, 2, 3}};
    // The last two fields run from (0, 0) at the top left to (1, 1) at the bottom right, so the
    // whole texture covers the quad.
    mesh.vertices = {StaticVertex{left, top, z, 0, 0, 0, 0, 0},
                     StaticVertex{right, top, z, 0, 0, 0, 1, 0},
                     StaticVertex{right, bottom, z, 0, 0, 0, 1, 1},
                     StaticVertex{left, bottom, z, 0, 0, 0, 0, 1}};
    return mesh;
}

// A cube of side 1 centred on (x, y, z). Each of its 6 faces has 4 vertices of its own, giving 24
// vertices and 36 indices, so every corner of the cube stands on three vertices. Without
// faceNormals the normal word is 0.
FixtureMesh Cube(const std::string& name, float x, float y, float z, bool faceNormals) {
    FixtureMesh mesh{"t\\" + name, name + "_mat", {}, {}};
    const float centre[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        for (const float sign : {-1.0f, 1.0f}) {
            // u x v = the face's axis, so (-u-v, +u-v, +u+v) turns about it: outwards for the
            // + face; the - face takes the corners the other way round.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            // The face's first vertex; its indices are offsets from this one.
            const auto first = static_cast<std::uint16_t>(mesh.vertices.size());
            // A packed normal: each component c as the byte nearest (c + 1) * 127.5, component 0
            // in the word's third byte.
            std::uint32_t bytes[3] = {128, 128, 128};
            bytes[axis] = sign > 0 ? 255 : 0;
            const std::uint32_t normal =
                faceNormals ? bytes[0] << 16 | bytes[1] << 8 | bytes[2] : 0;
            for (const auto& corner : corners) {
                float p[3] = {centre[0], centre[1], centre[2]};
                // The face sits half a unit from the centre along its axis, and its corners half a
                // unit along u and v.
                p[axis] += sign * 0.5f;
                p[u] += corner[0] * 0.5f;
                p[v] += corner[1] * 0.5f;
                // (corner + 1) / 2 maps -1 and 1 to 0 and 1, so each face carries the whole
                // texture.
                mesh.vertices.push_back(StaticVertex{p[0], p[1], p[2], 0, normal, 0,
                                                     (corner[0] + 1) / 2, (corner[1] + 1) / 2});
            }
            const std::uint16_t outwards[6] = {0, 1, 2, 0, 2, 3};
            const std::uint16_t inwards[6] = {0, 2, 1, 0, 3, 2};
            for (const std::uint16_t k : sign > 0 ? outwards : inwards)
                mesh.indices.push_back(static_cast<std::uint16_t>(first + k));
        }
    }
    return mesh;
}

// Meshes and texels are paired by position, and the loop stops at the shorter list. A mesh with
// empty texels gets no texture file, so its texture cannot be found.
RenderScene::RenderScene(std::vector<FixtureMesh> meshes, const std::vector<Texels>& texels) {
    for (std::size_t i = 0; i < meshes.size() && i < texels.size(); ++i) {
        if (texels[i].empty())
            continue;
        // Texels hold 4 bytes each, so Solid(8, ...) with 256 bytes gives 64 texels and a side of
        // 8.
        const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(texels[i].size() / 4)));
        // Drops the two characters "t\" that FrontQuad and Cube put before the name.
        const std::string name = meshes[i].texture.substr(2);  // after "t\"
        tree_.Put("textures/t/" + name + ".512.dds",
                  export_testing::Rgba32Dds(side, side, texels[i]));
    }
    model_ = tree_.Put("meshes/scene.model", export_testing::ModelFile(meshes));
}

zarnok::exporting::CollectedScene RenderScene::Collect(zarnok::exporting::AlphaChoice alpha,
                                                       bool fromFile) {
    // Every scene stays in scenes_ for the RenderScene's lifetime, and each call imports the model
    // again rather than reusing an earlier import.
    scenes_.push_back(std::make_unique<HostScene>());
    EXPECT_TRUE(export_testing::ImportInto(*scenes_.back(), model_));
    // The source file is passed only when fromFile is set; otherwise nullptr is passed.
    const zarnok::exporting::SourceFile source{model_, false, false};
    return zarnok::exporting::CollectScene(*scenes_.back(), alpha, true, nullptr,
                                           fromFile ? &source : nullptr);
}

zarnok::exporting::CollectedScene RenderScene::CollectForPicture(
    zarnok::exporting::AlphaChoice alpha, bool fromFile) {
    scenes_.push_back(std::make_unique<HostScene>());
    EXPECT_TRUE(export_testing::ImportInto(*scenes_.back(), model_));
    const zarnok::exporting::SourceFile source{model_, false, false};
    return zarnok::exporting::CollectSceneForPicture(*scenes_.back(), alpha,
                                                     fromFile ? &source : nullptr);
}

// The renderer is made once per process. When making it fails, the message is kept and is not
// retried, and every later call records that message as a failure and returns nullptr.
rendering::SceneRenderer* SharedRenderer() {
    static std::optional<rendering::SceneRenderer> renderer;
    static std::string why;
    if (!renderer && why.empty()) {
        zarnok::util::Result<rendering::SceneRenderer> made = rendering::SceneRenderer::Create();
        if (made)
            renderer.emplace(std::move(made).Value());
        else
            why = made.GetError().message;
    }
    if (!renderer) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    return &*renderer;
}

// Returns an empty image after recording a failure when no renderer exists or rendering fails;
// otherwise the image must have the requested size and a buffer of width * height * 4 bytes.
zarnok::texture::Image Draw(const zarnok::exporting::CollectedScene& scene,
                            const rendering::RenderSettings& settings) {
    rendering::SceneRenderer* renderer = SharedRenderer();
    if (renderer == nullptr)
        return {};
    zarnok::util::Result<zarnok::texture::Image> image = renderer->Render(scene, settings);
    if (!image) {
        ADD_FAILURE() << image.GetError().message;
        return {};
    }
    EXPECT_EQ(image->width, settings.width);
    EXPECT_EQ(image->height, settings.height);
    EXPECT_EQ(image->rgba.size(), std::size_t(settings.width) * settings.height * 4);
    return std::move(image).Value();
}

Pixel At(const zarnok::texture::Image& image, std::uint32_t x, std::uint32_t y) {
    // Coordinates outside the image read as a transparent black pixel rather than failing.
    if (x >= image.width || y >= image.height)
        return {0, 0, 0, 0};
    const std::uint8_t* p = image.rgba.data() + (std::size_t(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The channel must exceed twice each other colour channel and reach 60, and alpha is ignored:
// (200, 90, 10) is red-dominant, while (200, 100, 0) is not, because 200 is not above 2 * 100.
bool Dominant(const Pixel& pixel, int channel) {
    for (int other = 0; other < 3; ++other) {
        if (other != channel && pixel[channel] <= 2 * pixel[other])
            return false;
    }
    return pixel[channel] >= 60;
}

// Every channel, alpha included, must lie within the tolerance.
bool Near(const Pixel& a, const Pixel& b, int tolerance) {
    for (int c = 0; c < 4; ++c) {
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    }
    return true;
}

}  // namespace render_testing
