#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/mapped_file.h"

// A mapped model file, or a view of one chunk's payload inside it. Chunks are
// (u32 id, u32 payload size, payload), little-endian, packed without gaps; a view walks the
// payload's own chunk sequence with the same operations.
//
// Every read stays inside the range: a payload that claims more than remains is clamped to
// the range (and so ends the sequence after it), and a primitive read that would pass the end
// reads nothing, returns zero and sets the sticky Overrun() flag.
class CChunkReader {
public:
    CChunkReader() = default;
    virtual ~CChunkReader();
    CChunkReader(const CChunkReader&) = delete;
    CChunkReader& operator=(const CChunkReader&) = delete;

    // Maps the whole file named by a host path, to be read as `reading` says. False on any
    // failure; LastOpenError() says why.
    bool Open(std::string_view path,
              zarnok::platform::MapReading reading = zarnok::platform::MapReading::Whole);
    // Reads from bytes the caller keeps alive for as long as this reader and its views.
    bool OpenBytes(std::span<const std::uint8_t> bytes);
    zarnok::platform::OpenError LastOpenError() const { return openError; }
    // Whether the mapped file changed while it was read (never for bytes or views); what was
    // read from it then cannot be trusted.
    bool SourceChanged() const { return mapping != nullptr && mapping->Changed(); }

    // Advances to the next chunk and returns its id, or kNoChunk at the end. When `view` is
    // given it is refilled to cover the new chunk's payload.
    std::uint32_t NextChunk(CChunkReader* view);
    std::uint32_t ChunkId() const { return chunkId; }
    // Nothing of the file before the end of the current chunk will be read again, so a mapped
    // file may let those pages go. Views of bytes in memory ignore it.
    void ReleaseThroughChunk();

    std::uint32_t ReadU32();
    std::uint8_t ReadU8();
    void ReadBytes(void* destination, std::uint32_t count);
    std::string ReadString();

    // Returns the next `count` bytes and advances past them, or an empty span (and Overrun)
    // when fewer remain.
    std::span<const std::uint8_t> Take(std::uint64_t count);
    // Skips `count` bytes; Overrun when fewer remain.
    void Skip(std::uint64_t count);

    std::uint32_t Size() const { return size; }
    std::uint32_t Position() const { return position; }
    std::uint32_t Remaining() const { return position < size ? size - position : 0; }
    bool Overrun() const { return overrun; }

    // Where the range starts, counted from the start of the file; for diagnostics.
    std::uint64_t FileOffset() const { return fileOffset; }
    // The payload size the last chunk header declared, before clamping to the range.
    std::uint32_t DeclaredChunkSize() const { return declaredSize; }
    // Offset in the file of the last chunk's header.
    std::uint64_t ChunkHeaderFileOffset() const { return fileOffset + chunkOffset - 8; }

private:
    bool ownsMapping = false;
    std::unique_ptr<zarnok::platform::MappedFile> mapping;
    zarnok::platform::MappedFile* file = nullptr;  // the mapping this range lies in; views share it
    std::uint32_t size = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t position = 0;
    bool chunkOpen = false;
    std::uint32_t chunkId = 0;
    std::uint32_t chunkOffset = 0;
    std::uint32_t chunkSize = 0;

    bool overrun = false;
    std::uint32_t declaredSize = 0;
    std::uint64_t fileOffset = 0;
    zarnok::platform::OpenError openError = zarnok::platform::OpenError::None;
};
