#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/chunk_ids.h"
#include "format/file_source.h"
#include "format/model.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "tests/support/chunk_writer.h"
#include "tests/support/files.h"

namespace {

using testing_support::ChunkWriter;
namespace fs = std::filesystem;

void Truncate(const std::string& path, off_t size) {
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

// A mesh file of several pages: a substitution chunk first, then one mesh of `vertices` static
// vertices, so that reading the vertices reaches pages past a short new end.
std::vector<std::uint8_t> BigMeshFile(std::uint32_t vertices, const char* substitution) {
    ChunkWriter w;
    if (substitution != nullptr)
        w.Begin(CHUNK_NAME_SUBST).Str(substitution).End();
    w.Begin(CHUNK_MESH_LIST).Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str("tex").Str("mat").Str("aux").End();
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(vertices);
    for (std::uint32_t i = 0; i < vertices; ++i)
        testing_support::WriteStaticVertex(w, {1, 2, 3, 0, 0, 0, 0.5f, 0.5f});
    w.End();
    w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
    w.End().End();
    return w.Take();
}

class ShrinkingFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarnok-shrink-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        testing_support::WriteFile(path, bytes);
        return path;
    }

    // content/meshes/m.model: a mesh, a reference to part.mesh, then a mesh named "mat"; and
    // part.mesh, which renames "mat" in its first page and has a mesh reaching far past it.
    // Returns the host paths of the two.
    std::pair<std::string, std::string> WriteModelReferencingPart() {
        fs::create_directories(fs::path(dir_) / "content" / "meshes");
        ChunkWriter model;
        model.Bytes(BigMeshFile(3, nullptr));
        model.Begin(CHUNK_MESH_REFS).U32(1).Str("part").End();
        model.Bytes(BigMeshFile(3, nullptr));
        return {zarnok::platform::HostPath(Write("content/meshes/m.model", model.Take())),
                zarnok::platform::HostPath(
                    Write("content/meshes/part.mesh", BigMeshFile(1000, "mat=renamed")))};
    }

    std::string dir_;
};

TEST_F(ShrinkingFile, ReadsPastTheNewEndGiveZerosAndAreReported) {
    const std::string path = Write("a.mesh", std::vector<std::uint8_t>(3 * 4096 + 100, 0xAB));
    zarnok::platform::MappedFile file;
    ASSERT_EQ(file.Open(path), zarnok::platform::OpenError::None);
    EXPECT_FALSE(file.Changed());
    Truncate(path, 0);

    const auto bytes = file.Bytes();
    ASSERT_EQ(bytes.size(), 3u * 4096 + 100);
    // The first read faults; the guard maps zeros from there to the end of the view.
    EXPECT_EQ(bytes[2 * 4096 + 5], 0);
    EXPECT_EQ(bytes[3 * 4096 + 99], 0);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_TRUE(file.Changed());
}

TEST_F(ShrinkingFile, ACutInsideTheLastPageIsReportedThoughNothingFaults) {
    const std::string path = Write("a.mesh", std::vector<std::uint8_t>(3000, 0xAB));
    zarnok::platform::MappedFile file;
    ASSERT_EQ(file.Open(path), zarnok::platform::OpenError::None);
    Truncate(path, 1000);
    EXPECT_EQ(file.Bytes()[999], 0xAB);
    EXPECT_EQ(file.Bytes()[2999], 0);
    EXPECT_TRUE(file.Changed());
}

TEST_F(ShrinkingFile, AFaultOutsideAnyGuardedViewStillEndsTheProcess) {
    const std::string guarded = Write("guarded.mesh", std::vector<std::uint8_t>(100, 1));
    const std::string other = Write("other.bin", std::vector<std::uint8_t>(3 * 4096, 1));
    zarnok::platform::MappedFile file;  // installs the guard
    ASSERT_EQ(file.Open(guarded), zarnok::platform::OpenError::None);
    EXPECT_DEATH(
        {
            const int fd = open(other.c_str(), O_RDONLY);
            auto* view = static_cast<volatile const std::uint8_t*>(
                mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0));
            if (ftruncate(open(other.c_str(), O_RDWR), 0) == 0)
                std::exit(view[2 * 4096] == 0 ? 0 : 0);  // the read faults before exit
        },
        "");
}

// Opens files from disk (host paths), then truncates one of them before handing back its reader, as
// if another program cut it short while the importer was reading it.
class TruncatingSource final : public CFileSource {
public:
    TruncatingSource(std::string victim, off_t newSize)
        : victim_(std::move(victim)), newSize_(newSize) {}
    zarnok::platform::OpenError Open(std::string_view path, CChunkReader& reader) const override {
        const zarnok::platform::OpenError error = disk_.Open(path, reader);
        if (error == zarnok::platform::OpenError::None && path == victim_)
            Truncate(zarnok::platform::NativePath(path), newSize_);
        return error;
    }

private:
    CMappedFileSource disk_;
    std::string victim_;
    off_t newSize_;
};

TEST_F(ShrinkingFile, TheLoadOfAFileCutShortFailsCleanly) {
    const std::string path =
        zarnok::platform::HostPath(Write("m.model", BigMeshFile(1000, nullptr)));
    for (const off_t newSize : {off_t{0}, off_t{100}, off_t{20000}}) {
        Write("m.model", BigMeshFile(1000, nullptr));
        TruncatingSource source(path, newSize);
        CZarnokModel model;
        model.SetFileSource(&source);
        EXPECT_FALSE(model.Load(path, false)) << newSize;
        EXPECT_EQ(model.MeshCount(), 0) << newSize;
        EXPECT_EQ(model.OpenError(), zarnok::platform::OpenError::Changed) << newSize;
        ASSERT_EQ(model.Report().files.size(), 1u);
        EXPECT_EQ(model.Report().files[0].outcome, CFileOutcome::Changed);
        EXPECT_STREQ(zarnok::platform::Describe(model.OpenError()), "changed while being read");
    }
}

TEST_F(ShrinkingFile, AReferencedFileCutShortContributesNothing) {
    const auto [modelPath, partPath] = WriteModelReferencingPart();

    TruncatingSource source(partPath, 100);
    CZarnokModel loaded;
    loaded.SetFileSource(&source);
    ASSERT_TRUE(loaded.Load(modelPath, false));
    EXPECT_EQ(loaded.OpenError(), zarnok::platform::OpenError::None);
    ASSERT_EQ(loaded.MeshCount(), 2);
    EXPECT_EQ(loaded.MeshAt(0).vertexCount, 3u);
    EXPECT_EQ(loaded.MeshAt(1).vertexCount, 3u);
    // The substitution read from the changed file was taken back.
    EXPECT_EQ(loaded.MeshAt(1).MaterialName(), "mat");
    const auto& files = loaded.Report().files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].outcome, CFileOutcome::Read);
    EXPECT_EQ(files[1].outcome, CFileOutcome::Changed);
}

TEST_F(ShrinkingFile, AnUntouchedReferencedFileKeepsItsMeshesAndRenames) {
    // The same tree without the truncation: the counterpart of the test above.
    const std::string modelPath = WriteModelReferencingPart().first;

    CZarnokModel loaded;
    ASSERT_TRUE(loaded.Load(modelPath, false));
    ASSERT_EQ(loaded.MeshCount(), 3);
    EXPECT_EQ(loaded.MeshAt(1).vertexCount, 1000u);
    EXPECT_EQ(loaded.MeshAt(2).MaterialName(), "renamed");
}

}  // namespace
