#pragma once

#include <cstdint>
#include <vector>

#include "app/export/collected_scene.h"
#include "app/render/camera_framing.h"

namespace zarnok::rendering {

// A mesh drawn small: the corners that fall into one cube of a grid of `cell`-sized cubes
// (from `low`) and share the look of the surface (texture coordinates and normal close) become
// one corner at their mean, and triangles left with fewer than three corners go. A software
// driver pays for every triangle at least one block of pixels of shading, so a model of far
// more triangles than the picture has pixels costs many times what it shows; merged within
// about a pixel it looks the same. Corners that differ in texture coordinates or normal (a
// seam, a hard edge) stay apart, so textures and creases stay where they are.
exporting::ExportMesh ClusterCorners(const exporting::ExportMesh& mesh, const Vec3& low,
                                     double cell);

}  // namespace zarnok::rendering
