#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/export/texture_set.h"

namespace zarnok::exporting {

// A file written beside the main output, or the main output itself.
struct ExportFile {
    std::string path;
    std::string content;
};

// `name` with every character other than letters, digits, '.', '-' and '_' made '_', so that it
// is a safe file name and needs no escaping as a URI.
std::string SafeFileName(std::string_view name);

// `name` as an OBJ or MTL statement argument: white space, control characters and '#' (which
// would end or comment out the statement) become '_'; an empty name becomes "_".
std::string ObjName(std::string_view name);

// The file name (no directory) of the PNG written for each texture that has one, beside the
// output `stem`: stem + "_" + the texture file's name without ".dds"; empty for textures
// without a PNG. Names are unique among themselves.
std::vector<std::string> PngFileNames(const TextureSet& textures, std::string_view stem);

// `fileName` in the directory of `outputPath`.
std::string BesideOutput(const std::string& outputPath, const std::string& fileName);

// The PNG files named by `pngNames` (from PngFileNames), beside `outputPath`.
std::vector<ExportFile> PngSideFiles(const TextureSet& textures,
                                     const std::vector<std::string>& pngNames,
                                     const std::string& outputPath);

}  // namespace zarnok::exporting
