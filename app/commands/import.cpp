#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/commands.h"
#include "app/core/export_format.h"
#include "app/core/import_job.h"
#include "app/core/import_settings.h"
#include "app/export/texture_report.h"
#include "app/output/output_file.h"
#include "app/plugin_client/interactive_presenter.h"
#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

struct ImportOptions {
    std::string file;
    core::ImportSettings settings;
    bool interactive = false;
    bool yes = false;
    bool quiet = false;
    std::string sceneJson;
    std::string output;
    bool compress = false;
};

// The files the run writes, in the order they are put in place: the export's side files, the
// scene JSON, and the export's main file last.
std::vector<output::OutputFile> PlanOutputs(std::vector<exporting::ExportFile> exportFiles,
                                            const std::string& sceneJsonPath,
                                            std::string sceneJson) {
    std::vector<output::OutputFile> files;
    files.reserve(exportFiles.size() + 1);
    for (exporting::ExportFile& file : exportFiles)
        files.push_back({std::move(file.path), std::move(file.content)});
    if (!sceneJsonPath.empty()) {
        const auto at = files.empty() ? files.end() : files.end() - 1;
        files.insert(at, output::OutputFile{sceneJsonPath, std::move(sceneJson)});
    }
    return files;
}

int RunImportCommand(const ImportOptions& options) {
    const std::optional<core::ExportFormat> format = core::ExportFormatOfPath(options.output);
    if (!options.output.empty() && !format) {
        system::PrintProblem(system::PathForTerminal(options.output) + ": the output must end in " +
                             core::ExportFormatsInWords(true));
        return 2;
    }
    if (options.compress && !(format && core::CompressesMeshes(*format))) {
        system::PrintProblem(std::string(core::kCompressOnlyGlb));
        return 2;
    }
    const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha();
    if (!alpha) {
        system::PrintProblem(alpha.GetError().message);
        return 2;
    }
    const bool canAsk = plugin_client::CanShowDialogs();
    if (options.interactive && !canAsk) {
        system::PrintProblem("--interactive needs a terminal on standard input and output");
        return 2;
    }
    // The outputs named on the command line are checked before the import's work.
    std::vector<std::string> named;
    for (const std::string* path : {&options.output, &options.sceneJson}) {
        if (!path->empty())
            named.push_back(*path);
    }
    core::ImportJob job(options.settings, options.file);
    if (const std::optional<int> ended = core::PrepareOnTerminal(job, named))
        return *ended;

    const std::unique_ptr<platform::DialogPresenter> interactive =
        plugin_client::MakeInteractivePresenter();
    const bool ask = options.interactive || (canAsk && !options.yes);
    const core::ImportJobResult result =
        job.Run({.presenter = ask ? interactive.get() : nullptr,
                 .summaryTo = options.quiet ? nullptr : stdout,
                 .alpha = *alpha,
                 .use = format ? core::SceneUse::Export : core::SceneUse::Report});
    if (const std::optional<int> ended = core::ReportToTerminal(job, result))
        return *ended;
    std::vector<exporting::ExportFile> exportFiles;
    if (format) {
        util::Result<std::vector<exporting::ExportFile>> made =
            core::ExportAs(result.scene, *format, options.output, options.compress);
        if (!made) {
            system::PrintProblem(system::PathForTerminal(options.output) + ": " +
                                 made.GetError().message);
            return 1;
        }
        exportFiles = std::move(made).Value();
    }
    std::string sceneJson;
    if (!options.sceneJson.empty())
        sceneJson = exporting::SceneJsonWithTextures(job.Import().Scene(), result.scene) + "\n";
    // The summary and the texture lines reach the user before anything is written.
    return core::DeliverOutputs(
        job.Import(), PlanOutputs(std::move(exportFiles), options.sceneJson, std::move(sceneJson)),
        options.quiet);
}

}  // namespace

Command AddImportCommand(CLI::App& program) {
    auto options = std::make_shared<ImportOptions>();
    CLI::App* app = core::AddModelCommand(
        program, "import",
        "Import a model through the importer plug-in, as the desktop host would.", options->file);
    auto* interactive = app->add_flag("--interactive", options->interactive,
                                      "show the options dialog in the terminal");
    app->add_flag("--yes", options->yes, "answer the options dialog without asking")
        ->excludes(interactive);
    app->add_flag("--quiet", options->quiet,
                  "print only problems: neither the plug-in's summary nor the files written");
    app->add_option("--scene-json", options->sceneJson, "write the imported scene as JSON")
        ->type_name("PATH");
    app->add_option("-o,--output", options->output,
                    "export the scene: " + core::ExportFormatsExplained())
        ->type_name("OUT");
    app->add_flag("--compress", options->compress,
                  "pack the .glb's meshes (quantized, meshoptimizer's codecs): several times "
                  "smaller, for the web; some programs (Blender's importer) cannot open it");
    core::AddImportSettings(*app, options->settings);
    return {app, [options] { return RunImportCommand(*options); }};
}

}  // namespace zarnok::commands
