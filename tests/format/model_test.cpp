/*
 * Tests for CZarnokModel's loading of chunked model files. Each test builds file bytes with the
 * ChunkWriter helpers and puts them in a CMemoryFileSource or on disk. It then checks which meshes
 * were kept, their decoded fields and the load report. A file is a run of top-level chunks: mesh
 * lists, reference lists and name substitution tables. A mesh chunk holds sub-chunks for its
 * header, names, vertices and indices. Referenced files are looked up as the content root plus
 * "meshes\" plus the item plus ".mesh". The expected offsets and budgets below are sums of 8-byte
 * chunk headers, 32-byte vertices and 2-byte indices.
 */
#include "format/model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "format/chunk_ids.h"
#include "platform/paths.h"
#include "tests/support/chunk_writer.h"
#include "tests/support/files.h"

namespace {

using testing_support::ChunkWriter;
using testing_support::StaticVertex;

// The path contains "\content\", so the content root is this prefix and referenced meshes resolve
// under kRoot + "meshes\".
const std::string kRoot = "D:\\game\\content\\";
const std::string kModelPath = kRoot + "meshes\\test.model";

// Writes a names sub-chunk of three NUL-terminated strings; Materials() reads the second back as
// the material. For "t", "before", "aux" the payload is 2 + 7 + 4 = 13 bytes.
void Names(ChunkWriter& w, const char* a, const char* b, const char* c) {
    w.Begin(MESH_CHUNK_NAMES).Str(a).Str(b).Str(c).End();
}

// Writes a static-vertex sub-chunk: a zero word, the count, then count 32-byte vertices whose x is
// x0 + i, so a position identifies its vertex. Three vertices give 8 + 96 payload bytes.
void StaticVerts(ChunkWriter& w, int count, float x0 = 0) {
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(count);
    for (int i = 0; i < count; ++i)
        testing_support::WriteStaticVertex(w, {x0 + i, 0, 0});
    w.End();
}

// Writes an index sub-chunk: a 32-bit count then 16-bit indices, 4 + 2n bytes. An empty list
// writes a count of 0.
void Indices(ChunkWriter& w, std::initializer_list<std::uint16_t> indices) {
    w.Begin(MESH_CHUNK_INDICES).U32(static_cast<std::uint32_t>(indices.size()));
    for (std::uint16_t i : indices)
        w.U16(i);
    w.End();
}

// A mesh chunk holding a triangle with the given names.
void Triangle(ChunkWriter& w, const char* texture = "t", const char* material = "m") {
    // The mesh chunk id is 0 here; other tests use ids 3 and 7 and those meshes load as well.
    w.Begin(0);
    Names(w, texture, material, "aux");
    StaticVerts(w, 3);
    Indices(w, {0, 1, 2});
    w.End();
}

// Wraps whatever mesh chunks the callback writes in one top-level mesh-list chunk and returns the
// finished bytes.
std::vector<std::uint8_t> MeshList(const std::function<void(ChunkWriter&)>& meshes) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    meshes(w);
    w.End();
    return w.Take();
}

// A count of 0 means "use the number of strings". A nonzero count is written as given, so a test
// can claim more strings than follow.
std::vector<std::uint8_t> References(std::initializer_list<const char*> strings,
                                     std::uint32_t count = 0) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_REFS).U32(count ? count : static_cast<std::uint32_t>(strings.size()));
    for (const char* s : strings)
        w.Str(s);
    w.End();
    return w.Take();
}

// Top-level chunks lie end to end, so concatenating finished chunks forms one file.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A directory under the system's temporary directory, removed with everything in it however the
// test ends.
struct TemporaryDirectory {
    std::filesystem::path path;
    explicit TemporaryDirectory(const std::string& prefix)
        : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {}
    ~TemporaryDirectory() { std::filesystem::remove_all(path); }
    // Copying is deleted so that only one object removes the directory.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
};

// Pairs an in-memory file source with a model that points at it. files is declared first, so it is
// built before the model and destroyed after it.
struct Fixture {
    CMemoryFileSource files;
    CZarnokModel model;
    Fixture() { model.SetFileSource(&files); }
    // Stores a referenced mesh where a reference item of that name resolves: kRoot + "meshes\" +
    // name + ".mesh".
    void Mesh(const std::string& name, std::vector<std::uint8_t> bytes) {
        files.Add(kRoot + "meshes\\" + name + ".mesh", std::move(bytes));
    }
    // Stores the model file's bytes and loads it. lods decides whether level-of-detail references
    // are followed.
    bool Load(std::vector<std::uint8_t> bytes, bool lods = false) {
        files.Add(kModelPath, std::move(bytes));
        return model.Load(kModelPath, lods);
    }
    // Collects names[1] of each kept mesh in order. The tests use it to see which meshes survived
    // and in what order.
    std::vector<std::string> Materials() const {
        std::vector<std::string> names;
        for (int i = 0; i < model.MeshCount(); ++i)
            names.push_back(model.MeshAt(i).names[1]);
        return names;
    }
};

TEST(Model, MinimalFileOfOneTriangle) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST).Begin(7);
    Names(w, "a", "b", "c");
    StaticVerts(w, 3);
    Indices(w, {0, 1, 2});
    w.End().End();
    // The total is 8 (list) + 8 (mesh) + 8+6 (names) + 8+8+96 (vertices) + 8+4+6 (indices) = 160.
    // This checks the helpers' layout before the load.
    ASSERT_EQ(w.Size(), 160u);
    Fixture f;
    ASSERT_TRUE(f.Load(w.Take()));
    ASSERT_EQ(f.model.MeshCount(), 1);
    const CModelMesh& mesh = f.model.MeshAt(0);
    EXPECT_EQ(mesh.vertexCount, 3u);
    EXPECT_EQ(mesh.indexCount, 3u);
    EXPECT_EQ(mesh.names[0], "a");
    EXPECT_EQ(mesh.names[1], "b");
    EXPECT_EQ(mesh.names[2], "c");
    // StaticVerts gives vertex i an x of i, so the third vertex has x 2.
    EXPECT_EQ(mesh.vertices[2].position[0], 2.0f);
    EXPECT_EQ(mesh.invalidTriangles, 0u);
    // The base path is everything up to and including the model path's "\content\".
    EXPECT_EQ(f.model.BasePath(), kRoot);
}

// One row of the retention table: a label, the sub-chunks written after the names, and whether the
// mesh should be kept.
struct MeshCase {
    const char* what;
    std::function<void(ChunkWriter&)> body;  // the sub-chunks of one mesh
    bool retained;
};

TEST(Model, WhichMeshesAreRetained) {
    const MeshCase cases[] = {
        {"complete",
         [](ChunkWriter& w) {
             // The comma operator runs the writers left to right, so the vertices come before the
             // indices.
             StaticVerts(w, 3), Indices(w, {0, 1, 2});
         },
         true},
        {"no index chunk", [](ChunkWriter& w) { StaticVerts(w, 3); }, false},
        {"index count 0", [](ChunkWriter& w) { StaticVerts(w, 3), Indices(w, {}); }, false},
        {"no vertex chunk",
         [](ChunkWriter& w) {
             Indices(w, {0, 1, 2});
         },
         false},
        {"only names", [](ChunkWriter& w) { Names(w, "a", "b", "c"); }, false},
        {"count-0 vertices after filled ones",
         [](ChunkWriter& w) {
             // The later count-0 vertex chunk replaces the filled one, which leaves the mesh with
             // no vertices.
             StaticVerts(w, 3), Indices(w, {0, 1, 2}), StaticVerts(w, 0);
         },
         false},
        {"sub-chunk -1 ends the mesh after complete data",
         [](ChunkWriter& w) {
             StaticVerts(w, 3), Indices(w, {0, 1, 2});
             // Id 0xFFFFFFFF ends the mesh's sub-chunks. The 10-byte header after it would
             // otherwise get the mesh discarded, as the 63-byte row shows.
             w.Begin(0xFFFFFFFF).End();
             w.Begin(MESH_CHUNK_HEADER).Zeros(10).End();  // never read
         },
         true},
        {"sub-chunk -1 before the indices",
         [](ChunkWriter& w) {
             StaticVerts(w, 3);
             // The indices come after the end marker and are not read, so the mesh has vertices
             // only.
             w.Begin(0xFFFFFFFF).End();
             Indices(w, {0, 1, 2});
         },
         false},
        {"unknown sub-chunk ids are skipped",
         [](ChunkWriter& w) {
             // An unknown id with a 4-byte payload sits before the data and must be stepped over
             // by its size.
             w.Begin(42).U32(1).End();
             StaticVerts(w, 3), Indices(w, {0, 1, 2});
         },
         true},
        {"header shorter than 64 bytes",
         [](ChunkWriter& w) {
             // One byte short of the 64 bytes the header needs.
             w.Begin(MESH_CHUNK_HEADER).Zeros(63).End();
             StaticVerts(w, 3), Indices(w, {0, 1, 2});
         },
         false},
        {"names without a third NUL",
         [](ChunkWriter& w) {
             // Raw writes "c" with no terminating NUL, so the third name is not closed within its
             // chunk.
             w.Begin(MESH_CHUNK_NAMES).Str("a").Str("b").Raw("c", 1).End();
             StaticVerts(w, 3), Indices(w, {0, 1, 2});
         },
         false},
        {"static count larger than the payload",
         [](ChunkWriter& w) {
             // Four vertices need 128 bytes, but only 96 follow.
             w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(4).Zeros(3 * 32).End();
             Indices(w, {0, 1, 2});
         },
         false},
        {"static count whose byte size overflows 32 bits",
         [](ChunkWriter& w) {
             // 0x08000001 × 32 = 0x100000020, which wraps to 32 in 32 bits. That is exactly the
             // number of bytes supplied, so a size check done in 32-bit arithmetic would pass.
             w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(0x08000001u).Zeros(32).End();
             Indices(w, {0, 1, 2});
         },
         false},
        {"vertex chunk without its count",
         [](ChunkWriter& w) {
             // Only the leading zero word is present; the count field is cut off.
             w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).End();
             Indices(w, {0, 1, 2});
         },
         false},
        {"index count larger than the payload",
         [](ChunkWriter& w) {
             StaticVerts(w, 3);
             // The count claims 0xFFFFFFFF indices, but only three follow.
             w.Begin(MESH_CHUNK_INDICES).U32(0xFFFFFFFFu).U16(0).U16(1).U16(2).End();
         },
         false},
        {"skinned tables longer than the payload",
         [](ChunkWriter& w) {
             // The leading byte gives the number of tables, which take that many bytes plus 60
             // each. 255 tables need 255 + 15300 bytes, but only 315 follow before the count.
             w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(255).Zeros(255 + 60).U32(0).End();
             Indices(w, {0, 1, 2});
         },
         false},
        {"skinned count larger than the payload",
         [](ChunkWriter& w) {
             // One table fits (1 + 60 bytes). The vertex count 0xFFFFFFFF is then backed by only
             // 96 bytes, three 32-byte vertices.
             w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(1).Zeros(1 + 60).U32(0xFFFFFFFFu).Zeros(96);
             w.End();
             Indices(w, {0, 1, 2});
         },
         false},
        {"skinned vertices after their tables",
         [](ChunkWriter& w) {
             // Two tables take 2 + 120 bytes. A count of 3 then has exactly 96 bytes after it, so
             // the vertices must be read from after the tables.
             w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(2).Zeros(2 + 120).U32(3).Zeros(96).End();
             Indices(w, {0, 1, 2});
         },
         true},
    };
    for (const MeshCase& c : cases) {
        Fixture f;
        // Each row's sub-chunks follow a names chunk inside the file's only mesh. Load's result
        // therefore follows whether that mesh is kept.
        const bool loaded = f.Load(MeshList([&](ChunkWriter& w) {
            w.Begin(0);
            Names(w, "t", "first", "x");
            c.body(w);
            w.End();
        }));
        EXPECT_EQ(loaded, c.retained) << c.what;
        EXPECT_EQ(f.model.MeshCount(), c.retained ? 1 : 0) << c.what;
        // A discarded mesh leaves one report entry; a kept one leaves none.
        EXPECT_EQ(f.model.Report().discarded.size(), c.retained ? 0u : 1u) << c.what;
    }
}

TEST(Model, DamagedMeshIsDiscardedAndItsNeighboursKept) {
    Fixture f;
    ASSERT_TRUE(f.Load(MeshList([](ChunkWriter& w) {
        Triangle(w, "t", "before");
        w.Begin(0);
        // Claims 1000 indices with only one present, so only this middle mesh is dropped.
        w.Begin(MESH_CHUNK_INDICES).U32(1000).U16(0).End();
        w.End();
        Triangle(w, "t", "after");
    })));
    EXPECT_EQ(f.Materials(), (std::vector<std::string>{"before", "after"}));
    ASSERT_EQ(f.model.Report().discarded.size(), 1u);
    // The mesh list header, then the first mesh: its header, names, vertices and indices.
    EXPECT_EQ(f.model.Report().discarded[0].offset, 8u + 8 + (8 + 13) + (8 + 8 + 96) + (8 + 4 + 6));
    EXPECT_EQ(f.model.Report().discarded[0].file, kModelPath);
}

TEST(Model, LaterSubChunksReplaceEarlierOnes) {
    Fixture f;
    ASSERT_TRUE(f.Load(MeshList([](ChunkWriter& w) {
        w.Begin(3);
        // 70 header bytes holding 0..69; only the first 64 are stored, so header[63] is 63.
        w.Begin(MESH_CHUNK_HEADER);
        for (int i = 0; i < 70; ++i)
            w.U8(static_cast<std::uint8_t>(i));
        w.End();
        Names(w, "a", "b", "c");
        // A second names chunk replaces the first; its fourth string is not stored.
        w.Begin(MESH_CHUNK_NAMES).Str("d").Str("e").Str("f").Str("ignored").End();
        StaticVerts(w, 3, 0);
        // Replaces the three vertices. x starts at 10 so the test can tell which chunk won.
        StaticVerts(w, 4, 10);
        Indices(w, {0, 1, 2});
        // The six-index chunk replaces the three-index one; its first index, 3, is what the test
        // checks.
        Indices(w, {3, 2, 1, 0, 1, 2});
        w.End();
    })));
    const CModelMesh& mesh = f.model.MeshAt(0);
    EXPECT_EQ(mesh.header[0], 0);
    EXPECT_EQ(mesh.header[63], 63);
    EXPECT_EQ(mesh.names[0], "d");
    EXPECT_EQ(mesh.names[2], "f");
    EXPECT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.vertices[0].position[0], 10.0f);
    EXPECT_EQ(mesh.indexCount, 6u);
    EXPECT_EQ(mesh.indices[0], 3);
}

TEST(Model, OnlyTopLevelMeshListsAreRead) {
    ChunkWriter w;
    // The mesh list sits inside an unknown top-level chunk, so it is never reached and no mesh
    // loads.
    w.Begin(100);
    w.Begin(CHUNK_MESH_LIST);
    Triangle(w);
    w.End().End();
    Fixture f;
    EXPECT_FALSE(f.Load(w.Take()));
}

TEST(Model, MeshListEndsAtChunkIdMinusOne) {
    Fixture f;
    ASSERT_TRUE(f.Load(MeshList([](ChunkWriter& w) {
        Triangle(w, "t", "kept");
        // Id 0xFFFFFFFF also ends a mesh list, so the triangle after it is not read.
        w.Begin(0xFFFFFFFF).End();
        Triangle(w, "t", "unread");
    })));
    EXPECT_EQ(f.Materials(), (std::vector<std::string>{"kept"}));
}

TEST(Model, IndicesPastTheVerticesAreCountedPerTriangle) {
    Fixture f;
    ASSERT_TRUE(f.Load(MeshList([](ChunkWriter& w) {
        w.Begin(0);
        StaticVerts(w, 3);
        // Ten indices make three whole triangles. (0,1,2) is valid; (0,3,1) and (2,1,65535) each
        // hold an index not below the vertex count of 3. The tenth index is left over.
        Indices(w, {0, 1, 2, 0, 3, 1, 2, 1, 65535, 0});  // last index is not a whole triangle
        w.End();
    })));
    const CModelMesh& mesh = f.model.MeshAt(0);
    EXPECT_EQ(mesh.invalidTriangles, 2u);
    EXPECT_TRUE(mesh.TriangleValid(0));
    EXPECT_FALSE(mesh.TriangleValid(1));
    EXPECT_FALSE(mesh.TriangleValid(2));
}

TEST(Model, ReferencesLoadIntoTheSameListInOrder) {
    Fixture f;
    f.Mesh("body", MeshList([](ChunkWriter& w) { Triangle(w, "t", "body"); }));
    f.Mesh("body_lod1", MeshList([](ChunkWriter& w) { Triangle(w, "t", "body_lod1"); }));
    // One item string names two files; body_lod1 is read only when levels of detail are requested.
    // A referenced file's meshes land where its reference chunk sits among the model's chunks.
    const auto model = Concat({MeshList([](ChunkWriter& w) { Triangle(w, "t", "own"); }),
                               References({"body,body_lod1"}),
                               MeshList([](ChunkWriter& w) { Triangle(w, "t", "last"); })});
    ASSERT_TRUE(f.Load(model, false));
    EXPECT_EQ(f.Materials(), (std::vector<std::string>{"own", "body", "last"}));

    Fixture withLods;
    withLods.Mesh("body", MeshList([](ChunkWriter& w) { Triangle(w, "t", "body"); }));
    withLods.Mesh("body_lod1", MeshList([](ChunkWriter& w) { Triangle(w, "t", "body_lod1"); }));
    ASSERT_TRUE(withLods.Load(model, true));
    EXPECT_EQ(withLods.Materials(), (std::vector<std::string>{"own", "body", "body_lod1", "last"}));
}

// A load keeps meshes until its budget of records or of their bytes would be passed; that mesh,
// every later one and every later referenced file are refused and reported.
TEST(Model, MeshBudgetKeepsTheFirstMeshesAndReportsTheRest) {
    // One triangle as the byte budget counts it: 3 vertices × 32 + 3 indices × 2 = 102. A budget
    // of exactly 306 keeps three meshes, and 305 keeps two.
    constexpr std::uint64_t kTriangleBytes = 3 * 32 + 3 * 2;
    const struct {
        const char* what;
        std::size_t records;
        std::uint64_t bytes;
        std::vector<std::string> kept;
    } cases[] = {
        {"no budget reached",
         kMaxMeshRecords,
         kMaxMeshBytes,
         {"own0", "own1", "a0", "a1", "a2", "b0"}},
        {"three records", 3, kMaxMeshBytes, {"own0", "own1", "a0"}},
        {"the bytes of three records", kMaxMeshRecords, 3 * kTriangleBytes, {"own0", "own1", "a0"}},
        {"a byte short of three records",
         kMaxMeshRecords,
         3 * kTriangleBytes - 1,
         {"own0", "own1"}},
    };
    // The file holds own0 and own1, then references aa (a0, a1, a2) and bb (b0): six meshes in
    // all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.model.SetLoadLimits({.maxMeshRecords = c.records, .maxMeshBytes = c.bytes});
        f.Mesh("aa", MeshList([](ChunkWriter& w) {
                   for (const char* name : {"a0", "a1", "a2"})
                       Triangle(w, "t", name);
               }));
        f.Mesh("bb", MeshList([](ChunkWriter& w) { Triangle(w, "t", "b0"); }));
        ASSERT_TRUE(f.Load(Concat({MeshList([](ChunkWriter& w) {
                                       Triangle(w, "t", "own0");
                                       Triangle(w, "t", "own1");
                                   }),
                                   References({"aa"}), References({"bb"})})));
        EXPECT_EQ(f.Materials(), c.kept);

        const CLoadReport& report = f.model.Report();
        // Fewer than six kept means a limit was hit. With three kept, a1 and a2 are discarded;
        // with two kept, a0 is discarded too.
        const bool reached = c.kept.size() < 6;
        // The meshes of aa left out, each with the budget as its reason; bb not even opened.
        EXPECT_EQ(report.discarded.size(), reached ? 5 - c.kept.size() : 0u);
        for (const CMeshDiscard& d : report.discarded) {
            EXPECT_EQ(d.file, kRoot + "meshes\\aa.mesh");
            EXPECT_NE(d.reason.find("budget"), std::string::npos) << d.reason;
        }
        // The report lists the model, aa and bb in the order they were reached.
        ASSERT_EQ(report.files.size(), 3u);
        EXPECT_EQ(report.files[2].path, kRoot + "meshes\\bb.mesh");
        EXPECT_EQ(report.files[2].outcome, reached ? CFileOutcome::OverBudget : CFileOutcome::Read);
    }
}

TEST(Model, ReferenceStringRules) {
    Fixture f;
    for (const char* name : {"a", "b", "bc", "xy"}) {
        f.Mesh(name, MeshList([name](ChunkWriter& w) { Triangle(w, "t", name); }));
    }
    // A file with an empty name, reached by the empty item between the two commas of "a,,bc".
    f.files.Add(kRoot + "meshes\\.mesh",
                MeshList([](ChunkWriter& w) { Triangle(w, "t", "empty"); }));
    // "x" is too short; "a,b" loads a only; "a,,bc" tries a, ".mesh", bc; "missing" is skipped.
    ASSERT_TRUE(f.Load(References({"x", "a,b", "a,,bc", "missing,xy"})));
    EXPECT_EQ(f.Materials(), (std::vector<std::string>{"a", "a", "empty", "bc", "xy"}));
    const auto& files = f.model.Report().files;
    // The missing file still appears in the report, marked as not opened, and loading goes on to
    // xy.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const CFileRecord& r) {
        return r.outcome == CFileOutcome::NotOpened && r.path == kRoot + "meshes\\missing.mesh";
    }));
}

// Whether a reference is a level of detail is decided by the item as the file lists it: the
// user's own folders (a tree under my_lodge\content\) do not make every reference one.
TEST(Model, LevelOfDetailIsDecidedByTheReferenceItemAlone) {
    // x_lod and my_lodge both contain "_lod", yet with lods off only body loads in either tree.
    for (const std::string root : {"D:\\my_lodge\\content\\", "D:\\x_lod\\content\\"}) {
        SCOPED_TRACE(root);
        CMemoryFileSource files;
        for (const char* name : {"body", "body_lod1", "far_lod\\arm"})
            files.Add(root + "meshes\\" + name + ".mesh",
                      MeshList([name](ChunkWriter& w) { Triangle(w, "t", name); }));
        files.Add(root + "meshes\\m.model", References({"body,body_lod1,far_lod\\arm"}));
        for (const bool lods : {false, true}) {
            CZarnokModel model;
            model.SetFileSource(&files);
            ASSERT_TRUE(model.Load(root + "meshes\\m.model", lods));
            std::vector<std::string> read;
            for (int i = 0; i < model.MeshCount(); ++i)
                read.push_back(model.MeshAt(i).MaterialName());
            // body_lod1 and far_lod\arm both count as levels of detail, the second through its
            // folder part.
            const std::vector<std::string> expected =
                lods ? std::vector<std::string>{"body", "body_lod1", "far_lod\\arm"}
                     : std::vector<std::string>{"body"};
            EXPECT_EQ(read, expected);
        }
    }
}

// A reference that is absolute or climbs out with ".." is refused and reported, and nothing is
// opened for it, even where a file of that name exists.
TEST(Model, ReferencesLeavingTheContentTreeAreRefused) {
    Fixture f;
    f.Mesh("body", MeshList([](ChunkWriter& w) { Triangle(w, "t", "body"); }));
    const std::string outside = "D:\\game\\outside.mesh";
    f.files.Add(outside, MeshList([](ChunkWriter& w) { Triangle(w, "t", "outside"); }));
    // A file sits where the drive-letter item would land if simply appended to the meshes folder.
    // Its absence from the result shows the item was refused, not merely missing.
    f.files.Add(kRoot + "meshes\\D:\\game\\outside.mesh",
                MeshList([](ChunkWriter& w) { Triangle(w, "t", "drive"); }));
    ASSERT_TRUE(f.Load(References({"..\\..\\outside,body,D:\\game\\outside"})));
    EXPECT_EQ(f.Materials(), std::vector<std::string>{"body"});
    const auto& files = f.model.Report().files;
    ASSERT_EQ(files.size(), 4u);
    // files[0] is the model itself. The refused item is still reported with the path it would have
    // had.
    EXPECT_EQ(files[1].path, kRoot + "meshes\\..\\..\\outside.mesh");
    EXPECT_EQ(files[1].outcome, CFileOutcome::OutsideContentTree);
    EXPECT_EQ(files[2].outcome, CFileOutcome::Read);
    EXPECT_EQ(files[3].outcome, CFileOutcome::OutsideContentTree);
}

TEST(Model, ReferencesWithoutContentRootAreRelative) {
    CMemoryFileSource files;
    // m.model has no "\content\" in its path, so the root is empty and "body" resolves to
    // "meshes\body.mesh".
    files.Add("meshes\\body.mesh", MeshList([](ChunkWriter& w) { Triangle(w); }));
    files.Add("m.model", References({"body,"}));
    CZarnokModel model;
    model.SetFileSource(&files);
    EXPECT_TRUE(model.Load("m.model", false));
}

TEST(Model, ReferenceCountLargerThanItsStrings) {
    Fixture f;
    f.Mesh("ab", MeshList([](ChunkWriter& w) { Triangle(w); }));
    // The count field claims 0xFFFFFFFF strings, but the one string present is read and its mesh
    // loads.
    EXPECT_TRUE(f.Load(References({"ab,"}, 0xFFFFFFFFu)));
    EXPECT_EQ(f.model.MeshCount(), 1);
}

TEST(Model, ReferenceCyclesAndRunawayChainsEnd) {
    // A file that references itself, and a two-file cycle: each file is read once per chain.
    Fixture self;
    self.Mesh("self",
              Concat({MeshList([](ChunkWriter& w) { Triangle(w); }), References({"self,"})}));
    EXPECT_TRUE(self.Load(References({"self,"})));
    EXPECT_EQ(self.model.MeshCount(), 1);

    Fixture pair;
    pair.Mesh("aa", Concat({MeshList([](ChunkWriter& w) { Triangle(w, "t", "aa"); }),
                            References({"bb,"})}));
    pair.Mesh("bb", Concat({MeshList([](ChunkWriter& w) { Triangle(w, "t", "bb"); }),
                            References({"aa,"})}));
    EXPECT_TRUE(pair.Load(References({"aa,"})));
    EXPECT_EQ(pair.Materials(), (std::vector<std::string>{"aa", "bb"}));

    // A chain of thousands of files stops at the depth limit.
    Fixture chain;
    for (int i = 0; i < 3000; ++i) {
        const std::string next = "c" + std::to_string(i + 1) + ",";
        chain.Mesh("c" + std::to_string(i), Concat({MeshList([](ChunkWriter& w) { Triangle(w); }),
                                                    References({next.c_str()})}));
    }
    EXPECT_TRUE(chain.Load(References({"c0,"})));
    // Each chain file adds one triangle, so the mesh count equals the number of files followed
    // before the depth limit.
    EXPECT_EQ(chain.model.MeshCount(), kMaxReferenceDepth);

    // A fan-out (each file references the next one twice) stops at the file limit.
    Fixture fan;
    for (int i = 0; i < 20; ++i) {
        const std::string next = "f" + std::to_string(i + 1);
        const std::string twice = next + "," + next;
        // Each file lists the next one twice, so without the file limit the reads would double at
        // every level.
        fan.Mesh("f" + std::to_string(i), Concat({MeshList([](ChunkWriter& w) { Triangle(w); }),
                                                  References({twice.c_str()})}));
    }
    EXPECT_TRUE(fan.Load(References({"f0,"})));
    // The top-level model file holds only references, so the expected mesh count is one below the
    // file limit.
    EXPECT_EQ(static_cast<std::size_t>(fan.model.MeshCount()), kMaxFilesPerLoad - 1);
}

TEST(Model, SubstitutionsRenameNamesReadAfterThem) {
    auto subst = [](const char* list) {
        ChunkWriter w;
        // A substitution chunk holds one NUL-terminated string of comma-separated from=to pairs.
        w.Begin(CHUNK_NAME_SUBST).Str(list).End();
        return w.Take();
    };
    Fixture f;
    ASSERT_TRUE(f.Load(Concat({
        MeshList([](ChunkWriter& w) { Triangle(w, "old", "old"); }),
        subst("old=new,other=x,a=b=c,noequals,b=c,a2=b"),
        MeshList([](ChunkWriter& w) {
            Triangle(w, "old", "other");
            Triangle(w, "a", "a2");
            // An empty material name and the aux name pass through unchanged.
            Triangle(w, "noequals", "");
        }),
    })));
    ASSERT_EQ(f.model.MeshCount(), 4);
    EXPECT_EQ(f.model.MeshAt(0).names[0], "old");  // read before the table
    EXPECT_EQ(f.model.MeshAt(1).names[0], "new");
    EXPECT_EQ(f.model.MeshAt(1).names[1], "x");
    EXPECT_EQ(f.model.MeshAt(2).names[0], "b=c");
    EXPECT_EQ(f.model.MeshAt(2).names[1], "b");  // not looked up again
    EXPECT_EQ(f.model.MeshAt(3).names[0], "noequals");
    EXPECT_EQ(f.model.MeshAt(3).names[2], "aux");
}

TEST(Model, FileWithOnlyReferencesLoadsTheReferencedMeshes) {
    Fixture f;
    f.Mesh("body", MeshList([](ChunkWriter& w) { Triangle(w, "t", "body"); }));
    EXPECT_TRUE(f.Load(References({"body,"})));
    EXPECT_EQ(f.Materials(), (std::vector<std::string>{"body"}));
}

TEST(Model, LoadFromDiskMapsHostPathsCaseInsensitively) {
    namespace fs = std::filesystem;
    const TemporaryDirectory temporary("zarnok_model_test_");
    const fs::path& dir = temporary.path;
    // Two trees differ only in case. The file sits under lowercase content\MESHES, and its
    // reference "body" must still find Body.MESH.
    fs::create_directories(dir / "Content" / "Meshes");
    fs::create_directories(dir / "content");  // "\content\" must match as written for the root
    fs::create_directories(dir / "content" / "MESHES");
    testing_support::WriteFile(dir / "content" / "MESHES" / "Body.MESH",
                               MeshList([](ChunkWriter& w) { Triangle(w); }));
    testing_support::WriteFile(dir / "content" / "MESHES" / "m.model", References({"body,"}));
    // A zero-byte model, for the Empty open error.
    testing_support::WriteFile(dir / "content" / "MESHES" / "empty.model", {});

    const std::string model =
        zarnok::platform::HostPath((dir / "content" / "MESHES" / "m.model").string());
    CZarnokModel loaded;
    EXPECT_TRUE(loaded.Load(model, false));
    // The root runs through "content" plus a backslash, taken from the path as given.
    EXPECT_EQ(loaded.BasePath(), zarnok::platform::HostPath((dir / "content").string()) + "\\");

    CZarnokModel missing, empty, directory;
    // A nonexistent file, a zero-byte file and a directory each fail with their own OpenError.
    EXPECT_FALSE(missing.Load(zarnok::platform::HostPath((dir / "nothing.model").string()), false));
    EXPECT_EQ(missing.OpenError(), zarnok::platform::OpenError::NotFound);
    EXPECT_FALSE(empty.Load(
        zarnok::platform::HostPath((dir / "content" / "MESHES" / "empty.model").string()), false));
    EXPECT_EQ(empty.OpenError(), zarnok::platform::OpenError::Empty);
    EXPECT_FALSE(directory.Load(zarnok::platform::HostPath(dir.string()), false));
    EXPECT_EQ(directory.OpenError(), zarnok::platform::OpenError::IsDirectory);
}

// A file of several MiB lets the pages already read go during the load; what the records and
// the chunks after the mesh list hold must be what the bytes in memory give.
TEST(Model, LargeFileFromDiskReadsLikeItsBytesInMemory) {
    namespace fs = std::filesystem;
    constexpr int kMeshes = 40;
    constexpr int kVertices = 4000;  // 128 KB a mesh, 5 MB in all
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (int m = 0; m < kMeshes; ++m) {
        w.Begin(0);
        Names(w, "t", ("mesh" + std::to_string(m)).c_str(), "aux");
        StaticVerts(w, kVertices, static_cast<float>(m * kVertices));
        // Three indices reaching the last vertex, so each large mesh is kept.
        Indices(w, {0, 1, kVertices - 1});
        w.End();
    }
    w.End();
    // The chunks after the large list must still read correctly: this substitution renames the
    // material of the triangle that follows.
    w.Begin(CHUNK_NAME_SUBST).Str("mesh0=renamed").End();
    w.Begin(CHUNK_MESH_LIST);
    Triangle(w, "t", "mesh0");
    w.End();
    const std::vector<std::uint8_t> bytes = w.Take();

    const TemporaryDirectory temporary("zarnok_large_");
    const fs::path& dir = temporary.path;
    fs::create_directories(dir / "content" / "meshes");
    const fs::path file = dir / "content" / "meshes" / "large.model";
    testing_support::WriteFile(file, bytes);
    CZarnokModel fromDisk;
    ASSERT_TRUE(fromDisk.Load(zarnok::platform::HostPath(file.string()), false));

    Fixture inMemory;
    // The same bytes read through the in-memory source are what the disk load is compared against.
    ASSERT_TRUE(inMemory.Load(bytes));
    ASSERT_EQ(fromDisk.MeshCount(), kMeshes + 1);
    ASSERT_EQ(inMemory.model.MeshCount(), kMeshes + 1);
    for (int m = 0; m < fromDisk.MeshCount(); ++m) {
        const CModelMesh& a = fromDisk.MeshAt(m);
        const CModelMesh& b = inMemory.model.MeshAt(m);
        ASSERT_EQ(a.vertexCount, b.vertexCount) << m;
        EXPECT_EQ(a.names[1], b.names[1]) << m;
        EXPECT_EQ(a.vertices[a.vertexCount - 1].position[0],
                  b.vertices[b.vertexCount - 1].position[0])
            << m;
        // Every 97th vertex of the 40 large meshes is checked against the x that StaticVerts
        // wrote, m × 4000 + v. The condition m < kMeshes skips the final triangle.
        for (std::uint32_t v = 0; m < kMeshes && v < a.vertexCount; v += 97)
            ASSERT_EQ(a.vertices[v].position[0], static_cast<float>(m * kVertices + v)) << m;
    }
    // The last mesh, read after the substitution chunk, has mesh0 replaced by renamed.
    EXPECT_EQ(fromDisk.MeshAt(kMeshes).names[1], "renamed");
}

}  // namespace
