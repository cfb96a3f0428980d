#pragma once

#include <cstdint>
#include <vector>

namespace bench_support {

enum class VertexLayout { Static, Skinned };

// A model file of `vertexCount` vertices in records of at most 65,535 vertices (as 16-bit
// indices allow), each record with one index per vertex: a wavy sheet of separate triangles.
std::vector<std::uint8_t> MakeModelFile(std::uint32_t vertexCount, VertexLayout layout);

}  // namespace bench_support
