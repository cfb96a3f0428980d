#pragma once

#include <functional>
#include <vector>

#include "examples/generate/mesh_builder.h"

namespace sample {

// One point of a lathe profile: distance from the axis, height, and texture v at that ring.
struct ProfilePoint {
    double radius = 0;
    double height = 0;
    double v = 0;
};

// A rectangle of the texture, in uv units.
struct UvRect {
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Where a lathed part stands and how its rings are stretched (an ellipse when the scales differ).
struct LatheFrame {
    Vec3 axis;  // the point of the axis at height 0
    double scaleX = 1, scaleZ = 1;
    int segments = 16;
    UvRect uv;  // u runs across it once round, starting and ending at the back (-z)
};

// A run of profile points sharing normals between neighbours; separate runs meet at hard edges.
// The outside is on the right of the profile's direction in the (radius, height) plane, so a wall
// runs downwards and a top cap outwards.
struct LatheRun {
    std::vector<ProfilePoint> points;
    bool inside = false;  // the surface faces the axis (the back of an open shell)
    bool planar = false;  // uv projected from above onto the frame's rectangle (caps)
};

using InfluenceOf = std::function<Influence(const Vec3& position)>;

void AddLatheRun(MeshBuilder& mesh, const LatheFrame& frame, const LatheRun& run,
                 const InfluenceOf& influence = nullptr);

}  // namespace sample
