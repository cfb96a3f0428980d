#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/owned_array.h"

// One decoded vertex, common to the static and the skinned layout.
struct CModelVertex {
    float position[3];
    float normal[3];
    float auxVector1[3];
    float auxVector2[3];
    std::uint8_t influenceIndices[4];
    float influenceWeights[4];
    float uv[2];
};

// Both packed layouts are 32 bytes a vertex.
inline constexpr std::size_t kPackedVertexSize = 32;

using CVertexArray = platform::OwnedArray<CModelVertex>;

// Decode `count` consecutive packed vertices starting at `raw` (which may be unaligned).
CVertexArray DecodeStaticVertices(const std::uint8_t* raw, std::uint32_t count);
CVertexArray DecodeSkinnedVertices(const std::uint8_t* raw, std::uint32_t count);
