#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/file_source.h"
#include "format/load_report.h"

namespace zarnok::fuzz {

// One fuzz input describes a small content tree: the model file, then up to kMaxMeshFiles
// mesh files, each segment introduced by kFileSeparator. The model is
// D:\g\content\meshes\m.model and segment i is D:\g\content\meshes\f<i>.mesh, so a
// reference list naming "f0,f1" reaches the following segments.
inline constexpr std::uint8_t kFileSeparator[4] = {'@', 'Z', 'F', '@'};
inline constexpr std::size_t kMaxMeshFiles = 8;
inline constexpr const char* kContentRoot = "D:\\g\\content\\";
inline constexpr const char* kModelPath = "D:\\g\\content\\meshes\\m.model";

// A chain of distinct files is at most kMaxMeshFiles + 1 long, so the depth bound is lowered
// to be reached at all; the file and mesh bounds are lowered so a fan-out of references stays
// cheap while the budget's refusals are still reached.
inline constexpr CLoadLimits kFuzzLoadLimits{4, 32, 256, 1 << 20};

std::string MeshFilePath(std::size_t index);

// Splits an input at every separator. Segments past the model and kMaxMeshFiles mesh files
// stay in the list (the mutator keeps them) but name no file.
std::vector<std::span<const std::uint8_t>> SplitSegments(std::span<const std::uint8_t> input);

// Joins segments with separators; the inverse of SplitSegments.
std::vector<std::uint8_t> JoinSegments(const std::vector<std::vector<std::uint8_t>>& segments);

// The in-memory content tree an input describes.
struct ContentTree {
    CMemoryFileSource files;
    // Level-of-detail references are followed when the input has an even number of segments,
    // so both settings are reached without spending input bytes on a flag.
    bool includeLods = false;
};

ContentTree MakeContentTree(std::span<const std::uint8_t> input);

}  // namespace zarnok::fuzz
