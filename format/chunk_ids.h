#pragma once

#include <cstdint>

// Chunk ids at the top level of a model or mesh file.
inline constexpr std::uint32_t CHUNK_MESH_LIST = 9;
inline constexpr std::uint32_t CHUNK_MESH_REFS = 16;
inline constexpr std::uint32_t CHUNK_NAME_SUBST = 29;

// Chunk ids inside one mesh chunk of a mesh list.
inline constexpr std::uint32_t MESH_CHUNK_HEADER = 1;
inline constexpr std::uint32_t MESH_CHUNK_NAMES = 2;
inline constexpr std::uint32_t MESH_CHUNK_STATIC_VERTS = 3;
inline constexpr std::uint32_t MESH_CHUNK_INDICES = 4;
inline constexpr std::uint32_t MESH_CHUNK_SKINNED_VERTS = 5;

// NextChunk's answer when a sequence has no further chunk.
inline constexpr std::uint32_t kNoChunk = 0xFFFFFFFF;

// The name of a top-level id, or of a mesh sub-chunk id; nullptr when unknown.
const char* TopLevelChunkName(std::uint32_t id);
const char* MeshChunkName(std::uint32_t id);
