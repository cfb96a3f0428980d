#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/export/export_scene.h"
#include "app/export/gltf_exporter.h"
#include "app/export/obj_exporter.h"
#include "app/export/texture_report.h"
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
    std::string output;
    std::string alpha = "auto";
    bool strictTextures = false;
};

enum class OutputFormat { None, Glb, Gltf, Obj };

// Past this many, missing or undecodable textures are counted rather than listed.
constexpr std::size_t kMaxTextureLines = 10;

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

OutputFormat FormatOf(const std::string& output) {
    if (output.empty())
        return OutputFormat::None;
    const std::string extension = Lower(std::filesystem::path(output).extension().string());
    if (extension == ".glb")
        return OutputFormat::Glb;
    if (extension == ".gltf")
        return OutputFormat::Gltf;
    if (extension == ".obj")
        return OutputFormat::Obj;
    return OutputFormat::None;
}

// Writes the files in order (the main file last), each through a temporary file, and stops at
// the first that fails.
bool WriteExport(const std::vector<exporting::ExportFile>& files, const std::string& hostPath) {
    for (const exporting::ExportFile& file : files) {
        std::string error;
        if (!WriteOutputFile(file.path, file.content, hostPath, error)) {
            std::fprintf(stderr, "zarnok: %s: %s\n", file.path.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

int RunImportCommand(const ImportOptions& options) {
    const OutputFormat format = FormatOf(options.output);
    if (!options.output.empty() && format == OutputFormat::None) {
        std::fprintf(stderr, "zarnok: %s: the output must end in .glb, .gltf or .obj\n",
                     options.output.c_str());
        return 2;
    }
    const auto alpha = exporting::ParseAlphaChoice(options.alpha);
    if (!alpha) {
        std::fprintf(stderr, "zarnok: --alpha takes blend, mask, opaque or auto\n");
        return 2;
    }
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
    // Success with an empty scene: the options dialog was closed, and the import did nothing.
    if (scene.Nodes().empty()) {
        std::fprintf(stderr,
                     "zarnok: %s: nothing imported (the options dialog was closed); "
                     "no files written\n",
                     options.file.c_str());
        return 0;
    }

    exporting::ExportScene exported =
        exporting::CollectScene(scene, *alpha, format != OutputFormat::None);
    std::vector<exporting::ExportFile> files;
    if (format != OutputFormat::None) {
        files = format == OutputFormat::Obj
                    ? exporting::ExportObj(exported, options.output)
                    : exporting::ExportGltf(exported, options.output, format == OutputFormat::Glb);
    }
    for (const std::string& line : exporting::TextureProblemLines(exported, kMaxTextureLines))
        std::fprintf(stderr, "zarnok: %s\n", line.c_str());

    if (!options.sceneJson.empty()) {
        std::string error;
        const std::string json = exporting::SceneJsonWithTextures(scene, exported) + "\n";
        if (!WriteOutputFile(options.sceneJson, json, hostPath, error)) {
            std::fprintf(stderr, "zarnok: %s: %s\n", options.sceneJson.c_str(), error.c_str());
            return 1;
        }
    }
    const std::size_t missing = exporting::TextureProblemCount(exported);
    if (options.strictTextures && missing > 0) {
        std::fprintf(stderr,
                     "zarnok: %zu texture%s missing or not decodable (--strict-textures)%s\n",
                     missing, missing == 1 ? "" : "s", files.empty() ? "" : "; nothing exported");
        return 1;
    }
    if (!files.empty() && !WriteExport(files, hostPath))
        return 1;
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
    app->add_option("-o,--output", options->output,
                    "export the scene: .glb (textures embedded), .gltf (.bin and PNGs beside it) "
                    "or .obj (.mtl and PNGs beside it)");
    app->add_option("--alpha", options->alpha,
                    "alpha mode of textured materials: blend, mask (cutoff 0.5), opaque, or auto "
                    "(mask when the texture has transparent texels, else opaque)")
        ->capture_default_str();
    app->add_flag("--strict-textures", options->strictTextures,
                  "fail (exit 1, nothing exported) when a texture is missing or not decodable");
    return {app, [options] { return RunImportCommand(*options); }};
}

}  // namespace zarnok
