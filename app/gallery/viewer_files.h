#pragma once

#include <filesystem>
#include <vector>

#include "app/output/output_file.h"
#include "util/result.h"

namespace zarnok::gallery {

// The contact sheet's 3D viewer as files to write into `outDir`/viewer: every file below the
// program data's viewer folder (`dataDirectory`/viewer), at the same relative paths. Fails
// when that folder is missing or a file in it cannot be read.
util::Result<std::vector<output::OutputFile>> ViewerFiles(
    const std::filesystem::path& dataDirectory, const std::filesystem::path& outDir);

}  // namespace zarnok::gallery
