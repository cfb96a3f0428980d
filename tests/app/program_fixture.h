#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "format/chunk_ids.h"
#include "tests/support/chunk_writer.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace program_test {

namespace fs = std::filesystem;
using testing_support::ChunkWriter;

// A content tree in a temporary directory, removed afterwards.
struct TempContent {
    fs::path root;
    TempContent() {
        static int counter = 0;
        root = fs::temp_directory_path() /
               ("zarnok_program_" + std::to_string(getpid()) + "_" + std::to_string(counter++)) /
               "content";
        fs::create_directories(root / "meshes");
    }
    ~TempContent() { fs::remove_all(root.parent_path()); }
    std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        testing_support::WriteFile(path, bytes);
        return path.string();
    }
};

// One mesh chunk of one triangle with the given names (raw bytes).
inline void WriteTriangle(ChunkWriter& w, const std::string& texture, const std::string& material,
                          const std::string& auxiliary) {
    w.Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str(texture).Str(material).Str(auxiliary).End();
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
    testing_support::WriteStaticVertex(w, {0, 0, 0});
    testing_support::WriteStaticVertex(w, {1, 0, 0});
    testing_support::WriteStaticVertex(w, {0, 0, 1});
    w.End();
    w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
    w.End();
}

// A model of one triangle per material name.
inline std::vector<std::uint8_t> Triangles(std::initializer_list<const char*> materials) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (const char* material : materials)
        WriteTriangle(w, "tex", material, "");
    w.End();
    return w.Take();
}

// A model of some megabytes a mesh, that takes some tens of megabytes to import and export:
// `count` meshes of 65,535 distinct vertices.
inline std::vector<std::uint8_t> Heavy(int count) {
    constexpr std::uint32_t kVertices = 65535;
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (int m = 0; m < count; ++m) {
        w.Begin(0);
        w.Begin(MESH_CHUNK_NAMES).Str("tex").Str("heavy" + std::to_string(m)).Str("").End();
        w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(kVertices);
        for (std::uint32_t v = 0; v < kVertices; ++v) {
            testing_support::WriteStaticVertex(
                w,
                {static_cast<float>(v % 256), static_cast<float>(m), static_cast<float>(v / 256)});
        }
        w.End();
        w.Begin(MESH_CHUNK_INDICES).U32(kVertices);
        for (std::uint32_t v = 0; v < kVertices; ++v)
            w.U16(static_cast<std::uint16_t>(v));
        w.End();
        w.End();
    }
    w.End();
    return w.Take();
}

// Runs args[0] with the rest, which must start and end within the time limit.
inline testing_support::ProgramResult RunChecked(const std::vector<std::string>& args,
                                                 const testing_support::RunOptions& options = {}) {
    zarnok::util::Result<testing_support::ProgramResult> run =
        testing_support::RunProgram(args, options);
    if (!run) {
        ADD_FAILURE() << run.GetError().message;
        return {};
    }
    EXPECT_FALSE(run->timedOut) << args[0] << " ran past its time limit";
    return std::move(run).Value();
}

inline testing_support::ProgramResult Zarnok(std::vector<std::string> args,
                                             const testing_support::RunOptions& options = {}) {
    args.insert(args.begin(), ZARNOK_PROGRAM);
    return RunChecked(args, options);
}

// The program run by /bin/sh after `setup`: shell commands such as ulimit, umask or a
// redirection of the program's output ("exec >/dev/full").
inline testing_support::ProgramResult ZarnokAfter(const std::string& setup,
                                                  std::vector<std::string> args) {
    args.insert(args.begin(), {"/bin/sh", "-c", setup + "; exec \"$0\" \"$@\"", ZARNOK_PROGRAM});
    return RunChecked(args);
}

// The last line of `text` without its line break: on standard error, the one that says why a
// run failed (texture notices may come before it).
inline std::string LastLine(std::string text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);  // npos + 1 is 0: the whole of a single line
}

inline int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace program_test
