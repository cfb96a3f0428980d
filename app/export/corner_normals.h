#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/point3.h"

class Mesh;

namespace zarnok::exporting {

// Normals for the corners of `mesh`'s faces, smoothed the way the file that the mesh came from
// shares them: `cornerKeys` holds one key per face corner (three a face, in face order), and
// at each vertex the corners with equal keys are one smooth surface, whose normal is the unit
// sum of its faces' area-weighted normals (the host's rule within one smoothing group). Corners
// with different keys at one vertex meet at a hard edge. Three normals a face, in object space;
// zero for a face that names a vertex outside the mesh and for a surface of no area.
std::vector<Point3> SplitCornerNormals(const Mesh& mesh, std::span<const std::uint32_t> cornerKeys);

}  // namespace zarnok::exporting
