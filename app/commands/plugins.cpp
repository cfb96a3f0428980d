/*
 * The `plugins` command loads the plug-in libraries from the directory given by the import
 * settings and prints each load problem. It then lists every library with its importers and their
 * extensions, and exits 1 when no library loaded.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands/commands.h"
#include "app/core/import_settings.h"
#include "app/plugin_client/plugin_library.h"
#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

int RunPlugins(const core::ImportSettings& settings) {
    const std::string dir = settings.PluginDirectory();
    std::vector<std::string> problems;
    const auto libraries = plugin_client::LoadPlugins(dir, problems);
    for (const std::string& problem : problems)
        system::PrintProblem(system::PathForTerminal(problem));
    std::printf("plug-ins in %s: %zu\n", system::PathForTerminal(dir).c_str(), libraries.size());
    for (const auto& library : libraries) {
        std::printf("%s\n  %s\n", system::PathForTerminal(library->Path()).c_str(),
                    system::NameForTerminal(library->Description()).c_str());
        for (const plugin_client::ImporterClass& importer : library->Importers()) {
            std::string extensions;
            for (const std::string& e : importer.extensions) {
                // Joins the extensions as ".a, .b", with no separator before the first.
                extensions += (extensions.empty() ? "" : ", ") + std::string(".") + e;
            }
            std::printf("  scene importer %s (%s): %s\n    \"%s\" / \"%s\"\n",
                        system::NameForTerminal(importer.className).c_str(),
                        system::NameForTerminal(importer.category).c_str(),
                        system::NameForTerminal(extensions).c_str(),
                        system::NameForTerminal(importer.longDescription).c_str(),
                        system::NameForTerminal(importer.shortDescription).c_str());
        }
    }
    // Load problems alone do not set the exit status. Only an empty list does.
    return libraries.empty() ? 1 : 0;
}

}  // namespace

Command AddPluginsCommand(CLI::App& program) {
    // Only the plug-in folder of the import settings is taken.
    auto settings = std::make_shared<core::ImportSettings>();
    CLI::App* app =
        program.add_subcommand("plugins", "List the importer plug-ins the program finds.");
    core::AddPluginDirOption(*app, settings->pluginDir);
    return {app, [settings] { return RunPlugins(*settings); }};
}

}  // namespace zarnok::commands
