// A structure-aware mutator for the model and import targets. Most mutations pick one chunk
// of one file of the input's content tree, mutate its payload with libFuzzer's own mutators
// and rewrite the size fields of that chunk and of every chunk around it, so the result still
// frames correctly and the mutation reaches the readers behind the framing. A few mutations
// work on the framing itself: delete, duplicate or re-label a chunk, give it an odd size, or
// add and drop whole files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "format/chunk_ids.h"
#include "fuzz/chunk_layout.h"
#include "fuzz/content_framing.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace zarnok::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Random = std::minstd_rand;

std::size_t Pick(Random& random, std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

// libFuzzer's mutators on a whole buffer, growing it by at most `room` bytes.
void MutateBytes(Bytes& bytes, std::size_t room) {
    const std::size_t size = bytes.size();
    if (size == 0 && room == 0)
        return;
    bytes.resize(size + room);
    if (size == 0)
        bytes[0] = 0;
    const std::size_t length =
        LLVMFuzzerMutate(bytes.data(), std::max<std::size_t>(size, 1), bytes.size());
    bytes.resize(length);
}

void MutateInsideChunk(Bytes& file, const std::vector<ChunkPlace>& chunks, std::size_t index,
                       std::size_t room) {
    const ChunkPlace& chunk = chunks[index];
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(chunk.payload);
    Bytes payload(begin, begin + static_cast<std::ptrdiff_t>(chunk.length));
    // A sub-chunk grows by a few hundred bytes at most, so it stays a plausible record.
    MutateBytes(payload, std::min<std::size_t>(room, 256));
    const std::int64_t delta =
        static_cast<std::int64_t>(payload.size()) - static_cast<std::int64_t>(chunk.length);
    file.erase(begin, begin + static_cast<std::ptrdiff_t>(chunk.length));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(chunk.payload), payload.begin(),
                payload.end());
    AdjustSizes(file, chunks, static_cast<int>(index), delta);
}

void DeleteChunk(Bytes& file, const std::vector<ChunkPlace>& chunks, std::size_t index) {
    const ChunkPlace& chunk = chunks[index];
    const std::size_t whole = 8 + chunk.length;
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(chunk.header),
               file.begin() + static_cast<std::ptrdiff_t>(chunk.header + whole));
    if (chunk.parent >= 0)
        AdjustSizes(file, chunks, chunk.parent, -static_cast<std::int64_t>(whole));
}

void DuplicateChunk(Bytes& file, const std::vector<ChunkPlace>& chunks, std::size_t index) {
    const ChunkPlace& chunk = chunks[index];
    const std::size_t whole = 8 + chunk.length;
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(chunk.header);
    const Bytes copy(begin, begin + static_cast<std::ptrdiff_t>(whole));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(chunk.header + whole), copy.begin(),
                copy.end());
    if (chunk.parent >= 0)
        AdjustSizes(file, chunks, chunk.parent, static_cast<std::int64_t>(whole));
}

void Relabel(Bytes& file, const ChunkPlace& chunk, Random& random) {
    static constexpr std::uint32_t kIds[] = {CHUNK_MESH_LIST,
                                             CHUNK_MESH_REFS,
                                             CHUNK_NAME_SUBST,
                                             MESH_CHUNK_HEADER,
                                             MESH_CHUNK_NAMES,
                                             MESH_CHUNK_STATIC_VERTS,
                                             MESH_CHUNK_INDICES,
                                             MESH_CHUNK_SKINNED_VERTS,
                                             0,
                                             kNoChunk};
    WriteLe32(file.data() + chunk.header, kIds[Pick(random, std::size(kIds))]);
}

// A declared size the framing cannot hold, or one that cuts the payload short.
void MisstateSize(Bytes& file, const ChunkPlace& chunk, Random& random) {
    const auto length = static_cast<std::uint32_t>(chunk.length);
    const std::uint32_t sizes[] = {0,          length + 1, length > 0 ? length - 1 : 1,
                                   0x7FFFFFFF, 0xFFFFFFF8, kNoChunk};
    WriteLe32(file.data() + chunk.header + 4, sizes[Pick(random, std::size(sizes))]);
}

void MutateFile(Bytes& file, std::size_t room, Random& random) {
    const std::vector<ChunkPlace> chunks = ListChunks(file);
    if (chunks.empty()) {
        MutateBytes(file, std::min<std::size_t>(room, 256));
        return;
    }
    const std::size_t index = Pick(random, chunks.size());
    const std::size_t whole = 8 + chunks[index].length;
    switch (Pick(random, 16)) {
        case 0:
            DeleteChunk(file, chunks, index);
            break;
        case 1:
            if (whole <= room)
                DuplicateChunk(file, chunks, index);
            break;
        case 2:
            Relabel(file, chunks[index], random);
            break;
        case 3:
            MisstateSize(file, chunks[index], random);
            break;
        default:
            MutateInsideChunk(file, chunks, index, room);
            break;
    }
}

std::size_t TotalSize(const std::vector<Bytes>& files) {
    std::size_t total = 0;
    for (const Bytes& file : files)
        total += file.size() + sizeof kFileSeparator;
    return total;
}

}  // namespace
}  // namespace zarnok::fuzz

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    using namespace zarnok::fuzz;
    Random random(seed);
    // One mutation in eight ignores the structure, so framing errors keep being explored.
    if (size == 0 || Pick(random, 8) == 0)
        return LLVMFuzzerMutate(data, size, maxSize);

    std::vector<Bytes> files;
    for (const auto segment : SplitSegments({data, size}))
        files.emplace_back(segment.begin(), segment.end());

    const std::size_t used = TotalSize(files);
    const std::size_t room = maxSize > used ? maxSize - used : 0;
    const std::size_t choice = Pick(random, 32);
    if (choice == 0 && files.size() <= kMaxMeshFiles && room > 0) {
        files.push_back(files[Pick(random, files.size())]);  // another file for references
    } else if (choice == 1 && files.size() > 1) {
        files.erase(files.begin() +
                    static_cast<std::ptrdiff_t>(1 + Pick(random, files.size() - 1)));
    } else {
        MutateFile(files[Pick(random, files.size())], room, random);
    }

    const Bytes joined = JoinSegments(files);
    if (joined.size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::copy(joined.begin(), joined.end(), data);
    return joined.size();
}
