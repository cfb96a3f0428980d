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

// A model of one triangle per material name.
inline std::vector<std::uint8_t> Triangles(std::initializer_list<const char*> materials) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (const char* material : materials) {
        w.Begin(0);
        w.Begin(MESH_CHUNK_NAMES).Str("tex").Str(material).Str("").End();
        w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
        testing_support::WriteStaticVertex(w, {0, 0, 0});
        testing_support::WriteStaticVertex(w, {1, 0, 0});
        testing_support::WriteStaticVertex(w, {0, 0, 1});
        w.End();
        w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
        w.End();
    }
    w.End();
    return w.Take();
}

// Runs the program, which must start and end within the time limit.
inline testing_support::ProgramResult Zarnok(std::vector<std::string> args) {
    args.insert(args.begin(), ZARNOK_PROGRAM);
    util::Result<testing_support::ProgramResult> run = testing_support::RunProgram(args);
    if (!run) {
        ADD_FAILURE() << run.GetError().message;
        return {};
    }
    EXPECT_FALSE(run->timedOut) << "zarnok ran past its time limit";
    return std::move(run).Value();
}

inline int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace program_test
