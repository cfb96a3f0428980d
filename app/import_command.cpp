/*
 * Runs the import command. It checks the options and the output paths named on the command line,
 * loads the importer plug-in for the file, and runs the import with its options dialog answered by
 * a terminal, the desktop or a scripted presenter. It then collects the scene and, when an output
 * is named, exports it as glb, gltf or obj. Texture problems are printed before anything is
 * written, and with --strict-textures they stop the run. Exit code 2 means options that cannot
 * work or a plug-in that cannot be loaded; 1 means any later failure; 0 means success or a closed
 * dialog.
 */
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "app/commands.h"
#include "app/console_output.h"
#include "app/export/export_scene.h"
#include "app/export/gltf_exporter.h"
#include "app/export/obj_exporter.h"
#include "app/export/texture_report.h"
#include "app/output_file.h"
#include "app/output_targets.h"
#include "app/plugin_import.h"
#include "app/plugin_library.h"
#include "app/run_inputs.h"
#include "app/scripted_presenter.h"
#ifdef _WIN32
#include "app/desktop_presenter.h"
#else
#include "app/terminal_presenter.h"
#endif
#include "host/scene.h"
#include "platform/dialogs.h"
#include "platform/opened_files.h"
#include "platform/paths.h"
#include "util/text_encoding.h"

namespace zarnok {
namespace {

// Filled by the command-line parser in AddImportCommand and read once by RunImportCommand. alpha
// is checked only at run time, by ParseAlphaChoice.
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
    bool smoothNormals = false;
};

// Passes dialogs on to another presenter and notes whether "Include lods" was ticked when the
// options dialog ended: the import read level-of-detail files exactly then, whoever answered.
class LodsWatcher : public platform::DialogPresenter {
public:
    explicit LodsWatcher(platform::DialogPresenter& inner) : inner_(inner) {}

    // The check box is read after the inner presenter has run the dialog, so its final state is
    // what gets recorded. It is found by its text. ticked_ changes only for dialogs that contain
    // that box, and each such run overwrites the previous value.
    bool Run(platform::DialogWindow& dialog) override {
        const bool shown = inner_.Run(dialog);
        for (const platform::DialogControl& control : dialog.Template().controls) {
            if (platform::IsCheckBox(control) && control.text == kIncludeLods)
                ticked_ = dialog.CheckState(control.id) == platform::kChecked;
        }
        return shown;
    }
    // Messages pass straight through; only dialogs are watched.
    int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                    UINT flags) override {
        return inner_.ShowMessage(owner, text, caption, flags);
    }
    bool Ticked() const { return ticked_; }

private:
    static constexpr std::string_view kIncludeLods = "Include lods";
    platform::DialogPresenter& inner_;
    bool ticked_ = false;
};

enum class OutputFormat { None, Glb, Gltf, Obj };

// The extension is lower-cased, so "Scene.GLB" counts as glb. Any other extension, or none, gives
// None, and the caller rejects that when an output was named.
OutputFormat FormatOf(const std::string& output) {
    if (output.empty())
        return OutputFormat::None;
    const std::string extension =
        util::AsciiLower(std::filesystem::path(output).extension().string());
    if (extension == ".glb")
        return OutputFormat::Glb;
    if (extension == ".gltf")
        return OutputFormat::Gltf;
    if (extension == ".obj")
        return OutputFormat::Obj;
    return OutputFormat::None;
}

// The files the run writes, in the order they are put in place: the export's side files, the
// scene JSON, and the export's main file last.
std::vector<OutputFile> PlanOutputs(std::vector<exporting::ExportFile> exportFiles,
                                    const std::string& sceneJsonPath, std::string sceneJson) {
    // One slot is reserved beyond the export's files for the scene JSON.
    std::vector<OutputFile> files;
    files.reserve(exportFiles.size() + 1);
    for (exporting::ExportFile& file : exportFiles)
        files.push_back({std::move(file.path), std::move(file.content)});
    if (!sceneJsonPath.empty()) {
        // end() - 1 is valid only when there is at least one file. With no export, the JSON is
        // simply the only file.
        const auto at = files.empty() ? files.end() : files.end() - 1;
        files.insert(at, OutputFile{sceneJsonPath, std::move(sceneJson)});
    }
    return files;
}

std::vector<std::string> PathsOf(std::span<const OutputFile> files) {
    std::vector<std::string> paths;
    for (const OutputFile& file : files)
        paths.push_back(file.path);
    return paths;
}

int RunImportCommand(const ImportOptions& options) {
    const std::string shownFile = PathForTerminal(options.file);
    const OutputFormat format = FormatOf(options.output);
    if (!options.output.empty() && format == OutputFormat::None) {
        PrintProblem(PathForTerminal(options.output) +
                     ": the output must end in .glb, .gltf or .obj");
        return 2;
    }
    const auto alpha = exporting::ParseAlphaChoice(options.alpha);
    if (!alpha) {
        PrintProblem("--alpha takes blend, mask, opaque or auto");
        return 2;
    }
#ifdef _WIN32
    // The dialog is a window on the desktop there: it needs no terminal.
    const bool terminal = true;
#else
    // Both standard input and standard output must be terminals. If either is piped, the scripted
    // answers are used, and --interactive is refused.
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
#endif
    if (options.interactive && !terminal) {
        PrintProblem("--interactive needs a terminal on standard input and output");
        return 2;
    }
    // The outputs named on the command line are checked before the import's work.
    RunInputs inputs;
    // At this point inputs holds only FILE. The files the import reads are added later, for the
    // second check.
    inputs.AddFile(options.file);
    std::vector<std::string> named;
    for (const std::string* path : {&options.output, &options.sceneJson}) {
        if (!path->empty())
            named.push_back(*path);
    }
    if (const util::Status usable = CheckOutputTargets(named, inputs); !usable) {
        PrintProblem(usable.GetError().message);
        return 1;
    }

    // A plug-in that cannot be loaded is treated as a usage error, exit 2, like a bad option.
    util::Result<PluginImporter> loaded = LoadImporterFor(options.pluginDir, options.file);
    if (!loaded) {
        PrintProblem(loaded.GetError().message);
        return 2;
    }
    const ImporterClass* importerClass = loaded->importerClass;

    // The scripted presenter ticks "Include lods" only when --include-lods is given.
    ScriptedPresenter scripted(
        options.includeLods ? std::vector<std::string>{"Include lods"} : std::vector<std::string>{},
        stdout);
#ifdef _WIN32
    DesktopPresenter interactive;
#else
    TerminalPresenter interactive;
#endif
    // The interactive presenter is used with --interactive, or on a terminal unless --yes is
    // given; otherwise the scripted answers apply. For example, piped output without --interactive
    // uses the scripted presenter.
    const bool useTerminal = options.interactive || (terminal && !options.yes);
    LodsWatcher watcher(useTerminal ? static_cast<platform::DialogPresenter&>(interactive)
                                    : scripted);
    platform::DialogPresenterScope presenting(watcher);

    // What the import and the export read, through the plug-in or not; directory listings are
    // kept for the run's many case-insensitive lookups.
    platform::OpenedFileLog opened;
    // opened must live through both the import and the export, because it is added to inputs only
    // after the export is made.
    platform::DirectoryListingScope listings;
    HostScene scene;
    if (const util::Status imported = ImportThroughPlugin(*importerClass, options.file, scene);
        !imported) {
        PrintProblem(shownFile + ": " + PathForTerminal(imported.GetError().message));
        return 1;
    }
    // Success with an empty scene: the options dialog was closed, and the import did nothing.
    if (scene.Nodes().empty()) {
        PrintProblem(shownFile +
                     ": nothing imported (the options dialog was closed); no files written");
        return 0;
    }

    // The level-of-detail flag comes from the state the dialog ended with, not from
    // --include-lods, since an interactive user may have changed it.
    const exporting::SourceFile source{options.file, watcher.Ticked(), options.smoothNormals};
    exporting::ExportScene exported =
        exporting::CollectScene(scene, *alpha, format != OutputFormat::None, nullptr, &source);
    std::vector<exporting::ExportFile> exportFiles;
    if (format != OutputFormat::None) {
        util::Result<std::vector<exporting::ExportFile>> made =
            format == OutputFormat::Obj
                ? exporting::ExportObj(exported, options.output)
                : exporting::ExportGltf(exported, options.output, format == OutputFormat::Glb);
        if (!made) {
            PrintProblem(PathForTerminal(options.output) + ": " + made.GetError().message);
            return 1;
        }
        exportFiles = std::move(made).Value();
    }
    // The problem lines are printed whether or not the run goes on. At most kMaxTextureLines of
    // them are listed, and a count covers the rest.
    for (const std::string& line :
         exporting::TextureProblemLines(exported, exporting::kMaxTextureLines))
        PrintProblem(PathForTerminal(line));

    const std::size_t missing = exporting::TextureProblemCount(exported);
    // --strict-textures stops only after the lines have been shown, and before any file is
    // written.
    if (options.strictTextures && missing > 0) {
        PrintProblem(std::to_string(missing) + (missing == 1 ? " texture" : " textures") +
                     " missing or not decodable (--strict-textures); nothing written");
        return 1;
    }
    // The summary and the texture lines reached the user, or nothing is written.
    if (const util::Status printed = FinishStandardOutput(); !printed) {
        PrintProblem(printed.GetError().message);
        return 1;
    }

    std::string sceneJson;
    if (!options.sceneJson.empty())
        sceneJson = exporting::SceneJsonWithTextures(scene, exported) + "\n";
    const std::vector<OutputFile> outputs =
        PlanOutputs(std::move(exportFiles), options.sceneJson, std::move(sceneJson));
    inputs.AddOpened(opened);
    inputs.AddSceneBitmaps(scene);
    // The second check covers every planned path, now that inputs also holds the opened files and
    // the scene's bitmaps. Files are written only when it passes.
    util::Status written = CheckOutputTargets(PathsOf(outputs), inputs);
    if (written)
        written = WriteOutputFiles(outputs);
    if (!written) {
        PrintProblem(written.GetError().message);
        return 1;
    }
    return 0;
}

}  // namespace

Command AddImportCommand(CLI::App& program) {
    // options is shared with the run callback, which outlives this function. The parser writes
    // into it while it parses.
    auto options = std::make_shared<ImportOptions>();
    CLI::App* app = program.add_subcommand(
        "import", "Import a model through the importer plug-in, as the desktop host would.");
    app->add_option("FILE", options->file, "the .model or .mesh file")->required();
    app->add_flag("--include-lods", options->includeLods,
                  "tick \"Include lods\" in the options dialog (when it is answered for you)");
    auto* interactive = app->add_flag("--interactive", options->interactive,
                                      "show the options dialog in the terminal");
    // excludes makes --yes together with --interactive a parse error.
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
    app->add_flag("--smooth-normals", options->smoothNormals,
                  "export the host's normals, smooth across each whole mesh, instead of keeping "
                  "the hard edges the file has");
    return {app, [options] { return RunImportCommand(*options); }};
}

}  // namespace zarnok
