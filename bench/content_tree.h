#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "util/result.h"

// Generated content trees laid out like the game's, for timing whole-tree conversions.
namespace bench_support {

// What a written tree holds.
struct ContentTree {
    std::filesystem::path content;              // DIR/content
    std::vector<std::filesystem::path> models;  // every .model file, sorted
    int meshFiles = 0;                          // shared .mesh files, without their variants
    int lodFiles = 0;                           // their _lod1 variants
    int textures = 0;                           // DDS files
    int missingTextures = 0;                    // texture names that meshes use and no file has
    std::uint64_t bytes = 0;                    // all files written
    // What importing every model once reads, levels of detail left out: the model, the mesh
    // files it references and the textures its meshes find, counted once per model.
    std::uint64_t bytesRead = 0;
};

// Writes DIR/content: 400 models in nested folders under meshes/, which reference 200 shared
// mesh files (a third of them with a _lod1 variant, listed beside them), 150 DDS textures of
// 64 to 2048 texels square in DXT1, DXT5 and 32-bit RGBA under textures/, and 10 texture
// names that meshes use with no file. Characters are skinned; some models rename a texture.
// About 330 MB, the same bytes on every run.
zarnok::util::Result<ContentTree> WriteContentTree(const std::filesystem::path& dir);

// Writes DIR/content with `count` one-triangle models sharing one 64 x 64 texture, 100 to a
// folder: what converting a file costs beyond its work.
zarnok::util::Result<ContentTree> WriteTinyTree(const std::filesystem::path& dir, int count);

}  // namespace bench_support
