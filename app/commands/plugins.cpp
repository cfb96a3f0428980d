#include <cstdio>
#include <memory>
#include <string>

#include "app/commands/commands.h"
#include "app/plugin_client/plugin_library.h"
#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

int RunPlugins(const std::string& directory) {
    const std::string dir = directory.empty() ? plugin_client::DefaultPluginDirectory() : directory;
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
    return libraries.empty() ? 1 : 0;
}

}  // namespace

Command AddPluginsCommand(CLI::App& program) {
    auto directory = std::make_shared<std::string>();
    CLI::App* app =
        program.add_subcommand("plugins", "List the importer plug-ins the program finds.");
    app->add_option("--plugin-dir", *directory,
                    "where the plug-in libraries are (default: plugins beside the program, or its "
                    "installed prefix's lib/zarnok/plugins)");
    return {app, [directory] { return RunPlugins(*directory); }};
}

}  // namespace zarnok::commands
