/*
 * Answers questions about the export formats by walking the kExportFormats table: a name to its
 * format and back, the help texts built from its rows, which extensions an exported file may have,
 * and the format an output path names. ExportAs then hands a scene to the OBJ or the glTF
 * exporter. The texts and lookups follow the table's row order, so a row added there appears in
 * each of them.
 */
#include "app/core/export_format.h"

#include <filesystem>

#include "app/export/gltf_exporter.h"
#include "app/export/obj_exporter.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::core {

namespace {

// The rows' texts joined as a sentence's list: "a, b or c".
template <typename Text>
std::string InWords(Text text) {
    std::string words;
    // With three rows this gives "a, b or c": nothing before the first, ", " before the second (i
    // + 1 is 2, not 3), and " or " before the last. A single row gives its text alone.
    for (std::size_t i = 0; i < kExportFormats.size(); ++i) {
        if (i != 0)
            words += i + 1 == kExportFormats.size() ? " or " : ", ";
        words += text(kExportFormats[i]);
    }
    return words;
}

}  // namespace

std::optional<ExportFormat> ParseExportFormat(std::string_view name) {
    for (const ExportFormatRow& row : kExportFormats) {
        if (name == row.name)
            return row.format;
    }
    return std::nullopt;
}

std::string_view ExportFormatName(ExportFormat format) {
    for (const ExportFormatRow& row : kExportFormats) {
        if (format == row.format)
            return row.name;
    }
    // An ExportFormat that no row names gets an empty name.
    return {};
}

std::string ExportFormatChoices() {
    std::string text;
    // Names are joined with "|" between them and none before the first: "glb|gltf|obj".
    for (const ExportFormatRow& row : kExportFormats)
        text += (text.empty() ? "" : "|") + std::string(row.name);
    return text;
}

std::string ExportFormatsInWords(bool asExtensions) {
    return InWords([asExtensions](const ExportFormatRow& row) {
        return (asExtensions ? "." : "") + std::string(row.name);
    });
}

std::string ExportFormatsExplained() {
    return InWords([](const ExportFormatRow& row) {
        return "." + std::string(row.name) + " (" + std::string(row.beside) + ")";
    });
}

bool IsExportedExtension(std::string_view extension) {
    for (const ExportFormatRow& row : kExportFormats) {
        if (extension == "." + std::string(row.name))
            return true;
        for (const std::string_view side : row.sideExtensions) {
            // The glb row leaves both side slots unset, so they are skipped and only named side
            // extensions count.
            if (!side.empty() && extension == side)
                return true;
        }
    }
    return false;
}

std::optional<ExportFormat> ExportFormatOfPath(const std::string& path) {
    // The extension keeps its dot and is lowered, so "Scene.GLB" gives ".glb". Anything shorter
    // than two characters (no extension at all, or a lone dot) names no format.
    const std::string extension = util::AsciiLower(util::PathFromUtf8(path).extension().string());
    if (extension.size() < 2)
        return std::nullopt;
    // The dot is dropped before lookup: ".glb" becomes "glb", which gives Glb.
    return ParseExportFormat(std::string_view(extension).substr(1));
}

util::Result<std::vector<exporting::ExportFile>> ExportAs(const exporting::CollectedScene& scene,
                                                          ExportFormat format,
                                                          const std::string& output,
                                                          bool compress) {
    // Every format other than Obj goes to the glTF exporter, with the binary flag set for Glb.
    // Compression is passed on only when the format packs meshes, so --compress on a .gltf output
    // is dropped here.
    if (format == ExportFormat::Obj)
        return exporting::ExportObj(scene, output);
    return exporting::ExportGltf(scene, output, format == ExportFormat::Glb,
                                 compress && CompressesMeshes(format));
}

}  // namespace zarnok::core
