/*
 * Implements CChunkReader over either a mapped file or caller-owned bytes. NextChunk steps through
 * chunk headers, and Take bounds each primitive read by the current range. NextChunk closes the
 * previous chunk by jumping past its payload, so callers may read any part of a payload before
 * asking for the next chunk. It can also refill a child reader as a view sharing the same data and
 * mapping. Chunk ids are mapped to their names for the top level and for mesh sub-chunks.
 */
#include "format/chunk_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "format/chunk_ids.h"

// Header words and ReadU32 copy file bytes straight into native integers, which matches the
// little-endian format only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "model files are read in place");

CChunkReader::~CChunkReader() = default;

bool CChunkReader::Open(std::string_view path, zarnok::platform::MapReading reading) {
    auto mapped = std::make_unique<zarnok::platform::MappedFile>();
    // The new mapping replaces the current one only after it opens, so a failed Open leaves the
    // reader's range as it was.
    openError = mapped->Open(path, reading);
    if (openError != zarnok::platform::OpenError::None)
        return false;
    const auto bytes = mapped->Bytes();
    mapping = std::move(mapped);
    file = mapping.get();
    ownsMapping = true;
    data = bytes.data();
    size = static_cast<std::uint32_t>(bytes.size());
    return true;
}

bool CChunkReader::OpenBytes(std::span<const std::uint8_t> bytes) {
    // Ranges are counted in 32 bits, so larger spans are refused. Neither mapping nor file is set,
    // which leaves ReleaseThroughChunk with nothing to release.
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) {
        openError = bytes.empty() ? zarnok::platform::OpenError::Empty
                                  : zarnok::platform::OpenError::MapFailed;
        return false;
    }
    data = bytes.data();
    size = static_cast<std::uint32_t>(bytes.size());
    return true;
}

std::uint32_t CChunkReader::NextChunk(CChunkReader* view) {
    if (chunkOpen) {
        // chunkSize never exceeds what followed chunkOffset, so this stays inside the range.
        position = chunkOffset + chunkSize;
        chunkOpen = false;
    }
    // The bounds test comes before the subtraction, so it cannot wrap; with size 20 and position
    // 16 only 4 bytes remain, and the sequence ends.
    if (position > size || size - position < 8)
        return kNoChunk;

    std::uint32_t header[2];
    std::memcpy(header, data + position, sizeof header);
    position += 8;

    chunkId = header[0];
    declaredSize = header[1];
    chunkOffset = position;
    // A declared size of 100 with 30 bytes left is clamped to 30, and the next call then moves
    // position to size, ending the sequence.
    chunkSize = std::min(declaredSize, size - position);
    chunkOpen = true;

    // The view starts fresh at its payload's first byte with overrun cleared. Its fileOffset adds
    // this range's own offset, so views of views keep absolute file positions.
    if (view != nullptr) {
        view->ownsMapping = false;
        view->file = file;
        view->size = chunkSize;
        view->data = data + chunkOffset;
        view->position = 0;
        view->chunkOpen = false;
        view->chunkId = chunkId;
        view->chunkOffset = 0;
        view->chunkSize = chunkSize;
        view->overrun = false;
        view->declaredSize = declaredSize;
        view->fileOffset = fileOffset + chunkOffset;
    }
    return chunkId;
}

void CChunkReader::ReleaseThroughChunk() {
    // Only a mapped range with an open chunk hands the mapping the address one past that chunk's
    // payload.
    if (file != nullptr && chunkOpen)
        file->ReleaseBefore(data + chunkOffset + chunkSize);
}

std::span<const std::uint8_t> CChunkReader::Take(std::uint64_t count) {
    // count is 64-bit, so a huge request is compared whole rather than wrapping; once overrun is
    // set, every later take fails.
    if (overrun || count > Remaining()) {
        overrun = true;
        return {};
    }
    const std::uint8_t* start = data + position;
    position += static_cast<std::uint32_t>(count);
    return {start, static_cast<std::size_t>(count)};
}

void CChunkReader::Skip(std::uint64_t count) {
    Take(count);
}

std::uint32_t CChunkReader::ReadU32() {
    std::uint32_t value = 0;
    const auto bytes = Take(4);
    // The bytes are copied rather than read in place, so an unaligned position is fine; on failure
    // value stays 0.
    if (!bytes.empty())
        std::memcpy(&value, bytes.data(), 4);
    return value;
}

std::uint8_t CChunkReader::ReadU8() {
    const auto bytes = Take(1);
    return bytes.empty() ? 0 : bytes[0];
}

void CChunkReader::ReadBytes(void* destination, std::uint32_t count) {
    const auto bytes = Take(count);
    if (!bytes.empty())
        std::memcpy(destination, bytes.data(), count);
}

std::string CChunkReader::ReadString() {
    // An empty remainder counts as an overrun, since no terminator can follow.
    if (overrun || Remaining() == 0) {
        overrun = true;
        return {};
    }
    const std::uint8_t* start = data + position;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(start, 0, Remaining()));
    if (nul == nullptr) {
        // Unterminated: nothing is consumed as a string.
        overrun = true;
        position = size;
        return {};
    }
    // The string stops before the NUL, and position steps past it: with the bytes a, b, 0, c
    // remaining, it returns "ab" and advances 3.
    std::string text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(nul - start));
    position += static_cast<std::uint32_t>(text.size() + 1);
    return text;
}

const char* TopLevelChunkName(std::uint32_t id) {
    switch (id) {
        case CHUNK_MESH_LIST:
            return "CHUNK_MESH_LIST";
        case CHUNK_MESH_REFS:
            return "CHUNK_MESH_REFS";
        case CHUNK_NAME_SUBST:
            return "CHUNK_NAME_SUBST";
        default:
            return nullptr;
    }
}

const char* MeshChunkName(std::uint32_t id) {
    switch (id) {
        case MESH_CHUNK_HEADER:
            return "MESH_CHUNK_HEADER";
        case MESH_CHUNK_NAMES:
            return "MESH_CHUNK_NAMES";
        case MESH_CHUNK_STATIC_VERTS:
            return "MESH_CHUNK_STATIC_VERTS";
        case MESH_CHUNK_INDICES:
            return "MESH_CHUNK_INDICES";
        case MESH_CHUNK_SKINNED_VERTS:
            return "MESH_CHUNK_SKINNED_VERTS";
        default:
            return nullptr;
    }
}
