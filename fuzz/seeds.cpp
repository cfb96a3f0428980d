// Writes the seed corpora: seeds.cpp MODEL_DIR DDS_DIR. Model seeds (for the model and the
// import targets) hold one minimal valid file per chunk kind and one file per malformed class
// the loader has to survive; texture seeds hold one small file per pixel format.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "format/chunk_ids.h"
#include "fuzz/chunk_layout.h"
#include "fuzz/content_framing.h"
#include "tests/support/chunk_writer.h"
#include "tests/texture/dds_writer.h"

namespace {

using testing_support::ChunkWriter;
using Bytes = std::vector<std::uint8_t>;
using Tree = std::vector<Bytes>;  // the model file, then mesh files f0, f1, ...

// Shape of one seed mesh. The defaults give one static triangle over three vertices, three names
// and no header chunk.
struct MeshShape {
    bool skinned = false;
    std::uint32_t vertexCount = 3;
    std::vector<std::uint16_t> indices = {0, 1, 2};
    std::vector<std::string> names = {"tex", "mat", "aux"};
    bool header = false;
};

// Writes one mesh chunk with id 0 holding the names chunk, one vertex chunk and the indices chunk,
// in that order. A 64-byte zero header chunk can come first. The caller must already have opened
// the mesh list, and the final End closes the mesh.
void WriteMesh(ChunkWriter& w, const MeshShape& shape) {
    w.Begin(0);
    if (shape.header)
        w.Begin(MESH_CHUNK_HEADER).Zeros(64).End();
    w.Begin(MESH_CHUNK_NAMES);
    for (const std::string& name : shape.names)
        w.Str(name);
    w.End();
    if (shape.skinned) {
        // The skinned chunk starts with two single bytes and 60 zero bytes before the vertex
        // count. Vertex i sits at x = i * 100 with its first weight at 255.
        w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(1).U8(0).Zeros(60).U32(shape.vertexCount);
        for (std::uint32_t i = 0; i < shape.vertexCount; ++i) {
            testing_support::SkinnedVertex v;
            v.x = static_cast<std::int16_t>(i * 100);
            v.weights[0] = 255;
            testing_support::WriteSkinnedVertex(w, v);
        }
    } else {
        // The static chunk starts with a zero word, then the vertex count; vertex i is written at
        // (i, 1, 0).
        w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(shape.vertexCount);
        for (std::uint32_t i = 0; i < shape.vertexCount; ++i)
            testing_support::WriteStaticVertex(w, {static_cast<float>(i), 1, 0});
    }
    w.End();
    // The index count is one 32-bit word, followed by 16-bit indices, so no index above 65535 can
    // be written.
    w.Begin(MESH_CHUNK_INDICES).U32(static_cast<std::uint32_t>(shape.indices.size()));
    for (std::uint16_t index : shape.indices)
        w.U16(index);
    w.End();
    w.End();
}

// A mesh-list chunk wrapped around one mesh. With the default shape this is the minimal static
// file most other seeds build on.
Bytes MeshFile(const MeshShape& shape = {}) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    WriteMesh(w, shape);
    w.End();
    return w.Take();
}

// A file whose reference chunk lists `strings`, followed by one mesh of its own.
Bytes ReferringFile(const std::vector<std::string>& strings, std::uint32_t count) {
    ChunkWriter w;
    // The count is written separately from the strings, so it can disagree with them, as in the
    // reference-count-too-large seed.
    w.Begin(CHUNK_MESH_REFS).U32(count);
    for (const std::string& s : strings)
        w.Str(s);
    w.End();
    // The mesh list follows the reference chunk at top level, so the file keeps a mesh of its own.
    w.Bytes(MeshFile());
    return w.Take();
}

Bytes ReferringFile(const std::vector<std::string>& strings) {
    return ReferringFile(strings, static_cast<std::uint32_t>(strings.size()));
}

// The minimal static file with one size field replaced: `field` counts chunks in file order
// (0 the mesh list, 1 the mesh, 2 the names, 3 the vertices, 4 the indices).
Bytes WithSizeField(int field, std::uint32_t size) {
    // ListChunks puts parents before children, which gives the field numbering described above.
    // at() throws if field is past the fifth chunk.
    Bytes file = MeshFile();
    const auto chunks = zarnok::fuzz::ListChunks(file);
    zarnok::fuzz::WriteLe32(file.data() + chunks.at(static_cast<std::size_t>(field)).header + 4,
                            size);
    return file;
}

Bytes MeshWithChunk(std::uint32_t id, const Bytes& payload, std::uint32_t declared) {
    ChunkWriter w;
    // Opens the list and the mesh; the chained End calls at the bottom close both.
    w.Begin(CHUNK_MESH_LIST).Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str("t").Str("m").Str("a").End();
    // Three vertices of 96 zero bytes in all, so the mesh is complete before the extra chunk.
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3).Zeros(96).End();
    w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
    // The extra chunk goes last in the mesh, after valid names, vertices and indices, so it can
    // repeat an earlier kind. A nonzero declared value is written in place of the real length, so
    // a declared size of 0 cannot be asked for.
    w.Begin(id).Bytes(payload);
    if (declared == 0)
        w.End();
    else
        w.EndWithSize(declared);
    w.End().End();
    return w.Take();
}

// Copies the word in host byte order.
Bytes Le32(std::uint32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::vector<std::pair<std::string, Tree>> ModelSeeds() {
    std::vector<std::pair<std::string, Tree>> seeds;
    seeds.push_back({"static-mesh", {MeshFile()}});
    seeds.push_back({"skinned-mesh", {MeshFile({.skinned = true})}});
    seeds.push_back({"mesh-header", {MeshFile({.header = true})}});
    seeds.push_back(
        {"two-triangles", {MeshFile({.vertexCount = 4, .indices = {0, 1, 2, 2, 1, 3}})}});
    // The model refers to "f0,f1_lod"; segments 1 and 2 provide f0 and f1.
    seeds.push_back({"references", {ReferringFile({"f0,f1_lod"}), MeshFile(), MeshFile()}});
    {
        ChunkWriter w;
        w.Begin(CHUNK_NAME_SUBST).Str("mat=renamed,tex=t2").End();
        w.Bytes(MeshFile());
        seeds.push_back({"substitution", {w.Take()}});
    }
    {
        ChunkWriter w;
        // A chunk with a 4-byte payload and an id outside the list the mutator relabels with,
        // placed before a valid mesh list.
        w.Begin(77).U32(1).End();
        w.Bytes(MeshFile());
        seeds.push_back({"unknown-chunk", {w.Take()}});
    }

    const Bytes valid = MeshFile();
    // The two cuts stop after 100 bytes and after 7 bytes; 7 is short of one 8-byte id-and-size
    // header.
    seeds.push_back({"prefix", {Bytes(valid.begin(), valid.begin() + 100)}});
    seeds.push_back({"short-prefix", {Bytes(valid.begin(), valid.begin() + 7)}});
    // Five seeds, one per size field of the minimal file, each set to 0xFFFFFFFF.
    for (int field = 0; field < 5; ++field) {
        seeds.push_back(
            {"size-ffffffff-" + std::to_string(field), {WithSizeField(field, 0xFFFFFFFF)}});
    }
    // The names chunk declares 0x1000 bytes, far more than its mesh holds.
    seeds.push_back({"nested-larger-than-parent", {WithSizeField(2, 0x1000)}});
    seeds.push_back({"static-count-overflow",
                     {MeshWithChunk(
                         MESH_CHUNK_STATIC_VERTS,
                         [] {
                             // The vertex payload is a zero word followed by the count 0x08000001,
                             // with no vertices after it.
                             Bytes b = Le32(0);
                             const Bytes c = Le32(0x08000001);
                             b.insert(b.end(), c.begin(), c.end());
                             return b;
                         }(),
                         0)}});
    seeds.push_back(
        {"index-count-overflow", {MeshWithChunk(MESH_CHUNK_INDICES, Le32(0x80000001), 0)}});
    seeds.push_back(
        {"skinned-table-too-long", {MeshWithChunk(MESH_CHUNK_SKINNED_VERTS, {255, 1, 2}, 0)}});
    // The triangles {0,1,3} and {0,1,65535} both use an index past the three vertices, so both
    // count as invalid.
    seeds.push_back({"indices-past-vertices", {MeshFile({.indices = {0, 1, 3, 0, 1, 65535}})}});
    // The last name has no terminating zero byte.
    seeds.push_back(
        {"name-without-nul", {MeshWithChunk(MESH_CHUNK_NAMES, {'a', 0, 'b', 0, 'c'}, 0)}});
    // A 40-byte header chunk, where WriteMesh writes 64 bytes.
    seeds.push_back({"short-header", {MeshWithChunk(MESH_CHUNK_HEADER, Bytes(40, 1), 0)}});
    // Segment 1 is f0, and both it and the model name f0, so f0 refers to itself.
    seeds.push_back({"self-reference", {ReferringFile({"f0"}), ReferringFile({"f0"})}});
    // The model refers to f0, f0 to f1, and f1 back to f0.
    seeds.push_back(
        {"two-file-cycle", {ReferringFile({"f0"}), ReferringFile({"f1"}), ReferringFile({"f0"})}});
    {
        // Segment i for i from 1 to 7 is f(i-1) and names f(i), and the last segment f7 is a plain
        // mesh. This gives the chain model, f0, ..., f7: nine files, the most an input names.
        Tree chain = {ReferringFile({"f0"})};
        for (std::size_t i = 1; i < zarnok::fuzz::kMaxMeshFiles; ++i)
            chain.push_back(ReferringFile({"f" + std::to_string(i)}));
        chain.push_back(MeshFile());
        seeds.push_back({"chain", chain});
    }
    {
        // Like the chain, but each file names its successor twice, so the number of reference
        // paths from the model to f7 is 2^8 = 256.
        Tree fan = {ReferringFile({"f0,f0"})};
        for (std::size_t i = 1; i < zarnok::fuzz::kMaxMeshFiles; ++i) {
            const std::string next = "f" + std::to_string(i);
            fan.push_back(ReferringFile({next + "," + next}));
        }
        fan.push_back(MeshFile());
        seeds.push_back({"fan-out", fan});
    }
    // Declares 0xFFFFFFFF references while listing one string.
    seeds.push_back({"reference-count-too-large", {ReferringFile({"f0"}, 0xFFFFFFFF), MeshFile()}});
    seeds.push_back({"empty-file", {Bytes{}}});
    // The model refers to f0, whose segment is empty; the next seed refers to f5, for which no
    // segment exists.
    seeds.push_back({"empty-mesh-file", {ReferringFile({"f0"}), Bytes{}}});
    seeds.push_back({"missing-mesh-file", {ReferringFile({"f5"})}});
    return seeds;
}

std::vector<std::pair<std::string, Bytes>> DdsSeeds() {
    using namespace texture_testing;
    std::vector<std::pair<std::string, Bytes>> seeds;
    // One BC1 block, reused as the payload of several seeds below.
    const Bytes bc1 = Bc1Block(0xF800, 0x001F, AllIndices(2));
    seeds.push_back({"dxt1", WriteDds({}, bc1)});
    // Eight 0xFF bytes followed by the 8-byte BC1 block make one 16-byte block, shared by the DXT5
    // and DXT3 seeds.
    Bytes bc3(8, 0xFF);
    bc3.insert(bc3.end(), bc1.begin(), bc1.end());
    seeds.push_back({"dxt5", WriteDds({.fourCc = FourCc("DXT5")}, bc3)});
    seeds.push_back({"dxt3", WriteDds({.fourCc = FourCc("DXT3")}, bc3)});
    // A 2x2 image at 32 bits per pixel takes 16 bytes; the rgb565 seed below at 16 bits takes 8.
    seeds.push_back({"rgba32", WriteDds({.width = 2,
                                         .height = 2,
                                         .pixelFlags = kPixelRgb | kPixelAlphaPixels,
                                         .fourCc = 0,
                                         .bitCount = 32,
                                         .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
                                        Bytes(16, 0x80))});
    seeds.push_back({"rgb565", WriteDds({.width = 2,
                                         .height = 2,
                                         .pixelFlags = kPixelRgb,
                                         .fourCc = 0,
                                         .bitCount = 16,
                                         .masks = {0xF800, 0x07E0, 0x001F, 0}},
                                        Bytes(8, 0x55))});
    seeds.push_back({"dx10-bc1", WriteDds({.dx10 = Dx10Header{.dxgiFormat = 71}}, bc1)});
    // Declares 8x8 but carries a single BC1 block, so the pixel data ends early.
    seeds.push_back({"truncated", WriteDds({.width = 8, .height = 8}, bc1)});
    return seeds;
}

// Reports whether the stream is still good after the write; any failure makes main return 1.
bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds MODEL_DIR DDS_DIR\n");
        return 2;
    }
    const std::filesystem::path modelDir = argv[1];
    const std::filesystem::path ddsDir = argv[2];
    std::filesystem::create_directories(modelDir);
    std::filesystem::create_directories(ddsDir);
    bool ok = true;
    // Each tree is joined with separators into one input, the form MakeContentTree splits again.
    for (const auto& [name, tree] : ModelSeeds())
        ok &= WriteFile(modelDir / name, zarnok::fuzz::JoinSegments(tree));
    for (const auto& [name, bytes] : DdsSeeds())
        ok &= WriteFile(ddsDir / name, bytes);
    return ok ? 0 : 1;
}
