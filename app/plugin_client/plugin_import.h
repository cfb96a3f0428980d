#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/plugin_client/plugin_library.h"
#include "util/result.h"

class HostScene;

namespace zarnok::plugin_client {

// The importer class whose extensions include the file's, compared without case.
const ImporterClass* FindImporter(const std::vector<std::unique_ptr<PluginLibrary>>& libraries,
                                  const std::string& file);

// The plug-in libraries of `pluginDir` (empty: the default directory) and the importer class
// among them that takes `file`. Each library that fails to load is printed as a problem; no
// importer for the file is an error whose message names the file and the directory.
struct PluginImporter {
    std::vector<std::unique_ptr<PluginLibrary>> libraries;
    const ImporterClass* importerClass = nullptr;
};
[[nodiscard]] util::Result<PluginImporter> LoadImporterFor(const std::string& pluginDir,
                                                           const std::string& file);

// Imports the file at `hostPath` (in the host's convention) into `scene` through a new importer
// of `importerClass`, as the host does; the active dialog presenter answers the options dialog.
// An import that returns failure fails with its likely cause ("import failed: ...").
[[nodiscard]] util::Status ImportThroughPlugin(const ImporterClass& importerClass,
                                               const std::string& hostPath, HostScene& scene);

// The two numbers of the importer's summary message ("Imported objects : N", "Total polygons
// count : N"); nothing when the text is not that message.
struct ImportSummary {
    long long objects = 0;
    long long polygons = 0;
};
std::optional<ImportSummary> ParseImportSummary(std::string_view text);

}  // namespace zarnok::plugin_client
