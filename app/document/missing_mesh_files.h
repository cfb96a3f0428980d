#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "format/model.h"

namespace zarnok::document {

// A mesh file a model references that the load could not open (missing or unreadable): its
// path as this system spells it, and why.
struct MissingMeshFile {
    std::string path;
    std::string reason;
};

// The referenced mesh files `model`'s load could not open, each once, in the order they were
// looked for. The importer skips such a file without a word; the program says it.
std::vector<MissingMeshFile> MissingMeshFiles(const CZarnokModel& model);

// "1 mesh file missing", "3 mesh files missing".
std::string MeshFilesMissingCount(std::size_t count);

// How many missing mesh files a command lists before it counts the rest.
inline constexpr std::size_t kMaxMeshFileLines = 10;

// One line per missing file, "mesh file PATH: REASON; its meshes are left out"; past
// `maxLines` files, a last line counts the rest.
std::vector<std::string> MissingMeshFileLines(std::span<const MissingMeshFile> files,
                                              std::size_t maxLines);

}  // namespace zarnok::document
