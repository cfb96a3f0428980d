#pragma once

#include <cstdint>
#include <string>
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

// The geometry of MakeGridModel without shared corners, for other importers: positions and
// texture coordinates (the same u and v as the model file) of every triangle's own three
// corners, in the same order, y up.
//
// Binary glTF: one mesh of non-indexed triangles with POSITION and TEXCOORD_0.
std::vector<std::uint8_t> MakeGridGlb(const GridSpec& grid);
// OBJ: a "v" and a "vt" line per corner and an "f" line per triangle.
std::string MakeGridObj(const GridSpec& grid);

}  // namespace bench_support
