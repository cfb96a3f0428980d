#pragma once

#include <cstdint>
#include <vector>

namespace bench_support {

enum class VertexLayout { Static, Skinned };

// A model file of `vertexCount` vertices in records of at most 65,535 vertices (as 16-bit
// indices allow), each record with one index per vertex: a wavy sheet of separate triangles.
std::vector<std::uint8_t> MakeModelFile(std::uint32_t vertexCount, VertexLayout layout);

// A wavy grid of quadsX x quadsY quads, two triangles each, in records of at most 65,535
// vertices. With `sharedCorners` the triangles index shared grid vertices; otherwise every
// triangle has its own three vertices, so coincident corners are left for the weld.
struct GridSpec {
    std::uint32_t quadsX = 1000;
    std::uint32_t quadsY = 500;
    bool sharedCorners = false;
};

// The position of grid point (i, j), in the file's axes (y up).
void GridPoint(std::uint32_t i, std::uint32_t j, float out[3]);

std::vector<std::uint8_t> MakeGridModel(const GridSpec& grid);

}  // namespace bench_support
