#include "app/export/corner_normals.h"

#include <meshoptimizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/export/mesh_corners.h"
#include "host/matrix3.h"
#include "host/mesh.h"

namespace {

using zarnok::exporting::SplitCornerNormals;

// Numbers below n from a fixed seed (a linear congruential generator), the same on every run.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    std::uint32_t operator()(std::uint32_t n) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % n;
    }

private:
    std::uint64_t state_;
};

// The rule written the plain way: corners sorted by (vertex, key, corner), each run of one
// (vertex, key) summing its faces' normals in corner order. The exporter's normals must equal
// these bit for bit, so that its files do not change.
std::vector<Point3> SortedReference(const Mesh& mesh, const std::vector<std::uint32_t>& keys) {
    struct Entry {
        std::uint64_t surface;
        std::uint32_t corner;
        auto operator<=>(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    std::vector<Point3> faceNormals(static_cast<std::size_t>(mesh.numFaces));
    const auto limit = static_cast<DWORD>(mesh.numVerts);
    for (int f = 0; f < mesh.numFaces; ++f) {
        const Face& face = mesh.faces[f];
        if (face.v[0] >= limit || face.v[1] >= limit || face.v[2] >= limit)
            continue;
        const Point3& p0 = mesh.verts[face.v[0]];
        faceNormals[f] = CrossProd(mesh.verts[face.v[1]] - p0, mesh.verts[face.v[2]] - p0);
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t corner = 3 * f + k;
            entries.push_back({std::uint64_t{face.v[k]} << 32 | keys[corner], corner});
        }
    }
    std::sort(entries.begin(), entries.end());
    std::vector<Point3> normals(3 * static_cast<std::size_t>(mesh.numFaces));
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin;
        Point3 sum;
        for (; end < entries.size() && entries[end].surface == entries[begin].surface; ++end)
            sum += faceNormals[entries[end].corner / 3];
        const Point3 normal = sum.Normalize();
        for (; begin < end; ++begin)
            normals[entries[begin].corner] = normal;
    }
    return normals;
}

// Deterministic meshes whose faces share vertices at random, with few or many distinct keys a
// vertex, repeated vertices in a face, and faces naming vertices past the mesh.
TEST(SplitCornerNormals, EqualsTheSortedRuleBitForBit) {
    const struct {
        const char* what;
        int verts, faces;
        std::uint32_t keys;     // distinct keys drawn from
        std::uint32_t outside;  // one face in this many names a vertex past the mesh (0: none)
    } cases[] = {
        {"one key", 50, 300, 1, 0},
        {"two keys", 200, 900, 2, 0},
        {"many keys", 30, 400, 40, 0},
        {"faces outside", 100, 500, 3, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Draws next(12345);
        Mesh mesh;
        mesh.setNumVerts(c.verts);
        mesh.setNumFaces(c.faces);
        for (int v = 0; v < c.verts; ++v)
            mesh.verts[v] = Point3(next(1000) * 0.013f, next(1000) * 0.007f, next(1000) * 0.011f);
        std::vector<std::uint32_t> keys(3 * static_cast<std::size_t>(c.faces));
        for (int f = 0; f < c.faces; ++f) {
            const DWORD a = next(c.verts), b = next(c.verts);
            const DWORD third =
                c.outside != 0 && next(c.outside) == 0 ? c.verts + 2 : next(c.verts);
            mesh.faces[f].setVerts(a, f % 11 == 0 ? a : b, third);
            for (int k = 0; k < 3; ++k)
                keys[3 * f + k] = next(c.keys) * 1000003u;
        }
        const std::vector<Point3> split = SplitCornerNormals(mesh, keys);
        const std::vector<Point3> reference = SortedReference(mesh, keys);
        ASSERT_EQ(split.size(), reference.size());
        EXPECT_EQ(std::memcmp(split.data(), reference.data(), split.size() * sizeof(Point3)), 0);
    }
}

// Every corner hashed at once (meshoptimizer's remap, first appearance first): the corners
// CollectCorners merges on each host vertex before hashing the few left must come out the same.
TEST(CollectCorners, EqualsHashingEveryCornerBitForBit) {
    const struct {
        const char* what;
        int verts, faces;
        int copies;             // each position held by this many host vertices
        std::uint32_t normals;  // distinct corner normals drawn from
    } cases[] = {
        {"smooth", 60, 300, 1, 1},
        {"hard edges", 60, 300, 1, 3},
        {"repeated vertices", 90, 400, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Draws next(987654321);
        Mesh mesh;
        mesh.setNumVerts(c.verts);
        mesh.setNumFaces(c.faces);
        for (int v = 0; v < c.verts; ++v) {
            const int p = v / c.copies;
            mesh.verts[v] = Point3(p * 0.25f, (p % 7) * 0.5f, (p % 5) * 0.125f);
        }
        std::vector<Point3> cornerNormals(3 * static_cast<std::size_t>(c.faces));
        for (int f = 0; f < c.faces; ++f) {
            mesh.faces[f].setVerts(next(c.verts), next(c.verts), next(c.verts));
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t n = next(c.normals);
                cornerNormals[3 * f + k] = Point3(n == 1 ? 1.0f : 0.0f, n == 2 ? 1.0f : 0.0f, 1.0f);
            }
        }
        const zarnok::exporting::ExportMesh collected =
            zarnok::exporting::CollectCorners(mesh, Matrix3::Identity(), cornerNormals);

        // The corners in face order, as drawing keeps them (merged only on one host vertex).
        const zarnok::exporting::ExportMesh drawn =
            zarnok::exporting::CollectCornersForDrawing(mesh, Matrix3::Identity(), cornerNormals);
        std::vector<zarnok::exporting::ExportVertex> corners;
        for (const std::uint32_t index : drawn.indices)
            corners.push_back(drawn.vertices[index]);
        ASSERT_EQ(corners.size(), 3 * static_cast<std::size_t>(c.faces));
        std::vector<unsigned int> remap(corners.size());
        const std::size_t unique =
            meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(),
                                        corners.size(), sizeof(zarnok::exporting::ExportVertex));
        std::vector<zarnok::exporting::ExportVertex> vertices(unique);
        meshopt_remapVertexBuffer(vertices.data(), corners.data(), corners.size(),
                                  sizeof(zarnok::exporting::ExportVertex), remap.data());
        ASSERT_EQ(collected.vertices.size(), unique);
        if (c.copies > 1) {
            EXPECT_LT(unique, drawn.vertices.size());  // some merged across host vertices
        }
        EXPECT_EQ(std::memcmp(collected.vertices.data(), vertices.data(),
                              unique * sizeof(zarnok::exporting::ExportVertex)),
                  0);
        EXPECT_EQ(collected.indices, std::vector<std::uint32_t>(remap.begin(), remap.end()));
    }
}

}  // namespace
