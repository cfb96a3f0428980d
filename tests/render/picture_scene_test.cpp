// What `zarnok render` draws is collected for the picture alone (corners merged per vertex,
// textures kept decoded instead of encoded as PNG); these tests hold it to what the export
// writes: the same triangles, the same texels, and so the same picture.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/texture/texture_conversion.h"
#include "tests/render/render_scenes.h"
#include "tests/texture/dds_writer.h"

namespace {

using namespace render_testing;
using zarnok::exporting::AlphaChoice;
using zarnok::exporting::CollectedScene;
using zarnok::exporting::ExportMesh;
using zarnok::exporting::ExportVertex;
using zarnok::rendering::RenderSettings;
using zarnok::rendering::View;
using zarnok::texture::Image;

constexpr Pixel kHalf{220, 220, 20, 128};
constexpr Pixel kClear{20, 220, 220, 0};

// Cubes (whose welded corners carry three normals each), a textured quad and a cut-out one.
RenderScene MixedScene() {
    return RenderScene({Cube("a", -1.5f, 0, 0), Cube("b", 1.5f, 0.5f, 1), FrontQuad("q", 0, 0, -1),
                        FrontQuad("c", 0.5f, 1, -2)},
                       {Solid(8, kGreen),
                        {},
                        Quadrants(kRed, kGreen, kBlue, kHalf),
                        Quadrants(kRed, kClear, kClear, kBlue)});
}

// The corners of each triangle in order, as the mesh's indices pick them.
std::vector<ExportVertex> TriangleCorners(const ExportMesh& mesh) {
    std::vector<ExportVertex> corners;
    for (const std::uint32_t index : mesh.indices) {
        EXPECT_LT(index, mesh.vertices.size());
        if (index < mesh.vertices.size())
            corners.push_back(mesh.vertices[index]);
    }
    return corners;
}

Image DecodeWithStb(const std::vector<std::uint8_t>& png) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                            &height, &channels, 4);
    Image image;
    if (pixels == nullptr)
        return image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.assign(pixels, pixels + std::size_t(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

TEST(PictureScene, HasTheExportsTrianglesCornerForCorner) {
    RenderScene content = MixedScene();
    const CollectedScene exported = content.Collect(AlphaChoice::Auto);
    const CollectedScene picture = content.CollectForPicture(AlphaChoice::Auto);
    ASSERT_EQ(exported.nodes.size(), picture.nodes.size());
    for (std::size_t n = 0; n < exported.nodes.size(); ++n) {
        const std::vector<ExportVertex> want = TriangleCorners(exported.nodes[n].mesh);
        const std::vector<ExportVertex> got = TriangleCorners(picture.nodes[n].mesh);
        ASSERT_EQ(want.size(), got.size()) << exported.nodes[n].name;
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(ExportVertex)), 0)
            << exported.nodes[n].name;
        // Corners are shared where they stand on one vertex, as an index buffer wants.
        EXPECT_LT(picture.nodes[n].mesh.vertices.size(), got.size()) << exported.nodes[n].name;
    }
}

TEST(PictureScene, KeepsThePixelsOfTheExportsPng) {
    RenderScene content = MixedScene();
    const CollectedScene exported = content.Collect(AlphaChoice::Auto);
    const CollectedScene picture = content.CollectForPicture(AlphaChoice::Auto);
    const auto& files = exported.textures.Files();
    ASSERT_EQ(files.size(), picture.textures.Files().size());
    int compared = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const zarnok::exporting::TextureFile& drawn = picture.textures.Files()[i];
        ASSERT_EQ(files[i].decoded, drawn.decoded) << files[i].requested;
        if (!files[i].decoded) {
            EXPECT_EQ(drawn.pixels, nullptr);
            continue;
        }
        EXPECT_TRUE(drawn.png.empty()) << "a picture needs no PNG";
        ASSERT_NE(drawn.pixels, nullptr);
        EXPECT_EQ(drawn.hasTransparency, files[i].hasTransparency);
        const Image png = DecodeWithStb(files[i].png);
        EXPECT_EQ(drawn.pixels->width, png.width);
        EXPECT_EQ(drawn.pixels->height, png.height);
        EXPECT_EQ(drawn.pixels->rgba, png.rgba) << files[i].requested;
        ++compared;
    }
    EXPECT_EQ(compared, 3);  // the opaque, the half-transparent and the cut-out texture
}

// With the model file known (as `render` and convert's thumbnails have it) and without.
TEST(PictureScene, DrawsTheSamePictureAsTheExportsScene) {
    for (const bool fromFile : {false, true}) {
        RenderScene content = MixedScene();
        const CollectedScene exported = content.Collect(AlphaChoice::Auto, fromFile);
        const CollectedScene picture = content.CollectForPicture(AlphaChoice::Auto, fromFile);
        for (const View view : {View::Iso, View::Front, View::Top}) {
            RenderSettings settings;
            settings.width = settings.height = 64;
            settings.view = view;
            const Image want = Draw(exported, settings);
            ASSERT_FALSE(want.rgba.empty());
            EXPECT_EQ(Draw(picture, settings).rgba, want.rgba)
                << "view " << int(view) << (fromFile ? ", normals from the file" : "");
        }
    }
}

// The spread of red over the middle of the picture: the cube's front face, seen square on.
int MiddleSpread(const Image& image) {
    int lowest = 255, highest = 0;
    for (std::uint32_t y = image.height / 4; y < image.height * 3 / 4; ++y) {
        for (std::uint32_t x = image.width / 4; x < image.width * 3 / 4; ++x) {
            lowest = std::min<int>(lowest, At(image, x, y)[0]);
            highest = std::max<int>(highest, At(image, x, y)[0]);
        }
    }
    return highest - lowest;
}

// A cube of flat faces is drawn flat, as the exports show it; the host's normals, smooth across
// its corners, shade each face from light to dark.
TEST(PictureScene, FlatFacesOfTheFileAreEvenlyLit) {
    RenderScene content({Cube("flat", 0, 0, 0, true)}, {Solid(8, {200, 200, 200, 255})});
    RenderSettings settings;
    settings.width = settings.height = 96;
    settings.view = View::Front;
    const int fromFile =
        MiddleSpread(Draw(content.CollectForPicture(AlphaChoice::Auto, true), settings));
    const int host = MiddleSpread(Draw(content.CollectForPicture(AlphaChoice::Auto), settings));
    EXPECT_LE(fromFile, 3) << "the host's normals spread " << host;
    EXPECT_GT(host, 4 * std::max(fromFile, 4)) << "the file's normals spread " << fromFile;
}

// Block-compressed and 32-bit files, with and without alpha: the pixels a conversion keeps
// beside its PNG are the PNG's, and those it keeps without one are the same.
TEST(PictureScene, ConversionKeepsThePixelsItsPngHolds) {
    using namespace zarnok::texture;
    const std::vector<std::uint8_t> bc1 = [] {
        texture_testing::DdsLayout layout;  // DXT1
        layout.width = layout.height = 8;
        std::vector<std::uint8_t> blocks;
        for (std::uint32_t b = 0; b < 3; ++b) {
            const auto block = texture_testing::Bc1Block(std::uint16_t(0xF800 >> b), 0x001F,
                                                         texture_testing::AllIndices(b));
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
        // The first end point below the second: index 3 is transparent.
        const auto clear =
            texture_testing::Bc1Block(0x001F, 0xF800, texture_testing::AllIndices(3));
        blocks.insert(blocks.end(), clear.begin(), clear.end());
        return texture_testing::WriteDds(layout, blocks);
    }();
    const std::vector<std::vector<std::uint8_t>> files = {
        bc1, export_testing::Rgba32Dds(4, 4, Quadrants(kRed, kGreen, kBlue, kRed)),
        export_testing::Rgba32Dds(4, 4, Quadrants(kRed, kHalf, kClear, kBlue))};
    for (std::size_t i = 0; i < files.size(); ++i) {
        Image withPng, alone;
        const auto converted = ConvertDds(files[i], true, &withPng);
        const auto measured = ConvertDds(files[i], false, &alone);
        ASSERT_TRUE(converted.Ok()) << i;
        ASSERT_TRUE(measured.Ok()) << i;
        const Image png = DecodeWithStb(converted->png);
        ASSERT_FALSE(png.rgba.empty()) << i;
        EXPECT_EQ(withPng.rgba, png.rgba) << i;
        EXPECT_EQ(alone.rgba, png.rgba) << i;
        EXPECT_EQ(alone.width, png.width);
        EXPECT_EQ(measured->hasTransparency, converted->hasTransparency) << i;
        EXPECT_TRUE(measured->png.empty());
    }
}

}  // namespace
