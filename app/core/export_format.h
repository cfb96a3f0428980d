#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/export/collected_scene.h"
#include "app/export/output_names.h"
#include "util/result.h"

namespace zarnok::core {

// The files a scene can be exported as: glTF binary (textures embedded), glTF with its buffer
// and PNGs beside it, or OBJ with its material library and PNGs beside it.
enum class ExportFormat { Glb, Gltf, Obj };

// The names --format takes, which are the outputs' extensions too.
inline constexpr std::array<std::pair<std::string_view, ExportFormat>, 3> kExportFormats = {{
    {"glb", ExportFormat::Glb},
    {"gltf", ExportFormat::Gltf},
    {"obj", ExportFormat::Obj},
}};

// "glb", "gltf" or "obj", as --format names them.
std::optional<ExportFormat> ParseExportFormat(std::string_view name);
// The format an output's extension (any case) names.
std::optional<ExportFormat> ExportFormatOfPath(const std::string& path);
// Whether the format writes its textures as files beside the output rather than embedding them.
inline bool WritesTextureFiles(ExportFormat format) {
    return format != ExportFormat::Glb;
}

// The files of `scene` exported to `output` in `format`: side files first, the main file last.
util::Result<std::vector<exporting::ExportFile>> ExportAs(const exporting::CollectedScene& scene,
                                                          ExportFormat format,
                                                          const std::string& output);

}  // namespace zarnok::core
