/*
 * Finds and runs a plug-in importer for one model file. LoadImporterFor loads every plug-in
 * library in a folder and prints each loading problem. It then picks the first importer whose
 * extension list holds the file's extension, compared case-insensitively, and returns it together
 * with the loaded libraries. ImportThroughPlugin has that importer class import into a host scene.
 * ParseImportSummary reads two counts back out of an import's text report.
 */
#include "app/plugin_client/plugin_import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "app/system/console_output.h"
#include "format/load_report.h"
#include "host/import_interface.h"
#include "host/plugin_frame.h"
#include "host/scene.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::plugin_client {
namespace {

// Why an import that returned failure failed, in the user's words.
std::string LikelyCause(const std::string& hostPath) {
    platform::MappedFile file;
    // A file that cannot be opened gives the system's reason; one that opens leaves only the
    // kNoMeshesRetained message as the cause.
    const platform::OpenError error = file.Open(hostPath);
    if (error != platform::OpenError::None)
        return platform::ToError(error).message;
    return kNoMeshesRetained;
}

// The number after `label` in `text`.
std::optional<long long> NumberAfter(std::string_view text, std::string_view label) {
    const std::size_t at = text.find(label);
    if (at == std::string_view::npos)
        return std::nullopt;
    const char* begin = text.data() + at + label.size();
    long long value = 0;
    // Only the first occurrence of the label is read, and the digits must follow it directly.
    // Example: "Imported objects : 12" with that label gives 12.
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end == begin)
        return std::nullopt;
    return value;
}

}  // namespace

const ImporterClass* FindImporter(const std::vector<std::unique_ptr<PluginLibrary>>& libraries,
                                  const std::string& file) {
    const std::string extension = util::AsciiLower(util::PathFromUtf8(file).extension().string());
    // extension() keeps the dot, so a file with no extension, or with only a dot, gets no
    // importer. Example: "Ship.OBJ" gives ".obj", compared with each candidate as "obj".
    if (extension.size() < 2)
        return nullptr;
    for (const auto& library : libraries) {
        for (const ImporterClass& importer : library->Importers()) {
            for (const std::string& candidate : importer.extensions) {
                // The first match wins, in library order and then in importer order.
                if (util::AsciiLower(candidate) == extension.substr(1))
                    return &importer;
            }
        }
    }
    return nullptr;
}

util::Result<PluginImporter> LoadImporterFor(const std::string& pluginDir,
                                             const std::string& file) {
    // A folder is a tree to convert, which is another command's work.
    std::error_code error;
    // The error of is_directory is ignored; a path that cannot be examined falls through to the
    // importer lookup.
    if (std::filesystem::is_directory(util::PathFromUtf8(file), error))
        return util::Fail(util::ErrorKind::Invalid,
                          system::PathForTerminal(file) +
                              ": a folder, not a model file; to convert every model below it: "
                              "zarnok convert " +
                              system::PathForTerminal(file) + " -o OUTDIR");
    const std::string directory = pluginDir.empty() ? DefaultPluginDirectory() : pluginDir;
    std::vector<std::string> problems;
    PluginImporter loaded;
    loaded.libraries = LoadPlugins(directory, problems);
    for (const std::string& problem : problems)
        system::PrintProblem(system::PathForTerminal(problem));
    loaded.importerClass = FindImporter(loaded.libraries, file);
    if (loaded.importerClass == nullptr)
        return util::Fail(util::ErrorKind::Unsupported,
                          system::PathForTerminal(file) + ": no importer in " +
                              system::PathForTerminal(directory) + " takes this kind of file");
    return loaded;
}

util::Status ImportThroughPlugin(const ImporterClass& importerClass, const std::string& hostPath,
                                 HostScene& scene) {
    int result = 0;
    {
        ActiveSceneScope active(scene);
        HostImportInterface importInterface(scene);
        const ImporterHandle importer = CreateImporter(importerClass);
        if (!importer)
            return util::Fail(util::ErrorKind::Internal,
                              importerClass.className + " made no importer");
        result = importer->DoImport(hostPath.c_str(), &importInterface, nullptr, FALSE);
    }
    // A result of zero is taken as failure, and the cause is then judged by reopening the file.
    if (result == 0)
        return util::Fail(util::ErrorKind::Invalid, "import failed: " + LikelyCause(hostPath));
    return {};
}

std::optional<ImportSummary> ParseImportSummary(std::string_view text) {
    const auto objects = NumberAfter(text, "Imported objects : ");
    const auto polygons = NumberAfter(text, "Total polygons count : ");
    // Both counts must be found, or no summary is given.
    if (!objects || !polygons)
        return std::nullopt;
    return ImportSummary{*objects, *polygons};
}

}  // namespace zarnok::plugin_client
