#include "app/render/corner_clustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zarnok::rendering {
namespace {

// Corners merge only where a texture moves by at most an eighth of its width (less than a
// pixel of it where triangles are this small) and normals turn by at most about 45 degrees.
constexpr float kUvTolerance = 0.125f;
constexpr float kNormalCosine = 0.7f;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Corners merged so far in one cube: their sums, the first as the one others are compared
// with, and the next cluster of the same cube.
struct Cluster {
    double position[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    double uv[2] = {0, 0};
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    std::uint32_t next = kNone;
};

bool LooksAlike(const exporting::ExportVertex& a, const exporting::ExportVertex& b) {
    if (std::abs(a.uv[0] - b.uv[0]) > kUvTolerance || std::abs(a.uv[1] - b.uv[1]) > kUvTolerance)
        return false;
    const float dot =
        a.normal[0] * b.normal[0] + a.normal[1] * b.normal[1] + a.normal[2] * b.normal[2];
    const float a2 =
        a.normal[0] * a.normal[0] + a.normal[1] * a.normal[1] + a.normal[2] * a.normal[2];
    const float b2 =
        b.normal[0] * b.normal[0] + b.normal[1] * b.normal[1] + b.normal[2] * b.normal[2];
    return dot >= kNormalCosine * std::sqrt(a2 * b2);
}

// The cube of a position, 21 bits an axis (a picture spans a few thousand cubes at most).
std::uint64_t CubeOf(const float position[3], const Vec3& low, double cell) {
    const double from[3] = {low.x, low.y, low.z};
    std::uint64_t key = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double steps = std::floor((double(position[axis]) - from[axis]) / cell);
        key = key << 21 | std::uint64_t(std::clamp(steps, 0.0, double((1 << 21) - 1)));
    }
    return key;
}

}  // namespace

exporting::ExportMesh ClusterCorners(const exporting::ExportMesh& mesh, const Vec3& low,
                                     double cell) {
    const std::vector<exporting::ExportVertex>& vertices = mesh.vertices;
    std::unordered_map<std::uint64_t, std::uint32_t> firstInCube;  // the cube's last cluster
    firstInCube.reserve(vertices.size());
    std::vector<Cluster> clusters;
    std::vector<std::uint32_t> clusterOf(vertices.size());
    for (std::uint32_t i = 0; i < vertices.size(); ++i) {
        const exporting::ExportVertex& vertex = vertices[i];
        auto [head, added] = firstInCube.try_emplace(CubeOf(vertex.position, low, cell), kNone);
        std::uint32_t c = head->second;
        while (c != kNone && !LooksAlike(vertices[clusters[c].first], vertex))
            c = clusters[c].next;
        if (c == kNone) {
            c = std::uint32_t(clusters.size());
            clusters.push_back({});
            clusters.back().first = i;
            clusters.back().next = head->second;
            head->second = c;
        }
        Cluster& cluster = clusters[c];
        for (int k = 0; k < 3; ++k) {
            cluster.position[k] += vertex.position[k];
            cluster.normal[k] += vertex.normal[k];
        }
        cluster.uv[0] += vertex.uv[0];
        cluster.uv[1] += vertex.uv[1];
        ++cluster.count;
        clusterOf[i] = c;
    }

    exporting::ExportMesh merged;
    merged.vertices.reserve(clusters.size());
    for (const Cluster& cluster : clusters) {
        exporting::ExportVertex vertex;
        const double n = cluster.count;
        const double length = std::sqrt(cluster.normal[0] * cluster.normal[0] +
                                        cluster.normal[1] * cluster.normal[1] +
                                        cluster.normal[2] * cluster.normal[2]);
        for (int k = 0; k < 3; ++k) {
            vertex.position[k] = float(cluster.position[k] / n);
            // Normals that cancel out keep the first corner's.
            vertex.normal[k] = length > 1e-12 ? float(cluster.normal[k] / length)
                                              : vertices[cluster.first].normal[k];
        }
        vertex.uv[0] = float(cluster.uv[0] / n);
        vertex.uv[1] = float(cluster.uv[1] / n);
        merged.vertices.push_back(vertex);
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t a = clusterOf[mesh.indices[t]];
        const std::uint32_t b = clusterOf[mesh.indices[t + 1]];
        const std::uint32_t c = clusterOf[mesh.indices[t + 2]];
        if (a != b && b != c && a != c)
            merged.indices.insert(merged.indices.end(), {a, b, c});
    }
    return merged;
}

}  // namespace zarnok::rendering
