#include <cstdint>
#include <vector>

#include "host/bit_array.h"
#include "host/mesh.h"
#include "host/mesh_delta.h"
#include "import/scene_builder.h"

namespace {

// Single-precision 0.001 (0x3A83126F): vertices closer than this become one.
constexpr float kWeldThreshold = 0.001f;

}  // namespace

// Exchanges the file's y and z, reverses each triangle's corner order (which keeps front faces
// front under the reflection), flips v, and gives every face the smoothing-group word
// objectIndex + 1. Triangles that use a vertex past the end of the record are left out.
bool CSceneBuilder::BuildMesh(const CModelMesh& mesh, Mesh& hostMesh, int objectIndex) {
    const int vertexCount = static_cast<int>(mesh.vertexCount);
    const std::uint32_t triangles = mesh.indexCount / 3;
    const int faceCount = static_cast<int>(triangles - mesh.invalidTriangles);
    const auto smoothingGroup = static_cast<DWORD>(objectIndex + 1);

    hostMesh.setNumTVerts(vertexCount, FALSE);
    hostMesh.setNumTVFaces(faceCount, FALSE, 0);
    hostMesh.setNumVerts(vertexCount, FALSE, TRUE);
    hostMesh.setNumFaces(faceCount, FALSE, TRUE);

    // Vertices are written once each, and only those a kept triangle uses: the others stay
    // zero, as the host allocated them.
    std::vector<bool> used(static_cast<std::size_t>(vertexCount), false);
    for (std::uint32_t t = 0; t < triangles; ++t) {
        if (mesh.invalidTriangles != 0 && !mesh.TriangleValid(t))
            continue;
        const std::uint16_t* tri = mesh.indices.data() + 3 * static_cast<std::size_t>(t);
        used[tri[0]] = used[tri[1]] = used[tri[2]] = true;
    }
    const CVertexArray& vertices = mesh.vertices;
    for (int k = 0; k < vertexCount; ++k) {
        if (!used[static_cast<std::size_t>(k)])
            continue;
        float p[3], n[3], uv[2];
        vertices.Position(static_cast<std::size_t>(k), p);
        vertices.Normal(static_cast<std::size_t>(k), n);
        vertices.Uv(static_cast<std::size_t>(k), uv);
        hostMesh.verts[k] = Point3(p[0], p[2], p[1]);
        hostMesh.tVerts[k] = UVVert(uv[0], 1.0f - uv[1], 0.0f);
        hostMesh.setNormal(k, Point3(n[0], n[2], n[1]).Normalize());
    }

    int face = 0;
    for (std::uint32_t t = 0; t < triangles; ++t) {
        if (mesh.invalidTriangles != 0 && !mesh.TriangleValid(t))
            continue;
        const std::uint16_t* tri = mesh.indices.data() + 3 * static_cast<std::size_t>(t);
        const int corners[3] = {tri[2], tri[1], tri[0]};
        hostMesh.tvFace[face].setTVerts(corners[0], corners[1], corners[2]);
        Face& f = hostMesh.faces[face];
        f.setVerts(corners[0], corners[1], corners[2]);
        f.setEdgeVisFlags(1, 1, 1);
        f.setSmGroup(smoothingGroup);
        ++face;
    }

    MeshDelta delta(hostMesh);
    BitArray selection;
    selection.SetSize(vertexCount, 0);
    selection.SetAll();
    delta.WeldByThreshold(hostMesh, selection, kWeldThreshold);
    delta.Apply(hostMesh);

    hostMesh.RemoveDegenerateFaces();
    hostMesh.RemoveIllegalFaces();
    hostMesh.buildNormals();
    hostMesh.buildBoundingBox();
    hostMesh.InvalidateEdgeList();
    return true;
}
