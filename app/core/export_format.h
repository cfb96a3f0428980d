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

// The formats, one row each: the name --format takes, which is the main output's extension too;
// what is written beside the main output, as help texts say it; and the side files' extensions.
struct ExportFormatRow {
    std::string_view name;
    ExportFormat format;
    std::string_view beside;
    std::array<std::string_view, 2> sideExtensions;
};
inline constexpr std::array<ExportFormatRow, 3> kExportFormats = {{
    {"glb", ExportFormat::Glb, "textures embedded", {}},
    {"gltf", ExportFormat::Gltf, ".bin and PNGs beside it", {".bin", ".png"}},
    {"obj", ExportFormat::Obj, ".mtl and PNGs beside it", {".mtl", ".png"}},
}};

// The names as the help shows --format's value: "glb|gltf|obj".
std::string ExportFormatChoices();
// The names in a sentence, "glb, gltf or obj", or as extensions, ".glb, .gltf or .obj".
std::string ExportFormatsInWords(bool asExtensions);
// Each format's extension with what it writes beside it, in a sentence, for an output's help:
// ".glb (textures embedded), .gltf (.bin and PNGs beside it) or .obj (...)".
std::string ExportFormatsExplained();
// Whether an exported file (a main output or a side file) may have this extension (".glb",
// lower case).
bool IsExportedExtension(std::string_view extension);

// "glb", "gltf" or "obj", as --format names them.
std::optional<ExportFormat> ParseExportFormat(std::string_view name);
// The format's name, which is its outputs' extension without the dot.
std::string_view ExportFormatName(ExportFormat format);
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
util::Result<std::vector<exporting::ExportFile>> ExportAs(const exporting::CollectedScene& scene,
                                                          ExportFormat format,
                                                          const std::string& output,
                                                          bool compress = false);

}  // namespace zarnok::core
