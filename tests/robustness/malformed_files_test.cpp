// Runs the zarnok program on malformed files and file-system oddities and checks that every
// run ends on its own, quickly, with a small footprint, and either succeeds or fails with
// exactly one line naming the file and the reason.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/chunk_ids.h"
#include "tests/support/chunk_writer.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::ChunkWriter;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr long kMemoryLimitKb = 256 * 1024;
constexpr const char* kNoMeshes =
    "no meshes in it (not a model file, or every mesh is empty or damaged)";

struct Expectation {
    int exitStatus = 0;
    std::string reason;  // for exit 1: what follows "zarnok: FILE: " (inspect)
};

Expectation Loads() {
    return {0, ""};
}
Expectation Fails(std::string reason) {
    return {1, std::move(reason)};
}

// The 160-byte minimal file: one mesh list holding one mesh with names 'a', 'b', 'c', three
// static vertices and the triangle 0, 1, 2.
Bytes MinimalFile() {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST).Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str("a").Str("b").Str("c").End();
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
    for (int i = 0; i < 3; ++i)
        testing_support::WriteStaticVertex(w, {static_cast<float>(i), 0, 0});
    w.End();
    w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
    w.End().End();
    return w.Take();
}

// A mesh file with one valid mesh and, before it, a reference chunk with `count` (default:
// the number of strings) and the strings.
Bytes Referring(const std::vector<std::string>& strings, std::int64_t count = -1) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_REFS)
        .U32(count < 0 ? static_cast<std::uint32_t>(strings.size())
                       : static_cast<std::uint32_t>(count));
    for (const std::string& s : strings)
        w.Str(s);
    w.End();
    w.Bytes(MinimalFile());
    return w.Take();
}

// One mesh with valid names, vertices and indices plus one extra sub-chunk given raw.
Bytes MeshWith(std::uint32_t id, const Bytes& payload, bool withVertices = true) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST).Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str("a").Str("b").Str("c").End();
    if (withVertices)
        w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3).Zeros(96).End();
    w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
    w.Begin(id).Bytes(payload).End();
    w.End().End();
    return w.Take();
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
    ChunkWriter w;
    for (std::uint32_t word : words)
        w.U32(word);
    return w.Take();
}

Bytes WithSizeAt(Bytes file, std::size_t offset, std::uint32_t size) {
    std::memcpy(file.data() + offset, &size, 4);
    return file;
}

// A successful import may still remark on what it could not find (textures); each remark is
// a line of its own, and none is a failure.
void ExpectOnlyNotices(const std::string& errorOutput) {
    std::size_t start = 0;
    while (start < errorOutput.size()) {
        const std::size_t end = errorOutput.find('\n', start);
        ASSERT_NE(end, std::string::npos) << errorOutput;
        const std::string line = errorOutput.substr(start, end - start);
        EXPECT_EQ(line.rfind("zarnok: ", 0), 0u) << line;
        EXPECT_EQ(line.find("failed"), std::string::npos) << line;
        start = end + 1;
    }
}

class MalformedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarnok-robust-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Readable by 'nobody' for the permission case.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        meshes_ = dir_ + "/content/meshes";
        fs::create_directories(meshes_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = meshes_ + "/" + name;
        testing_support::WriteFile(path, bytes);
        return path;
    }

    // Runs `inspect` (and `import --yes` when asked) on `path` and checks the outcome.
    void Check(const std::string& path, const Expectation& expected, bool import = true,
               testing_support::RunOptions options = {}) {
        Expect({"inspect", path}, path, expected, "", options);
        if (import)
            Expect({"import", "--yes", path}, path, expected, "import failed: ", options);
    }

    void Expect(const std::vector<std::string>& arguments, const std::string& path,
                const Expectation& expected, const std::string& prefix,
                const testing_support::RunOptions& options) {
        SCOPED_TRACE(arguments[0] + " " + path);
        std::vector<std::string> args{ZARNOK_PROGRAM};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const zarnok::util::Result<testing_support::ProgramResult> started =
            testing_support::RunProgram(args, options);
        ASSERT_TRUE(started.Ok()) << started.GetError().message;
        const testing_support::ProgramResult& run = *started;
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_LT(run.peakMemoryKb, kMemoryLimitKb);
        EXPECT_EQ(run.exitStatus, expected.exitStatus) << run.err;
        if (expected.exitStatus == 0 && prefix.empty())
            EXPECT_EQ(run.err, "");
        else if (expected.exitStatus == 0)
            ExpectOnlyNotices(run.err);
        else
            EXPECT_EQ(run.err, "zarnok: " + path + ": " + prefix + expected.reason + "\n");
    }

    std::string dir_;
    std::string meshes_;
};

TEST_F(MalformedFiles, EveryPrefixOfAValidFileFailsCleanlyAndTheWholeFileLoads) {
    const Bytes whole = MinimalFile();
    ASSERT_EQ(whole.size(), 160u);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const std::string path =
            Write("prefix" + std::to_string(length) + ".mesh",
                  Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        const Expectation expected = length == 0             ? Fails("empty file")
                                     : length < whole.size() ? Fails(kNoMeshes)
                                                             : Loads();
        Check(path, expected, length % 16 == 0 || length + 1 >= whole.size());
    }
}

TEST_F(MalformedFiles, SizesThatDoNotFitTheirRange) {
    const Bytes valid = MinimalFile();
    // Size fields of the minimal file: mesh list 4, mesh 12, names 20, vertices 34, indices 146.
    const struct {
        const char* name;
        Bytes file;
        Expectation expected;
    } cases[] = {
        // A payload that claims more than remains is cut to the range and ends the sequence.
        {"list-ffffffff", WithSizeAt(valid, 4, 0xFFFFFFFF), Loads()},
        {"mesh-ffffffff", WithSizeAt(valid, 12, 0xFFFFFFFF), Loads()},
        {"names-ffffffff", WithSizeAt(valid, 20, 0xFFFFFFFF), Fails(kNoMeshes)},
        {"vertices-ffffffff", WithSizeAt(valid, 34, 0xFFFFFFFF), Fails(kNoMeshes)},
        {"indices-ffffffff", WithSizeAt(valid, 146, 0xFFFFFFFF), Loads()},
        // The names chunk claims more than its mesh holds: it swallows the rest of the mesh.
        {"nested-larger-than-parent", WithSizeAt(valid, 20, 0x1000), Fails(kNoMeshes)},
        {"mesh-larger-than-list", WithSizeAt(valid, 12, 153), Loads()},
    };
    for (const auto& c : cases)
        Check(Write(std::string(c.name) + ".mesh", c.file), c.expected);
}

TEST_F(MalformedFiles, CountsLargerThanTheirPayload) {
    const struct {
        const char* name;
        Bytes file;
        Expectation expected;
    } cases[] = {
        // 32 * 0x08000001 overflows 32 bits; 2 * 0x80000001 too.
        {"static-count-overflow", MeshWith(MESH_CHUNK_STATIC_VERTS, Words({0, 0x08000001})),
         Fails(kNoMeshes)},
        {"static-count-past-payload", MeshWith(MESH_CHUNK_STATIC_VERTS, Words({0, 4})),
         Fails(kNoMeshes)},
        {"index-count-overflow", MeshWith(MESH_CHUNK_INDICES, Words({0x80000001})),
         Fails(kNoMeshes)},
        {"index-count-past-payload", MeshWith(MESH_CHUNK_INDICES, Words({0xFFFFFFFF})),
         Fails(kNoMeshes)},
        {"skinned-table-past-payload", MeshWith(MESH_CHUNK_SKINNED_VERTS, {255, 1, 2, 3}, false),
         Fails(kNoMeshes)},
        {"skinned-count-overflow",
         MeshWith(MESH_CHUNK_SKINNED_VERTS, {0, 0x01, 0x00, 0x00, 0x08}, false), Fails(kNoMeshes)},
        {"names-without-nul", MeshWith(MESH_CHUNK_NAMES, {'a', 0, 'b', 0, 'c'}), Fails(kNoMeshes)},
        {"header-shorter-than-64", MeshWith(MESH_CHUNK_HEADER, Bytes(63, 7)), Fails(kNoMeshes)},
        // Indices at and past the vertex count only cost their triangles.
        {"index-at-vertex-count",
         MeshWith(MESH_CHUNK_INDICES, {6, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0, 3, 0}), Loads()},
        {"index-far-past-vertices",
         MeshWith(MESH_CHUNK_INDICES, {3, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF}), Loads()},
    };
    for (const auto& c : cases)
        Check(Write(std::string(c.name) + ".mesh", c.file), c.expected);
}

TEST_F(MalformedFiles, ReferenceCyclesChainsAndFanOutsEndQuickly) {
    Check(Write("self.mesh", Referring({"self"})), Loads());

    Write("cycle_b.mesh", Referring({"cycle_a"}));
    Check(Write("cycle_a.mesh", Referring({"cycle_b"})), Loads());

    // Thousands of files, each referencing the next: the depth limit ends the chain.
    constexpr int kChain = 3000;
    for (int i = 0; i < kChain; ++i)
        Write("chain" + std::to_string(i) + ".mesh", Referring({"chain" + std::to_string(i + 1)}));
    Check(meshes_ + "/chain0.mesh", Loads());

    // Twenty levels, each file referencing the next one twice: 2^20 reads without the bound
    // on files per load.
    for (int i = 0; i < 20; ++i) {
        const std::string next = "fan" + std::to_string(i + 1);
        Write("fan" + std::to_string(i) + ".mesh", Referring({next + "," + next}));
    }
    Write("fan20.mesh", MinimalFile());
    Check(meshes_ + "/fan0.mesh", Loads());

    Check(Write("count-past-strings.mesh", Referring({"absent"}, 0xFFFFFFFF)), Loads());
}

TEST_F(MalformedFiles, FileSystemObjectsThatAreNotModelFiles) {
    Check(Write("empty.mesh", {}), Fails("empty file"));

    const std::string directory = meshes_ + "/directory.mesh";
    fs::create_directory(directory);
    Check(directory, Fails("a directory, not a file"), false);
    // A folder given to import is a usage mistake, with the command that takes folders.
    Expect({"import", "--yes", directory}, directory,
           {2, "a folder, not a model file; to convert every model below it: zarnok convert " +
                   directory + " -o OUTDIR"},
           "", {});

    const std::string fifo = meshes_ + "/pipe.mesh";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Check(fifo, Fails("not a regular file"));

    const std::string device = meshes_ + "/zero.mesh";
    fs::create_symlink("/dev/zero", device);
    Check(device, Fails("not a regular file"));

    Check(meshes_ + "/missing.mesh", Fails("no such file"));
}

// Sizes are 32-bit: a file of 4 GiB or more is no model, while just under that a file reads
// normally and costs memory only for what is read. Both are sparse: a model at the start, a
// hole after it.
TEST_F(MalformedFiles, FilesOfAbout4GiB) {
    constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
    const std::string over = Write("over.mesh", MinimalFile());
    fs::resize_file(over, kFourGiB + 239);
    Check(over, Fails("4 GiB or larger, which no model or texture file is"));

    // The rest of the file is one chunk of an unknown kind, skipped without a read.
    ChunkWriter skipped;
    skipped.Bytes(MinimalFile()).U32(77).U32(static_cast<std::uint32_t>(kFourGiB - 1 - 168));
    const std::string under = Write("under.mesh", skipped.Take());
    fs::resize_file(under, kFourGiB - 1);
    Check(under, Loads());
}

TEST_F(MalformedFiles, AFileWithoutReadPermission) {
    if (getuid() != 0)
        GTEST_SKIP() << "dropping to 'nobody' needs root";
    const std::string path = Write("locked.mesh", MinimalFile());
    fs::permissions(path, fs::perms::owner_write);
    testing_support::RunOptions nobody;
    nobody.asNobody = true;
    Check(path, Fails("not readable"), true, nobody);
    // The same file is fine for its owner.
    Check(path, Loads());
}

}  // namespace
