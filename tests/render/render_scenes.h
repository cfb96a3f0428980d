#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/export/collected_scene.h"
#include "app/render/render_settings.h"
#include "app/render/scene_renderer.h"
#include "app/texture/image.h"
#include "tests/export/export_fixture.h"

// Model files built in code for the pictures the tests look at, imported through the importer
// and drawn by one renderer per test program.
namespace render_testing {

using Pixel = std::array<std::uint8_t, 4>;

// Texel colours of the test scenes, each far from the others in every view and light.
inline constexpr Pixel kRed{220, 20, 20, 255};
inline constexpr Pixel kGreen{20, 220, 20, 255};
inline constexpr Pixel kBlue{20, 20, 220, 255};
using Texels = std::vector<std::uint8_t>;  // RGBA, top row first

// An RGBA colour repeated over a square texture of `side` x `side`.
Texels Solid(std::uint32_t side, Pixel colour);

// A 4x4 texture whose quadrants (2x2 texels each) take the given colours.
Texels Quadrants(Pixel topLeft, Pixel topRight, Pixel bottomLeft, Pixel bottomRight);

// A square of side 2 centred on `centre` (file axes) in the file's x-y plane, facing the file's
// -z (the export's front), textured edge to edge: the image's top-left corner at the square's
// top-left as seen from the front.
export_testing::FixtureMesh FrontQuad(const std::string& name, float centreX, float centreY,
                                      float z);

// A cube of side 1 centred on (x, y, z) in the file's axes, its faces outwards. With
// `faceNormals`, the file gives each face's corners the face's own normal, so that its edges are
// hard; without, every corner has the same normal word.
export_testing::FixtureMesh Cube(const std::string& name, float x, float y, float z,
                                 bool faceNormals = false);

// A content tree with a model of `meshes`, each mesh's texture "t\<name>" holding `texels[i]`
// (none for an empty entry: the texture is then missing) of side sqrt(size / 4).
class RenderScene {
public:
    RenderScene(std::vector<export_testing::FixtureMesh> meshes, const std::vector<Texels>& texels);
    // Imports the model and collects it as the export does, with `alpha` as --alpha says; with
    // `fromFile`, normals follow the file as the program's exports have them (the model being
    // the source file), else they are the host's.
    zarnok::exporting::CollectedScene Collect(zarnok::exporting::AlphaChoice alpha,
                                              bool fromFile = false);
    // The same, collected as `zarnok render` collects it (CollectSceneForPicture).
    zarnok::exporting::CollectedScene CollectForPicture(zarnok::exporting::AlphaChoice alpha,
                                                        bool fromFile = false);

private:
    export_testing::ContentTree tree_;
    std::string model_;
    std::vector<std::unique_ptr<HostScene>> scenes_;  // the collected scenes refer to them
};

// The renderer the test program shares; a test fails (not skips) when there is none.
zarnok::rendering::SceneRenderer* SharedRenderer();

// Draws the scene; an empty image (and a test failure) when the renderer fails.
zarnok::texture::Image Draw(const zarnok::exporting::CollectedScene& scene,
                            const zarnok::rendering::RenderSettings& settings);

Pixel At(const zarnok::texture::Image& image, std::uint32_t x, std::uint32_t y);

// Whether one channel stands out: at least 60 and more than twice each of the others.
bool Dominant(const Pixel& pixel, int channel);

// Each channel within `tolerance` of the other's.
bool Near(const Pixel& a, const Pixel& b, int tolerance);

}  // namespace render_testing
