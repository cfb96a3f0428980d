#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/export/export_scene.h"
#include "app/export/output_names.h"
#include "util/result.h"

namespace zarnok {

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

// Whether --compress (meshes quantized and packed) applies to the format: .glb only, the
// published site's format, so that a .gltf or .obj stays readable by every program.
inline bool CompressesMeshes(ExportFormat format) {
    return format == ExportFormat::Glb;
}
inline constexpr std::string_view kCompressOnlyGlb = "--compress applies to .glb outputs only";

// The files of `scene` exported to `output` in `format`: side files first, the main file last.
// `compress` (for a format that CompressesMeshes) packs the meshes.
util::Result<std::vector<exporting::ExportFile>> ExportAs(const exporting::ExportScene& scene,
                                                          ExportFormat format,
                                                          const std::string& output,
                                                          bool compress = false);

}  // namespace zarnok
