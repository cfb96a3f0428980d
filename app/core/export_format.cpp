#include "app/core/export_format.h"

#include <filesystem>

#include "app/export/gltf_exporter.h"
#include "app/export/obj_exporter.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::core {

std::optional<ExportFormat> ParseExportFormat(std::string_view name) {
    for (const auto& [known, format] : kExportFormats) {
        if (name == known)
            return format;
    }
    return std::nullopt;
}

std::optional<ExportFormat> ExportFormatOfPath(const std::string& path) {
    const std::string extension = util::AsciiLower(util::PathFromUtf8(path).extension().string());
    if (extension.size() < 2)
        return std::nullopt;
    return ParseExportFormat(std::string_view(extension).substr(1));
}

util::Result<std::vector<exporting::ExportFile>> ExportAs(const exporting::CollectedScene& scene,
                                                          ExportFormat format,
                                                          const std::string& output) {
    if (format == ExportFormat::Obj)
        return exporting::ExportObj(scene, output);
    return exporting::ExportGltf(scene, output, format == ExportFormat::Glb);
}

}  // namespace zarnok::core
