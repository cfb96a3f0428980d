/*
 * Helps fuzzing find chunk headers in a file image, nested the way the loader reads them, and
 * rewrite their length fields. ListChunks walks the image into ChunkPlace entries that hold the
 * header offset, payload offset, length and parent index. AdjustSizes follows the parent links to
 * change a chunk's length together with every enclosing length, so a payload that grows or shrinks
 * stays consistent with its containers.
 */
#include "fuzz/chunk_layout.h"

#include <algorithm>
#include <cstring>

#include "format/chunk_ids.h"

namespace zarnok::fuzz {
namespace {

// Levels the loader interprets: top-level chunks, mesh chunks inside a mesh list, and the
// sub-chunks of one mesh.
enum class Level { Top, MeshList, Mesh };

void Walk(std::span<const std::uint8_t> file, std::size_t begin, std::size_t end, Level level,
          int parent, std::size_t limit, std::vector<ChunkPlace>& out) {
    std::size_t at = begin;
    // A header needs 8 bytes. The walk also stops once `limit` entries exist, even partway through
    // a nested level.
    while (end - at >= 8 && out.size() < limit) {
        const std::uint32_t id = ReadLe32(file.data() + at);
        if (id == kNoChunk)
            return;
        // The length is clamped to what remains of the enclosing range, so an oversized length
        // cannot reach past its parent or the end of the file.
        const std::size_t length =
            std::min<std::size_t>(ReadLe32(file.data() + at + 4), end - at - 8);
        const int self = static_cast<int>(out.size());
        out.push_back({at, at + 8, length, parent});
        // Only mesh lists and the meshes inside them are descended into, matching the levels the
        // loader interprets.
        if (level == Level::Top && id == CHUNK_MESH_LIST)
            Walk(file, at + 8, at + 8 + length, Level::MeshList, self, limit, out);
        else if (level == Level::MeshList)
            Walk(file, at + 8, at + 8 + length, Level::Mesh, self, limit, out);
        at += 8 + length;
    }
}

}  // namespace

std::uint32_t ReadLe32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void WriteLe32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, 4);
}

std::vector<ChunkPlace> ListChunks(std::span<const std::uint8_t> file, std::size_t limit) {
    std::vector<ChunkPlace> chunks;
    Walk(file, 0, file.size(), Level::Top, -1, limit, chunks);
    return chunks;
}

void AdjustSizes(std::vector<std::uint8_t>& file, const std::vector<ChunkPlace>& chunks, int index,
                 std::int64_t delta) {
    // The loop climbs parent links until it reaches -1. The cast makes a negative delta subtract
    // modulo 2^32: a length of 20 with a delta of -4 becomes 16.
    for (int i = index; i >= 0; i = chunks[static_cast<std::size_t>(i)].parent) {
        std::uint8_t* field = file.data() + chunks[static_cast<std::size_t>(i)].header + 4;
        WriteLe32(field, ReadLe32(field) + static_cast<std::uint32_t>(delta));
    }
}

}  // namespace zarnok::fuzz
