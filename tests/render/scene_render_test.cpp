#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/render/camera_framing.h"
#include "tests/render/render_scenes.h"

namespace {

using namespace render_testing;
using zarnok::exporting::AlphaChoice;
using zarnok::exporting::CollectedScene;
using zarnok::rendering::Background;
using zarnok::rendering::RenderSettings;
using zarnok::rendering::View;
using zarnok::texture::Image;

constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Background kBackdrop{0x50, 0x54, 0x5c, false};
constexpr Pixel kBackdropPixel{0x50, 0x54, 0x5c, 255};

RenderSettings Settings(View view, std::uint32_t width = 64, std::uint32_t height = 64) {
    RenderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.view = view;
    settings.background = kBackdrop;
    return settings;
}

// Where a point of a front quad that fills the picture's width lands: `fraction` of the way
// across it, from the left (or the top).
std::uint32_t Across(double fraction, std::uint32_t side) {
    const double fill = zarnok::rendering::kFramingFill;
    return static_cast<std::uint32_t>(side * (0.5 + fill * (fraction - 0.5)));
}

TEST(SceneRender, TextureQuadrantsLandOnTheQuadAsTheImageHoldsThem) {
    RenderScene content({FrontQuad("quad", 0, 0, 0)}, {Quadrants(kRed, kGreen, kBlue, kWhite)});
    const Image image = Draw(content.Collect(AlphaChoice::Auto), Settings(View::Front));
    ASSERT_FALSE(image.rgba.empty());
    const std::uint32_t near = Across(0.25, 64), far = Across(0.75, 64);
    EXPECT_TRUE(Dominant(At(image, near, near), 0)) << "top left should be red";
    EXPECT_TRUE(Dominant(At(image, far, near), 1)) << "top right should be green";
    EXPECT_TRUE(Dominant(At(image, near, far), 2)) << "bottom left should be blue";
    const Pixel white = At(image, far, far);
    EXPECT_GT(std::min({white[0], white[1], white[2]}), 150) << "bottom right should be white";
    // Lit, not flat: the face towards the camera is neither black nor burnt out.
    EXPECT_LT(std::max({white[0], white[1], white[2]}), 255);
    EXPECT_EQ(At(image, 0, 0), kBackdropPixel) << "the corners are margin";
    EXPECT_EQ(At(image, 63, 63), kBackdropPixel);
}

// Where the texture's bottom right quadrant is transparent, what the alpha mode makes of it.
// Its hidden yellow is never seen: transparent texels take their shown neighbours' colours
// (green above, blue to the left), which is what a mode that ignores alpha draws.
struct CutOutCase {
    AlphaChoice alpha;
    const char* expected;  // "background" or "neighbours"
};

void PrintTo(const CutOutCase& c, std::ostream* os) {
    *os << "alpha choice " << int(c.alpha) << ": " << c.expected;
}

class CutOut : public testing::TestWithParam<CutOutCase> {};

TEST_P(CutOut, TransparentTexelShowsWhatTheAlphaModeSays) {
    const Pixel clear{220, 220, 20, 0};
    RenderScene content({FrontQuad("quad", 0, 0, 0)}, {Quadrants(kRed, kGreen, kBlue, clear)});
    const std::uint32_t far = Across(0.75, 64);
    const Pixel seen = At(Draw(content.Collect(GetParam().alpha), Settings(View::Front)), far, far);
    const std::string expected = GetParam().expected;
    if (expected == "background") {
        EXPECT_TRUE(Near(seen, kBackdropPixel, 1)) << int(seen[0]) << "," << int(seen[1]);
    } else if (expected == "neighbours") {
        EXPECT_FALSE(Near(seen, kBackdropPixel, 10));
        EXPECT_LT(seen[0], 80) << "no yellow";
        EXPECT_GT(seen[1], 80) << "green";
        EXPECT_GT(seen[2], 80) << "blue";
    } else {
        ADD_FAILURE() << "unknown expectation " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(AlphaModes, CutOut,
                         testing::Values(CutOutCase{AlphaChoice::Auto, "background"},
                                         CutOutCase{AlphaChoice::Mask, "background"},
                                         CutOutCase{AlphaChoice::Blend, "background"},
                                         CutOutCase{AlphaChoice::Opaque, "neighbours"}),
                         [](const testing::TestParamInfo<CutOutCase>& info) {
                             return std::to_string(info.index);
                         });

TEST(SceneRender, HalfTransparentTexelsBlendOverWhatIsBehindThem) {
    // The pane comes first in the file and nearer the camera; behind it a quad whose texture is
    // missing, drawn plain white and opaque whatever --alpha says.
    const Pixel halfBlue{20, 20, 220, 128};
    RenderScene content({FrontQuad("pane", 0, 0, 0), FrontQuad("wall", 0, 0, 1)},
                        {Solid(2, halfBlue), {}});
    const std::uint32_t middle = 32;
    const Pixel blended =
        At(Draw(content.Collect(AlphaChoice::Blend), Settings(View::Front)), middle, middle);
    EXPECT_GT(blended[2], blended[0] + 20) << "tinted by the pane";
    EXPECT_GT(blended[0], kBackdropPixel[0] + 30) << "the white wall shows through";
    EXPECT_EQ(blended[3], 255);

    // Cut-outs keep texels of alpha 128 (at least the cutoff) whole: the pane hides the wall.
    const Pixel masked =
        At(Draw(content.Collect(AlphaChoice::Mask), Settings(View::Front)), middle, middle);
    EXPECT_TRUE(Dominant(masked, 2));
}

TEST(SceneRender, TransparentBackgroundKeepsCoverageInAlpha) {
    RenderScene content({FrontQuad("quad", 0, 0, 0)}, {Solid(2, kRed)});
    for (const bool supersample : {false, true}) {
        SCOPED_TRACE(supersample ? "supersampled" : "multisampled");
        RenderSettings settings = Settings(View::Front);
        settings.background = Background{0, 0, 0, true};
        settings.supersample = supersample;
        const Image image = Draw(content.Collect(AlphaChoice::Auto), settings);
        EXPECT_EQ(At(image, 0, 0)[3], 0);
        const Pixel inside = At(image, 32, 32);
        EXPECT_EQ(inside[3], 255);
        EXPECT_TRUE(Dominant(inside, 0));
        // Along the quad's edge the samples are partly covered; their colour stays the quad's,
        // not darkened towards the black of the empty background.
        for (std::uint32_t x = 0; x < 64; ++x) {
            const Pixel edge = At(image, x, 32);
            if (edge[3] > 0 && edge[3] < 255) {
                EXPECT_NEAR(edge[0], inside[0], 12) << "at x " << x;
            }
        }
    }
}

// Three cubes, red along the file's +x, green along +y and blue along +z, for each view: which
// colour must be seen right of (and above) which. A viewer's front looks along the file's +z.
struct Arrangement {
    View view;
    Pixel right, leftOf;  // `right` appears right of `leftOf`
    Pixel above, below;
};

void PrintTo(const Arrangement& a, std::ostream* os) {
    *os << "view " << int(a.view);
}

class ViewSides : public testing::TestWithParam<Arrangement> {};

// The centre of the pixels where `colour` dominates.
bool Centroid(const Image& image, const Pixel& colour, double& x, double& y) {
    const int channel = colour[0] > 100 ? 0 : colour[1] > 100 ? 1 : 2;
    double sumX = 0, sumY = 0;
    int count = 0;
    for (std::uint32_t row = 0; row < image.height; ++row) {
        for (std::uint32_t column = 0; column < image.width; ++column) {
            if (Dominant(At(image, column, row), channel)) {
                sumX += column;
                sumY += row;
                ++count;
            }
        }
    }
    if (count < 4)
        return false;
    x = sumX / count;
    y = sumY / count;
    return true;
}

TEST_P(ViewSides, CubesAppearWhereTheViewPutsThem) {
    const Arrangement& a = GetParam();
    RenderScene content({Cube("red", 2, 0, 0), Cube("green", 0, 2, 0), Cube("blue", 0, 0, 2)},
                        {Solid(2, kRed), Solid(2, kGreen), Solid(2, kBlue)});
    const Image image = Draw(content.Collect(AlphaChoice::Auto), Settings(a.view, 96, 80));
    double rightX, rightY, leftX, leftY, aboveX, aboveY, belowX, belowY;
    ASSERT_TRUE(Centroid(image, a.right, rightX, rightY));
    ASSERT_TRUE(Centroid(image, a.leftOf, leftX, leftY));
    ASSERT_TRUE(Centroid(image, a.above, aboveX, aboveY));
    ASSERT_TRUE(Centroid(image, a.below, belowX, belowY));
    EXPECT_GT(rightX, leftX + 5);
    EXPECT_LT(aboveY, belowY - 5);  // rows count down from the top
}

INSTANTIATE_TEST_SUITE_P(
    Views, ViewSides,
    testing::Values(Arrangement{View::Front, kRed, kGreen, kGreen, kRed},
                    Arrangement{View::Back, kGreen, kRed, kGreen, kRed},
                    // From the left (-x) the file's +z, away from the front, is on the left.
                    Arrangement{View::Left, kGreen, kBlue, kGreen, kBlue},
                    Arrangement{View::Right, kBlue, kGreen, kGreen, kBlue},
                    // From above, the front is at the bottom of the picture.
                    Arrangement{View::Top, kRed, kGreen, kBlue, kRed},
                    Arrangement{View::Iso, kRed, kGreen, kGreen, kRed}),
    [](const testing::TestParamInfo<Arrangement>& info) { return std::to_string(info.index); });

TEST(SceneRender, OneRendererDrawsPicturesOfDifferentSizesInTurn) {
    RenderScene content({FrontQuad("quad", 0, 0, 0)}, {Quadrants(kRed, kGreen, kBlue, kWhite)});
    const CollectedScene scene = content.Collect(AlphaChoice::Auto);
    const Image first = Draw(scene, Settings(View::Iso, 48, 40));
    const Image other = Draw(scene, Settings(View::Front, 20, 30));
    // Supersampled, this one is drawn at 48 x 40 too, with one sample a pixel.
    RenderSettings half = Settings(View::Iso, 24, 20);
    half.supersample = true;
    const Image supersampled = Draw(scene, half);
    const Image again = Draw(scene, Settings(View::Iso, 48, 40));
    ASSERT_FALSE(first.rgba.empty());
    EXPECT_NE(first.rgba.size(), other.rgba.size());
    EXPECT_EQ(supersampled.rgba.size(), std::size_t(24) * 20 * 4);
    EXPECT_EQ(first.rgba, again.rgba);
}

TEST(SceneRender, EachSceneShowsItsOwnTexturesWhenTexturesAreKeptBetweenPictures) {
    // The same names, sizes and geometry; only the texels differ.
    const auto quadOf = [](const Pixel& colour) {
        return RenderScene({FrontQuad("quad", 0, 0, 0)}, {Solid(4, colour)});
    };
    RenderScene red = quadOf(kRed), green = quadOf(kGreen), redAgain = quadOf(kRed);
    const RenderSettings settings = Settings(View::Front, 16, 16);
    EXPECT_TRUE(Dominant(At(Draw(red.Collect(AlphaChoice::Auto), settings), 8, 8), 0));
    EXPECT_TRUE(Dominant(At(Draw(green.Collect(AlphaChoice::Auto), settings), 8, 8), 1));
    EXPECT_TRUE(Dominant(At(Draw(redAgain.Collect(AlphaChoice::Auto), settings), 8, 8), 0));
}

TEST(SceneRender, MeshThatIndexesPastItsCornersIsRefused) {
    CollectedScene scene;
    scene.nodes.resize(1);
    scene.nodes[0].mesh.vertices.resize(3);
    scene.nodes[0].mesh.indices = {0, 1, 3};
    zarnok::rendering::SceneRenderer* renderer = SharedRenderer();
    ASSERT_NE(renderer, nullptr);
    const auto picture = renderer->Render(scene, Settings(View::Front, 8, 8));
    ASSERT_FALSE(picture.Ok());
    EXPECT_EQ(picture.GetError().kind, zarnok::util::ErrorKind::Internal);
}

// A scene of one node, its texture the given pixels.
CollectedScene TexturedNode(zarnok::exporting::ExportMesh mesh, Image texels) {
    CollectedScene scene;
    zarnok::exporting::ExportMaterial material;
    material.diffuse =
        scene.textures.AddImage("texels", std::make_shared<const Image>(std::move(texels)));
    scene.materials.push_back(material);
    scene.nodes.resize(1);
    scene.nodes[0].material = 0;
    scene.nodes[0].mesh = std::move(mesh);
    return scene;
}

// A wavy sheet of `quads` x `quads` quads over x and y in [-1, 1], facing +z (the front).
zarnok::exporting::ExportMesh WavySheet(std::uint32_t quads) {
    zarnok::exporting::ExportMesh mesh;
    for (std::uint32_t j = 0; j <= quads; ++j) {
        for (std::uint32_t i = 0; i <= quads; ++i) {
            zarnok::exporting::ExportVertex v;
            v.uv[0] = float(i) / float(quads);
            v.uv[1] = float(j) / float(quads);
            v.position[0] = 2 * v.uv[0] - 1;
            v.position[1] = 2 * v.uv[1] - 1;
            v.position[2] = 0.2f * std::sin(6 * v.position[0]) * std::cos(5 * v.position[1]);
            const float dx = 1.2f * std::cos(6 * v.position[0]) * std::cos(5 * v.position[1]);
            const float dy = -1.0f * std::sin(6 * v.position[0]) * std::sin(5 * v.position[1]);
            const float length = std::sqrt(dx * dx + dy * dy + 1);
            v.normal[0] = -dx / length;
            v.normal[1] = -dy / length;
            v.normal[2] = 1 / length;
            mesh.vertices.push_back(v);
        }
    }
    for (std::uint32_t j = 0; j < quads; ++j) {
        for (std::uint32_t i = 0; i < quads; ++i) {
            const std::uint32_t a = j * (quads + 1) + i, b = a + 1, c = a + quads + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, c, b, d, c});
        }
    }
    return mesh;
}

// A square texture of `side` whose colour changes across it.
Image Gradient(std::uint32_t side) {
    Image image;
    image.width = image.height = side;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            image.rgba.insert(image.rgba.end(), {std::uint8_t(x * 255 / side),
                                                 std::uint8_t(y * 255 / side), 160, 255});
        }
    }
    return image;
}

// Mean absolute difference of a channel, and the share of pixels with one off by more than
// 32: within 2 levels and 2% a picture looks the same (the reference picture's tolerance).
void ExpectLooksTheSame(const Image& a, const Image& b) {
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    ASSERT_FALSE(a.rgba.empty());
    double sum = 0;
    std::size_t far = 0;
    for (std::size_t p = 0; p < a.rgba.size(); p += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            const int delta = std::abs(a.rgba[p + c] - b.rgba[p + c]);
            sum += delta;
            worst = std::max(worst, delta);
        }
        far += worst > 32;
    }
    const double pixels = double(a.rgba.size() / 4);
    EXPECT_LT(sum / (pixels * 4), 2.0);
    EXPECT_LT(double(far) / pixels, 0.02);
}

TEST(SceneRender, DenseMeshDrawnWithMergedCornersLooksAsDrawnWhole) {
    // 180,000 triangles in a 96 x 96 picture: far more than its pixels, so corners merge.
    const CollectedScene scene = TexturedNode(WavySheet(300), Gradient(64));
    RenderSettings whole = Settings(View::Iso, 96, 96);
    whole.mergeWithinPixels = 0;
    const Image merged = Draw(scene, Settings(View::Iso, 96, 96));
    const Image drawnWhole = Draw(scene, whole);
    ExpectLooksTheSame(merged, drawnWhole);
    EXPECT_NE(merged.rgba, drawnWhole.rgba) << "the corners should have been merged";
}

// Pictures of a dense textured sheet and of the cubes' hard edges, drawn with 2x2 supersampling
// (as thumbnails are) and with 4x multisampling (as `zarnok render` draws).
TEST(SceneRender, SupersampledPictureLooksAsMultisampled) {
    RenderScene cubes(
        {Cube("red", 1.5f, 0, 0), Cube("green", 0, 1.5f, 0), Cube("blue", 0, 0, 1.5f)},
        {Solid(2, kRed), Solid(2, kGreen), Solid(2, kBlue)});
    const CollectedScene scenes[] = {TexturedNode(WavySheet(60), Gradient(64)),
                                     cubes.Collect(AlphaChoice::Auto)};
    for (const CollectedScene& scene : scenes) {
        for (const bool transparent : {false, true}) {
            RenderSettings multisampled = Settings(View::Iso, 96, 96);
            if (transparent)
                multisampled.background = Background{0, 0, 0, true};
            RenderSettings supersampled = multisampled;
            supersampled.supersample = true;
            const Image a = Draw(scene, multisampled);
            const Image b = Draw(scene, supersampled);
            ExpectLooksTheSame(a, b);
            EXPECT_NE(a.rgba, b.rgba) << "the samples lie elsewhere, so some pixels differ";
        }
    }
}

// A thumbnail (supersampled, corners merged within three pixels) of a dense mesh against the
// mesh drawn whole with multisampling.
TEST(SceneRender, ThumbnailOfDenseMeshLooksAsDrawnWhole) {
    const CollectedScene scene = TexturedNode(WavySheet(300), Gradient(64));
    RenderSettings thumbnail = zarnok::rendering::ThumbnailSettings();
    ASSERT_TRUE(thumbnail.supersample);
    thumbnail.background = kBackdrop;
    RenderSettings whole = Settings(View::Iso, thumbnail.width, thumbnail.height);
    whole.mergeWithinPixels = 0;
    ExpectLooksTheSame(Draw(scene, thumbnail), Draw(scene, whole));
}

TEST(SceneRender, LargeTextureIsDrawnAsItsAverageInLinearLight) {
    // Columns of black and white, 1024 x 1024, on a quad 58 pixels wide: every pixel sees
    // half of white's light, as a texture of sRGB level 188 shows it.
    Image columns;
    columns.width = columns.height = 1024;
    for (std::uint32_t i = 0; i < 1024 * 1024; ++i) {
        const std::uint8_t level = i % 2 ? 255 : 0;
        columns.rgba.insert(columns.rgba.end(), {level, level, level, 255});
    }
    Image grey;
    grey.width = grey.height = 4;
    grey.rgba.assign(4 * 4 * 4, 188);
    for (std::size_t p = 3; p < grey.rgba.size(); p += 4)
        grey.rgba[p] = 255;
    zarnok::exporting::ExportMesh square = WavySheet(1);
    const Image fine = Draw(TexturedNode(square, std::move(columns)), Settings(View::Front));
    const Image even = Draw(TexturedNode(square, std::move(grey)), Settings(View::Front));
    ASSERT_FALSE(fine.rgba.empty());
    ASSERT_FALSE(even.rgba.empty());
    for (const std::uint32_t at : {Across(0.3, 64), Across(0.5, 64), Across(0.7, 64)})
        EXPECT_TRUE(Near(At(fine, at, at), At(even, at, at), 3));
}

TEST(SceneRender, TextureWiderThanTheDriverTakesIsDrawnReduced) {
    // Wider than any driver's largest texture: drawn from a copy halved to fit the picture.
    Image wide;
    wide.width = 65536;
    wide.height = 2;
    for (std::uint32_t i = 0; i < wide.width * wide.height; ++i)
        wide.rgba.insert(wide.rgba.end(), {kRed[0], kRed[1], kRed[2], kRed[3]});
    const Image image = Draw(TexturedNode(WavySheet(1), std::move(wide)), Settings(View::Front));
    ASSERT_FALSE(image.rgba.empty());
    EXPECT_TRUE(Dominant(At(image, 32, 32), 0));
}

TEST(SceneRender, SceneWithoutTrianglesIsBackgroundOnly) {
    const Image image = Draw(CollectedScene(), Settings(View::Iso, 8, 8));
    ASSERT_EQ(image.rgba.size(), 8u * 8 * 4);
    for (std::uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(At(image, i % 8, i / 8), kBackdropPixel);
}

}  // namespace
