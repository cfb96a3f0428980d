#include "app/render/camera_framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/export/collected_scene.h"

namespace zarnok::rendering {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Half the angle the scene's bounding sphere takes up seen from the eye: sets the distance,
// and so how strong the perspective looks, whatever the scene's size.
constexpr double kHalfViewAngle = 17.5 * kPi / 180.0;

// The three-quarter view: from the front turned this far towards +x, and raised this far.
constexpr double kIsoAzimuth = 40.0 * kPi / 180.0;
constexpr double kIsoElevation = 28.0 * kPi / 180.0;

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalized(Vec3 a) {
    return a * (1.0 / std::sqrt(Dot(a, a)));
}

// The direction from the scene towards the eye, and the world direction that is up in the
// picture.
void Direction(View view, Vec3& back, Vec3& up) {
    up = {0, 1, 0};
    switch (view) {
        case View::Front:
            back = {0, 0, 1};
            break;
        case View::Back:
            back = {0, 0, -1};
            break;
        case View::Left:
            back = {-1, 0, 0};
            break;
        case View::Right:
            back = {1, 0, 0};
            break;
        case View::Top:
            back = {0, 1, 0};
            up = {0, 0, -1};
            break;
        case View::Iso:
            back = {std::sin(kIsoAzimuth) * std::cos(kIsoElevation), std::sin(kIsoElevation),
                    std::cos(kIsoAzimuth) * std::cos(kIsoElevation)};
            break;
    }
}

bool Finite(const Matrix4& m) {
    return std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

Bounds SceneBounds(const exporting::CollectedScene& scene) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Bounds box{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
    bool any = false;
    for (const exporting::ExportNode& node : scene.nodes) {
        for (const exporting::ExportVertex& v : node.mesh.vertices) {
            const Vec3 p{v.position[0], v.position[1], v.position[2]};
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y),
                       std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y),
                       std::max(box.max.z, p.z)};
            any = true;
        }
    }
    if (!any)
        return Bounds{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};
    return box;
}

util::Result<Camera> FrameBounds(const Bounds& bounds, View view, std::uint32_t width,
                                 std::uint32_t height) {
    Camera camera;
    Vec3 worldUp;
    Direction(view, camera.back, worldUp);
    camera.right = Normalized(Cross(worldUp, camera.back));
    camera.up = Cross(camera.back, camera.right);

    const Vec3 centre = (bounds.min + bounds.max) * 0.5;
    double radius = std::sqrt(Dot(bounds.max - centre, bounds.max - centre));
    if (!(radius > 0))
        radius = 1;  // a single point: any distance shows it
    const double distance = radius / std::sin(kHalfViewAngle);
    camera.eye = centre + camera.back * distance;

    // The corners' directions from the eye as slopes (across / depth): the picture must span
    // them all, with the margin, centred on the middle of their range.
    double lowX = std::numeric_limits<double>::infinity(), highX = -lowX;
    double lowY = lowX, highY = -lowX;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{(corner & 1) ? bounds.max.x : bounds.min.x,
                     (corner & 2) ? bounds.max.y : bounds.min.y,
                     (corner & 4) ? bounds.max.z : bounds.min.z};
        const Vec3 fromEye = p - camera.eye;
        const double depth = -Dot(fromEye, camera.back);  // > 0: the sphere is ahead of the eye
        const double slopeX = Dot(fromEye, camera.right) / depth;
        const double slopeY = Dot(fromEye, camera.up) / depth;
        lowX = std::min(lowX, slopeX);
        highX = std::max(highX, slopeX);
        lowY = std::min(lowY, slopeY);
        highY = std::max(highY, slopeY);
    }
    const double aspect = static_cast<double>(width) / height;
    double halfHeight = std::max((highY - lowY) / 2, (highX - lowX) / 2 / aspect) / kFramingFill;
    if (!(halfHeight > 0))
        halfHeight = std::tan(kHalfViewAngle);
    const double halfWidth = halfHeight * aspect;
    const double midX = (lowX + highX) / 2;
    const double midY = (lowY + highY) / 2;

    // The sphere lies between distance - radius and distance + radius from the eye.
    const double near = (distance - radius) * 0.5;
    const double far = (distance + radius) * 1.5;

    // An off-centre frustum (glFrustum's) whose window, at depth 1, spans the slopes above.
    const double left = midX - halfWidth, right = midX + halfWidth;
    const double bottom = midY - halfHeight, top = midY + halfHeight;
    double projection[16] = {};
    projection[0] = 2 / (right - left);
    projection[5] = 2 / (top - bottom);
    projection[8] = (right + left) / (right - left);
    projection[9] = (top + bottom) / (top - bottom);
    projection[10] = -(far + near) / (far - near);
    projection[11] = -1;
    projection[14] = -2 * far * near / (far - near);

    // Positions relative to the box's middle to the camera's axes: the axes as rows, then the
    // eye (distance along back from that middle) moved to the origin.
    camera.origin = centre;
    const Vec3 axes[3] = {camera.right, camera.up, camera.back};
    double viewMatrix[16] = {};
    for (int row = 0; row < 3; ++row) {
        viewMatrix[0 * 4 + row] = axes[row].x;
        viewMatrix[1 * 4 + row] = axes[row].y;
        viewMatrix[2 * 4 + row] = axes[row].z;
        viewMatrix[3 * 4 + row] = -Dot(axes[row], camera.back * distance);
    }
    viewMatrix[15] = 1;

    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + row] * viewMatrix[column * 4 + k];
            camera.viewProjection[static_cast<std::size_t>(column * 4 + row)] =
                static_cast<float>(sum);
        }
    }
    if (!Finite(camera.viewProjection) || !std::isfinite(distance)) {
        return util::Fail(util::ErrorKind::Unsupported,
                          "the scene's coordinates are too large to draw");
    }
    return camera;
}

}  // namespace zarnok::rendering
