#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/export/alpha_mode.h"
#include "util/result.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zarnok::core {

// The label of the options dialog's check box that makes the import read level-of-detail files.
inline constexpr std::string_view kIncludeLodsLabel = "Include lods";

// What every command that imports a model takes from its command line, declared once: the
// options register here, a worker's command line is made from here, and the convert report
// records these values.
struct ImportSettings {
    bool includeLods = false;    // tick "Include lods" when the options dialog is answered
    std::string alpha = "auto";  // --alpha as given; see Alpha()
    // A missing referenced mesh file, or a missing or undecodable texture, fails the file.
    bool strict = false;
    bool smoothNormals = false;  // the host's normals instead of the file's hard edges
    std::string pluginDir;       // empty: the default folder, DefaultPluginDirectory()
    std::string contentRoot;     // empty: the last folder spelled "content" in the model's path

    // The alpha choice, or the usage error's line when --alpha names none.
    util::Result<exporting::AlphaChoice> Alpha() const;
    // The folder the plug-in libraries are loaded from.
    std::string PluginDirectory() const;
    // The options that reproduce these settings on another command line (a worker's).
    std::vector<std::string> Arguments() const;

    bool operator==(const ImportSettings&) const = default;
};

// The names of a table of choices as the help shows an option's value: "glb|gltf|obj". Shell
// completion reads them from there.
template <typename Table>
std::string ChoicesOf(const Table& table) {
    std::string text;
    for (const auto& row : table)
        text += (text.empty() ? "" : "|") + std::string(row.first);
    return text;
}

// Registers the settings' options on a command, each with its one help text.
void AddImportSettings(CLI::App& command, ImportSettings& settings);

// Adds a command that reads one model, with FILE, the model, its required argument.
CLI::App* AddModelCommand(CLI::App& program, const std::string& name,
                          const std::string& description, std::string& file);

// Registers --plugin-dir alone, for a command that loads the plug-ins without importing.
void AddPluginDirOption(CLI::App& command, std::string& pluginDir);

// Registers --content-root alone, for a command that reads models without importing them.
void AddContentRootOption(CLI::App& command, std::string& contentRoot);

// Makes an option that names one of a few words (a format, a view) take it in any case, as file
// extensions are: the value is stored in lower case.
CLI::Option* TakeAnyCase(CLI::Option* option);

}  // namespace zarnok::core
