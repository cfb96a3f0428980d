#include "examples/generate/lathe.h"

#include <algorithm>

namespace sample {
namespace {

// The outward normal of the profile at point i, as (radial, vertical) components.
void ProfileNormal(const std::vector<ProfilePoint>& points, std::size_t i, double& radial,
                   double& vertical) {
    const ProfilePoint& before = points[i == 0 ? 0 : i - 1];
    const ProfilePoint& after = points[std::min(i + 1, points.size() - 1)];
    const double dr = after.radius - before.radius;
    const double dy = after.height - before.height;
    if (points[i].radius == 0) {
        // A pole: the surface is flat across the axis.
        radial = 0;
        vertical = dr > 0 ? 1 : -1;
        return;
    }
    radial = -dy;
    vertical = dr;
}

}  // namespace

void AddLatheRun(MeshBuilder& mesh, const LatheFrame& frame, const LatheRun& run,
                 const InfluenceOf& influence) {
    const std::vector<ProfilePoint>& points = run.points;
    const int segments = frame.segments;
    double widest = 0;
    for (const ProfilePoint& p : points) {
        widest = std::max(widest, p.radius);
    }
    // A wall whose front faces the axis (the inside of a shell, the inner side of a rim) is read
    // from the axis, where the turn runs to the left.
    double radialSum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double radial = 0, vertical = 0;
        ProfileNormal(points, i, radial, vertical);
        radialSum += radial;
    }
    const bool facesAxis = (run.inside ? -radialSum : radialSum) < 0;
    const UvRect& r = frame.uv;
    std::vector<std::vector<std::uint16_t>> rings;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ProfilePoint& p = points[i];
        double radial = 0, vertical = 0;
        ProfileNormal(points, i, radial, vertical);
        std::vector<std::uint16_t> ring;
        // The seam vertex is repeated with u = 1 so the texture wraps once.
        for (int j = 0; j <= segments; ++j) {
            const double turn = static_cast<double>(j) / segments;
            const SinCos a = SinCosTurns(turn - 0.5);
            MeshVertex v;
            const double x = p.radius * a.sin * frame.scaleX;
            const double z = p.radius * a.cos * frame.scaleZ;
            v.position = frame.axis + Vec3{x, p.height, z};
            v.normal =
                Normalize({radial * a.sin / frame.scaleX, vertical, radial * a.cos / frame.scaleZ});
            if (run.inside) {
                v.normal = -v.normal;
            }
            // u runs the way a viewer in front of the surface reads to the right: with the turn
            // round an outer wall, against it round an inner one, and on a cap seen from below
            // towards -x.
            if (run.planar) {
                const double s = widest > 0 ? 0.5 / widest : 0;
                const double across = v.normal.y < 0 ? -a.sin : a.sin;
                v.uv = {r.u0 + (0.5 + p.radius * across * s) * (r.u1 - r.u0),
                        r.v0 + (0.5 + p.radius * a.cos * s) * (r.v1 - r.v0)};
            } else {
                const double along = facesAxis ? 1 - turn : turn;
                v.uv = {r.u0 + along * (r.u1 - r.u0), p.v};
            }
            if (influence) {
                v.influence = influence(v.position);
            }
            ring.push_back(mesh.Add(v));
        }
        rings.push_back(std::move(ring));
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const bool upperPole = points[i].radius == 0;
        const bool lowerPole = points[i + 1].radius == 0;
        for (int j = 0; j < segments; ++j) {
            const std::uint16_t ul = rings[i][j], ur = rings[i][j + 1];
            const std::uint16_t ll = rings[i + 1][j], lr = rings[i + 1][j + 1];
            if (!lowerPole) {
                run.inside ? mesh.Triangle(ul, lr, ll) : mesh.Triangle(ul, ll, lr);
            }
            if (!upperPole) {
                run.inside ? mesh.Triangle(ul, ur, lr) : mesh.Triangle(ul, lr, ur);
            }
        }
    }
}

}  // namespace sample
