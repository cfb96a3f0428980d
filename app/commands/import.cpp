/*
 * The `import` command reads a model through the importer plug-in and can export it, write its
 * scene as JSON, or both. RunImportCommand first rejects bad options, checks the named outputs and
 * loads the plug-in, all before any import work. It then imports through an interactive or a
 * scripted presenter, reports warnings and failures, collects the scene, optionally exports it,
 * applies the strict check, and hands the planned files to DeliverOutputs. Usage problems and
 * plug-in load failures exit 2, import and output failures exit 1, and success, including a closed
 * options dialog, exits 0.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/commands.h"
#include "app/core/export_format.h"
#include "app/core/import_run.h"
#include "app/core/import_settings.h"
#include "app/export/texture_report.h"
#include "app/output/output_file.h"
#include "app/plugin_client/interactive_presenter.h"
#include "app/plugin_client/scripted_presenter.h"
#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

// CLI11 writes these fields while parsing, before the command's lambda reads them.
struct ImportOptions {
    std::string file;
    core::ImportSettings settings;
    bool interactive = false;
    bool yes = false;
    bool quiet = false;
    std::string sceneJson;
    std::string output;
};

// The files the run writes, in the order they are put in place: the export's side files, the
// scene JSON, and the export's main file last.
std::vector<output::OutputFile> PlanOutputs(std::vector<exporting::ExportFile> exportFiles,
                                            const std::string& sceneJsonPath,
                                            std::string sceneJson) {
    // One extra slot is reserved for the scene JSON, so the insert below does not reallocate.
    std::vector<output::OutputFile> files;
    files.reserve(exportFiles.size() + 1);
    for (exporting::ExportFile& file : exportFiles)
        files.push_back({std::move(file.path), std::move(file.content)});
    if (!sceneJsonPath.empty()) {
        // The scene JSON goes just before the last file, so the main file stays last. For example,
        // {a.bin, a.gltf} becomes a.bin, scene.json, a.gltf. With no export files it is the only
        // file.
        const auto at = files.empty() ? files.end() : files.end() - 1;
        files.insert(at, output::OutputFile{sceneJsonPath, std::move(sceneJson)});
    }
    return files;
}

int RunImportCommand(const ImportOptions& options) {
    const std::string shownFile = system::PathForTerminal(options.file);
    const std::optional<core::ExportFormat> format = core::ExportFormatOfPath(options.output);
    // A missing --output is allowed and means no export. Only an output that is named but has no
    // known format is a usage error.
    if (!options.output.empty() && !format) {
        system::PrintProblem(system::PathForTerminal(options.output) +
                             ": the output must end in .glb, .gltf or .obj");
        return 2;
    }
    const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha();
    if (!alpha) {
        system::PrintProblem(alpha.GetError().message);
        return 2;
    }
    // This decides whether --interactive is accepted, and it also sets the default way of
    // answering the dialog.
    const bool canAsk = plugin_client::CanShowDialogs();
    if (options.interactive && !canAsk) {
        system::PrintProblem("--interactive needs a terminal on standard input and output");
        return 2;
    }
    // The outputs named on the command line are checked before the import's work.
    std::vector<std::string> named;
    // Pointers let one loop gather both paths, skipping those left empty.
    for (const std::string* path : {&options.output, &options.sceneJson}) {
        if (!path->empty())
            named.push_back(*path);
    }
    // This check comes before the plug-in is loaded, so a bad output path fails without any import
    // work.
    if (const util::Status usable = core::CheckNamedOutputs(options.file, named); !usable) {
        system::PrintProblem(usable.GetError().message);
        return 1;
    }

    util::Result<plugin_client::PluginImporter> loaded =
        plugin_client::LoadImporterFor(options.settings.pluginDir, options.file);
    if (!loaded) {
        system::PrintProblem(loaded.GetError().message);
        return 2;
    }

    // The scripted presenter answers the dialog with "Include lods" only when that setting is on.
    // Its summary goes to stdout unless --quiet passes nullptr.
    plugin_client::ScriptedPresenter scripted(options.settings.includeLods
                                                  ? std::vector<std::string>{"Include lods"}
                                                  : std::vector<std::string>{},
                                              options.quiet ? nullptr : stdout);
    // The interactive presenter is always built but only used when the run asks.
    const std::unique_ptr<platform::DialogPresenter> interactive =
        plugin_client::MakeInteractivePresenter();
    // --interactive always asks. Otherwise the run asks only on a terminal without --yes, so piped
    // input with no flags is answered by the scripted presenter.
    const bool ask = options.interactive || (canAsk && !options.yes);
    core::ImportRun run(options.settings, options.file);
    const util::Status imported = run.Import(*loaded->importerClass, ask ? *interactive : scripted);
    // Said first: it explains the failures that follow from it.
    if (const std::optional<std::string> warning = run.ContentRootWarning())
        system::PrintProblem(shownFile + ": " + *warning);
    // The list of missing mesh files is capped at kMaxMeshFileLines lines.
    if (!imported) {
        // A model whose meshes are all in files that are missing fails for that.
        for (const std::string& line :
             document::MissingMeshFileLines(run.MissingMeshFiles(), document::kMaxMeshFileLines))
            system::PrintProblem(system::PathForTerminal(line));
        system::PrintProblem(shownFile + ": " +
                             system::PathForTerminal(imported.GetError().message));
        return 1;
    }
    // Success with an empty scene: the options dialog was closed, and the import did nothing.
    if (run.Empty()) {
        // This exits 0, since the run did not fail, and nothing is written.
        system::PrintProblem(
            shownFile + ": nothing imported (the options dialog was closed); no files written");
        return 0;
    }

    // The scene is collected for export only when --output named a format. Otherwise it is
    // collected for the report.
    exporting::CollectedScene exported =
        run.Collect(*alpha, format ? core::SceneUse::Export : core::SceneUse::Report);
    std::vector<exporting::ExportFile> exportFiles;
    if (format) {
        util::Result<std::vector<exporting::ExportFile>> made =
            core::ExportAs(exported, *format, options.output);
        if (!made) {
            system::PrintProblem(system::PathForTerminal(options.output) + ": " +
                                 made.GetError().message);
            return 1;
        }
        exportFiles = std::move(made).Value();
    }
    const std::vector<document::MissingMeshFile> missingMeshFiles = run.MissingMeshFiles();
    // The missing files are printed whatever the strict check then decides.
    core::PrintMissingFiles(missingMeshFiles, exported);
    if (const util::Status strict = core::CheckStrict(options.settings, missingMeshFiles, exported);
        !strict) {
        system::PrintProblem(strict.GetError().message + "; nothing written");
        return 1;
    }
    std::string sceneJson;
    // The JSON is built only when --scene-json was given, and it ends with a newline.
    if (!options.sceneJson.empty())
        sceneJson = exporting::SceneJsonWithTextures(run.Scene(), exported) + "\n";
    // The summary and the texture lines reach the user before anything is written.
    return core::DeliverOutputs(
        run, PlanOutputs(std::move(exportFiles), options.sceneJson, std::move(sceneJson)),
        options.quiet);
}

}  // namespace

Command AddImportCommand(CLI::App& program) {
    // Shared so the run lambda keeps the options alive after this function returns.
    auto options = std::make_shared<ImportOptions>();
    CLI::App* app = program.add_subcommand(
        "import", "Import a model through the importer plug-in, as the desktop host would.");
    app->add_option("FILE", options->file, "the .model or .mesh file")->required();
    auto* interactive = app->add_flag("--interactive", options->interactive,
                                      "show the options dialog in the terminal");
    app->add_flag("--yes", options->yes, "answer the options dialog without asking")
        ->excludes(interactive);
    app->add_flag("--quiet", options->quiet,
                  "print only problems: neither the plug-in's summary nor the files written");
    app->add_option("--scene-json", options->sceneJson, "write the imported scene as JSON")
        ->type_name("PATH");
    app->add_option("-o,--output", options->output,
                    "export the scene: .glb (textures embedded), .gltf (.bin and PNGs beside it) "
                    "or .obj (.mtl and PNGs beside it)")
        ->type_name("OUT");
    // The shared import settings options write into options->settings.
    core::AddImportSettings(*app, options->settings);
    return {app, [options] { return RunImportCommand(*options); }};
}

}  // namespace zarnok::commands
