/*
 * Checks FrameBounds, which builds a camera from a bounding box, one of six views and a picture
 * size, by projecting points through the returned camera's matrix and seeing where they land.
 * Every corner must fall inside the fill margin and the depth range, the projection must be
 * centred and tight, each view's world axes must appear on the expected sides, a square must stay
 * square in a wide picture, and coordinates beyond single precision must be refused. SceneBounds
 * is checked for spanning the vertices of every node and for giving a box with extent when the
 * scene has no nodes.
 */
#include "app/render/camera_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/export/collected_scene.h"

namespace {

using namespace zarnok::rendering;

constexpr View kViews[] = {View::Iso, View::Front, View::Back, View::Left, View::Right, View::Top};

// A point through the camera's matrix: normalised device coordinates (x right, y up, z depth).
std::array<double, 3> Project(const Camera& camera, Vec3 p) {
    // The matrix is read column-major, element m[column * 4 + row], and each point is offset by
    // camera.origin before it is applied; dividing by the fourth clip component gives normalised
    // coordinates.
    const auto& m = camera.viewProjection;
    double clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = m[row] * (p.x - camera.origin.x) + m[4 + row] * (p.y - camera.origin.y) +
                    m[8 + row] * (p.z - camera.origin.z) + m[12 + row];
    // A non-positive fourth component would flip or blow up the division, so that case fails the
    // test before the coordinates are used.
    EXPECT_GT(clip[3], 0) << "the point is behind the eye";
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

std::array<Vec3, 8> Corners(const Bounds& b) {
    std::array<Vec3, 8> corners;
    // Bits 0, 1 and 2 of the index choose max or min on x, y and z, so the eight indices give each
    // corner once; for example i = 5 gives (max.x, min.y, max.z).
    for (int i = 0; i < 8; ++i) {
        corners[i] = {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                      (i & 4) ? b.max.z : b.min.z};
    }
    return corners;
}

struct Shape {
    Bounds box;
    std::uint32_t width, height;
};

// Lets gtest print a failing parameter readably instead of as raw bytes.
void PrintTo(const Shape& s, std::ostream* os) {
    *os << "box (" << s.box.min.x << ", " << s.box.min.y << ", " << s.box.min.z << ") to ("
        << s.box.max.x << ", " << s.box.max.y << ", " << s.box.max.z << ") in " << s.width << "x"
        << s.height;
}

class Framing : public testing::TestWithParam<Shape> {};

// Every view of the box, whatever its shape and the picture's: all corners inside the margin
// and between the depth planes, the box's projection centred, and touching the margin along
// one axis (framed tightly).
TEST_P(Framing, BoxIsCentredAndFillsThePictureWithinTheMargin) {
    const Shape& shape = GetParam();
    for (const View view : kViews) {
        SCOPED_TRACE(static_cast<int>(view));
        const auto camera = FrameBounds(shape.box, view, shape.width, shape.height);
        ASSERT_TRUE(camera.Ok()) << camera.GetError().message;
        // Starting far outside the normalised range makes the first corner set both bounds on each
        // axis.
        double low[2] = {1e9, 1e9}, high[2] = {-1e9, -1e9};
        for (const Vec3& corner : Corners(shape.box)) {
            const auto ndc = Project(*camera, corner);
            for (int axis = 0; axis < 2; ++axis) {
                low[axis] = std::min(low[axis], ndc[axis]);
                high[axis] = std::max(high[axis], ndc[axis]);
            }
            EXPECT_GT(ndc[2], -1);
            EXPECT_LT(ndc[2], 1);
        }
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_GE(low[axis], -kFramingFill - 1e-4);
            EXPECT_LE(high[axis], kFramingFill + 1e-4);
            // A sum near zero means the projected extent is symmetric about the picture's centre
            // on that axis.
            EXPECT_NEAR(low[axis] + high[axis], 0, 1e-4) << "axis " << axis;
        }
        const Vec3 size{shape.box.max.x - shape.box.min.x, shape.box.max.y - shape.box.min.y,
                        shape.box.max.z - shape.box.min.z};
        // A single point has no extent and projects to the centre, so only a box with some size
        // must reach the margin; one axis reaching it is enough because the picture's shape limits
        // the other.
        if (size.x > 0 || size.y > 0 || size.z > 0) {
            EXPECT_NEAR(std::max(high[0], high[1]), kFramingFill, 1e-4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Framing,
    testing::Values(Shape{{{-1, -1, -1}, {1, 1, 1}}, 512, 512},
                    Shape{{{10, 0, -3}, {14, 1, 5}}, 1920, 1080},
                    Shape{{{-0.01, 0, 0}, {0.01, 40, 0.01}}, 256, 256},  // a mast
                    Shape{{{-5, 2, -5}, {5, 2, 5}}, 300, 700},           // flat, seen edge on too
                    Shape{{{1e4, 1e4, 1e4}, {1e4 + 1, 1e4 + 1, 1e4 + 1}}, 64, 32},
                    Shape{{{3, 3, 3}, {3, 3, 3}}, 100, 100}),  // a single point
    [](const testing::TestParamInfo<Shape>& info) { return std::to_string(info.index); });

// Which world direction each view shows to the right and up, and which side the eye is on, as
// a glTF viewer shows the y-up scene: its front camera sits on +z.
struct Orientation {
    View view;
    Vec3 right, up, eyeSide;
};

void PrintTo(const Orientation& o, std::ostream* os) {
    *os << "view " << int(o.view);
}

class Orientations : public testing::TestWithParam<Orientation> {};

TEST_P(Orientations, WorldAxesAppearOnTheViewsSides) {
    const Orientation& o = GetParam();
    const Bounds box{{-1, -1, -1}, {1, 1, 1}};
    const auto camera = FrameBounds(box, o.view, 200, 100);
    ASSERT_TRUE(camera.Ok());
    const auto centre = Project(*camera, {0, 0, 0});
    const auto right = Project(*camera, o.right);
    const auto up = Project(*camera, o.up);
    // A world direction counts as right when its projection lies more than 0.1 right of the
    // centre's and within 0.05 of it vertically; up is checked the same way with the axes swapped.
    EXPECT_GT(right[0] - centre[0], 0.1);
    EXPECT_NEAR(right[1], centre[1], 0.05);
    EXPECT_GT(up[1] - centre[1], 0.1);
    EXPECT_NEAR(up[0], centre[0], 0.05);
    const Vec3 eye = camera->eye;
    // The eye's dot product with eyeSide exceeding 1 places it beyond the unit box on that side.
    EXPECT_GT(eye.x * o.eyeSide.x + eye.y * o.eyeSide.y + eye.z * o.eyeSide.z, 1);
}

INSTANTIATE_TEST_SUITE_P(Views, Orientations,
                         testing::Values(Orientation{View::Front, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                         Orientation{View::Back, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                                         Orientation{View::Left, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
                                         Orientation{View::Right, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
                                         Orientation{View::Top, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}}),
                         [](const testing::TestParamInfo<Orientation>& info) {
                             return std::to_string(info.index);
                         });

TEST(Framing, IsoLooksFromTheFrontRightAndAbove) {
    const auto camera = FrameBounds({{-1, -1, -1}, {1, 1, 1}}, View::Iso, 64, 64);
    ASSERT_TRUE(camera.Ok());
    EXPECT_GT(camera->eye.x, 1);
    EXPECT_GT(camera->eye.y, 1);
    EXPECT_GT(camera->eye.z, camera->eye.x) << "more from the front than from the side";
    // Vertical lines stay vertical: the world's up is straight up the picture.
    const auto bottom = Project(*camera, {0, -1, 0});
    const auto top = Project(*camera, {0, 1, 0});
    EXPECT_NEAR(top[0], bottom[0], 1e-5);
    EXPECT_GT(top[1], bottom[1]);
}

TEST(Framing, SquareStaysSquareInAWidePicture) {
    const std::uint32_t width = 400, height = 100;
    const auto camera = FrameBounds({{-1, -1, 0}, {1, 1, 0}}, View::Front, width, height);
    ASSERT_TRUE(camera.Ok());
    const auto a = Project(*camera, {-1, -1, 0});
    const auto b = Project(*camera, {1, 1, 0});
    // Half the normalised span times the pixel count gives a size in pixels; in a 400 by 100
    // picture the height limits the framing, so the 2 by 2 square fills kFramingFill of the 100
    // rows and is as many pixels wide as high.
    const double pixelsWide = (b[0] - a[0]) / 2 * width;
    const double pixelsHigh = (b[1] - a[1]) / 2 * height;
    EXPECT_NEAR(pixelsWide, pixelsHigh, 1e-3);
    EXPECT_NEAR(pixelsHigh, kFramingFill * height, 1e-3);
}

TEST(Framing, CoordinatesPastSinglePrecisionAreRefused) {
    // Each bound, 3e38, is within single-precision range, but the span of 6e38 is not.
    const auto camera = FrameBounds({{-3e38, 0, 0}, {3e38, 1, 1}}, View::Front, 64, 64);
    ASSERT_FALSE(camera.Ok());
    EXPECT_EQ(camera.GetError().kind, zarnok::util::ErrorKind::Unsupported);
}

TEST(SceneBounds, SpansEveryNodesCornersOrIsAUnitBoxWithoutAny) {
    zarnok::exporting::CollectedScene scene;
    scene.nodes.resize(3);
    // Node 1 has no vertices and adds nothing; each axis of the expected box spans the minimum to
    // the maximum of the three listed vertices, so x runs from -4 to 1.
    scene.nodes[0].mesh.vertices = {{{1, 2, 3}}, {{-4, 5, 0}}};
    scene.nodes[2].mesh.vertices = {{{0, -6, 7}}};
    const Bounds box = SceneBounds(scene);
    EXPECT_EQ(box.min.x, -4);
    EXPECT_EQ(box.min.y, -6);
    EXPECT_EQ(box.min.z, 0);
    EXPECT_EQ(box.max.x, 1);
    EXPECT_EQ(box.max.y, 5);
    EXPECT_EQ(box.max.z, 7);

    // A scene without nodes still gives a box with positive extent on every axis.
    const Bounds empty = SceneBounds(zarnok::exporting::CollectedScene());
    EXPECT_LT(empty.min.x, empty.max.x);
    EXPECT_LT(empty.min.y, empty.max.y);
    EXPECT_LT(empty.min.z, empty.max.z);
}

}  // namespace
