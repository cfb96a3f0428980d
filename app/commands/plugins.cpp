#include <cstdio>
#include <memory>
#include <string>

#include "app/commands/commands.h"
#include "app/hosting/plugin_library.h"
#include "app/system/console_output.h"

namespace zarnok {
namespace {

int RunPlugins(const std::string& directory) {
    const std::string dir = directory.empty() ? DefaultPluginDirectory() : directory;
    std::vector<std::string> problems;
    const auto libraries = LoadPlugins(dir, problems);
    for (const std::string& problem : problems)
        PrintProblem(PathForTerminal(problem));
    std::printf("plug-ins in %s: %zu\n", PathForTerminal(dir).c_str(), libraries.size());
    for (const auto& library : libraries) {
        std::printf("%s\n  %s\n", PathForTerminal(library->Path()).c_str(),
                    NameForTerminal(library->Description()).c_str());
        for (const ImporterClass& importer : library->Importers()) {
            std::string extensions;
            for (const std::string& e : importer.extensions) {
                extensions += (extensions.empty() ? "" : ", ") + std::string(".") + e;
            }
            std::printf("  scene importer %s (%s): %s\n    \"%s\" / \"%s\"\n",
                        NameForTerminal(importer.className).c_str(),
                        NameForTerminal(importer.category).c_str(),
                        NameForTerminal(extensions).c_str(),
                        NameForTerminal(importer.longDescription).c_str(),
                        NameForTerminal(importer.shortDescription).c_str());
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

}  // namespace zarnok
