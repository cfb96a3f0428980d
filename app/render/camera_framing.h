#pragma once

#include <array>

#include "app/render/render_settings.h"
#include "util/result.h"

namespace zarnok::exporting {
struct CollectedScene;
}

namespace zarnok::rendering {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// An axis-aligned box in the exported files' y-up axes.
struct Bounds {
    Vec3 min;
    Vec3 max;
};

// The box around every corner of every node; a unit box at the origin when there is none.
Bounds SceneBounds(const exporting::CollectedScene& scene);

// A 4x4 matrix in OpenGL's column-major order: element (row r, column c) at [c * 4 + r].
using Matrix4 = std::array<float, 16>;

// Where the camera is and what it sees: world to clip space, and the camera's own axes in world
// space (right and up across the picture, back from the scene towards the eye), which the
// lights follow. The matrix takes positions relative to `origin` (the middle of the framed
// box), so that a model far from the world's origin keeps its precision in single-precision
// arithmetic.
struct Camera {
    Vec3 origin;
    Matrix4 viewProjection{};
    Vec3 eye;
    Vec3 right;
    Vec3 up;
    Vec3 back;
};

// How much of the picture the scene fills along its longer span: the rest is margin.
inline constexpr double kFramingFill = 0.9;

// A perspective camera looking from `view`'s side at the box, placed so that the box's
// projection is centred and fills kFramingFill of the picture along the span where it is
// largest (for a picture of `width` x `height` pixels), with the whole box between the near and
// far planes. Fails when the box is too large for single-precision matrices.
util::Result<Camera> FrameBounds(const Bounds& bounds, View view, std::uint32_t width,
                                 std::uint32_t height);

}  // namespace zarnok::rendering
