#pragma once

#include <span>

#include "app/export/collected_scene.h"
#include "host/point3.h"

class Matrix3;
class Mesh;

namespace zarnok::exporting {

// The distinct (position, normal, texture coordinate) corners of the mesh's faces under the
// node transform `tm`, in y-up axes, deduplicated bit for bit, with the faces as indices into
// them. Normals are `cornerNormals` (three a face, in object space) when given, else the built
// corner normals; a corner without one takes its face's normal.
// Faces that name a vertex outside the mesh are left out. Every value is finite, as glTF
// requires: faces with a corner that is not a finite point once transformed are left out, a
// normal that is not finite counts as missing, and a texture coordinate that is not is 0.
ExportMesh CollectCorners(const Mesh& mesh, const Matrix3& tm,
                          std::span<const Point3> cornerNormals = {});

// The same corners and faces, for drawing: corners are merged only when they stand on one host
// vertex (bit-identical corners on different vertices stay apart), which needs no hashing and no
// array of every corner. A picture of either mesh is the same.
ExportMesh CollectCornersForDrawing(const Mesh& mesh, const Matrix3& tm,
                                    std::span<const Point3> cornerNormals = {});

}  // namespace zarnok::exporting
