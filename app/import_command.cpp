#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/output_file.h"
#include "app/plugin_library.h"
#include "app/scripted_presenter.h"
#include "app/terminal_presenter.h"
#include "host/import_interface.h"
#include "host/plugin_frame.h"
#include "host/scene.h"
#include "host/scene_json.h"
#include "platform/dialogs.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace zarnok {
namespace {

struct ImportOptions {
    std::string file;
    bool includeLods = false;
    bool interactive = false;
    bool yes = false;
    std::string sceneJson;
    std::string pluginDir;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The importer class whose extensions include the file's, compared without case.
const ImporterClass* FindImporter(const std::vector<std::unique_ptr<PluginLibrary>>& libraries,
                                  const std::string& file) {
    const std::string extension = Lower(std::filesystem::path(file).extension().string());
    if (extension.size() < 2)
        return nullptr;
    for (const auto& library : libraries) {
        for (const ImporterClass& importer : library->Importers()) {
            for (const std::string& candidate : importer.extensions) {
                if (Lower(candidate) == extension.substr(1))
                    return &importer;
            }
        }
    }
    return nullptr;
}

// Why an import that returned failure failed, in the user's words.
std::string LikelyCause(const std::string& hostPath) {
    platform::MappedFile file;
    const platform::OpenError error = file.Open(hostPath);
    if (error != platform::OpenError::None)
        return platform::Describe(error);
    return "no meshes in it (not a model file, or every mesh is empty or damaged)";
}

int RunImportCommand(const ImportOptions& options) {
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (options.interactive && !terminal) {
        std::fprintf(stderr,
                     "zarnok: --interactive needs a terminal on standard input and output\n");
        return 2;
    }
    std::vector<std::string> problems;
    const std::string pluginDir =
        options.pluginDir.empty() ? DefaultPluginDirectory() : options.pluginDir;
    const auto libraries = LoadPlugins(pluginDir, problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "zarnok: %s\n", problem.c_str());

    const ImporterClass* importerClass = FindImporter(libraries, options.file);
    if (importerClass == nullptr) {
        std::fprintf(stderr, "zarnok: %s: no importer in %s takes this kind of file\n",
                     options.file.c_str(), pluginDir.c_str());
        return 2;
    }

    ScriptedPresenter scripted(
        options.includeLods ? std::vector<std::string>{"Include lods"} : std::vector<std::string>{},
        stdout);
    TerminalPresenter interactive;
    const bool useTerminal = options.interactive || (terminal && !options.yes);
    platform::SetDialogPresenter(useTerminal ? static_cast<platform::DialogPresenter*>(&interactive)
                                             : &scripted);

    const std::string hostPath = platform::HostPath(options.file);
    HostScene scene;
    int result = 0;
    {
        ActiveSceneScope active(scene);
        HostImportInterface importInterface(scene);
        auto* importer = static_cast<SceneImport*>(importerClass->descriptor->Create(FALSE));
        result = importer->DoImport(hostPath.c_str(), &importInterface, nullptr, FALSE);
        DestroyImporter(importer);
    }
    platform::SetDialogPresenter(nullptr);

    if (result == 0) {
        std::fprintf(stderr, "zarnok: %s: import failed: %s\n", options.file.c_str(),
                     LikelyCause(hostPath).c_str());
        return 1;
    }
    if (!options.sceneJson.empty()) {
        std::string error;
        if (!WriteOutputFile(options.sceneJson, SceneToJson(scene) + "\n", hostPath, error)) {
            std::fprintf(stderr, "zarnok: %s: %s\n", options.sceneJson.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

Command AddImportCommand(CLI::App& program) {
    auto options = std::make_shared<ImportOptions>();
    CLI::App* app = program.add_subcommand(
        "import", "Import a model through the importer plug-in, as the desktop host would.");
    app->add_option("FILE", options->file, "the .model or .mesh file")->required();
    app->add_flag("--include-lods", options->includeLods,
                  "tick \"Include lods\" in the options dialog (when it is answered for you)");
    auto* interactive = app->add_flag("--interactive", options->interactive,
                                      "show the options dialog in the terminal");
    app->add_flag("--yes", options->yes, "answer the options dialog without asking")
        ->excludes(interactive);
    app->add_option("--scene-json", options->sceneJson, "write the imported scene as JSON");
    app->add_option("--plugin-dir", options->pluginDir,
                    "where the plug-in libraries are (default: plugins beside the program)");
    return {app, [options] { return RunImportCommand(*options); }};
}

}  // namespace zarnok
