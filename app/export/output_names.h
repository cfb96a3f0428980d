#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// Names made unique by a suffix: a name given before becomes name_2, name_3, ... (the first
// that is free), the suffix placed before `extension`. Each name costs constant time on
// average, however many share it.
class UniqueNames {
public:
    std::string Add(const std::string& name, std::string_view extension = {});

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> nextSuffix_;  // by name + extension
};

// The file name (no directory) of the PNG written for each texture file that has one (of a
// TextureSet's Files()), beside the output `stem`: stem + "_" + the texture file's name without
// ".dds", made a SafeFileName; empty for textures without a PNG. Names are unique among
// themselves.
std::vector<std::string> PngFileNames(std::span<const TextureFile> textures, std::string_view stem);

// `fileName` in the directory of `outputPath`.
std::string BesideOutput(const std::string& outputPath, const std::string& fileName);

// The PNG files named by `pngNames` (from PngFileNames), beside `outputPath`.
std::vector<ExportFile> PngSideFiles(const TextureSet& textures,
                                     const std::vector<std::string>& pngNames,
                                     const std::string& outputPath);

}  // namespace zarnok::exporting
