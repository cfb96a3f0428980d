#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarnok::fuzz {

// Where one chunk of a model or mesh file lies, as the loader walks it: payloads that claim
// more than their range holds are clamped to it.
struct ChunkPlace {
    std::size_t header = 0;   // offset of the id
    std::size_t payload = 0;  // offset of the first payload byte
    std::size_t length = 0;   // payload bytes present (after clamping)
    int parent = -1;          // index of the enclosing chunk, -1 at the top level
};

// Every chunk of a file the loader looks into: the top-level chunks, the mesh chunks of each
// mesh list and the sub-chunks of each mesh, parents before their children. At most `limit`.
std::vector<ChunkPlace> ListChunks(std::span<const std::uint8_t> file, std::size_t limit = 4096);

std::uint32_t ReadLe32(const std::uint8_t* at);
void WriteLe32(std::uint8_t* at, std::uint32_t value);

// Adds `delta` (mod 2^32) to the declared payload size of chunk `index` and of every chunk
// around it, so that a payload that grew or shrank by `delta` keeps its framing.
void AdjustSizes(std::vector<std::uint8_t>& file, const std::vector<ChunkPlace>& chunks, int index,
                 std::int64_t delta);

}  // namespace zarnok::fuzz
