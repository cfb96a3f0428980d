#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/import_run.h"
#include "app/core/import_settings.h"
#include "app/document/missing_mesh_files.h"
#include "app/export/collected_scene.h"
#include "app/plugin_client/plugin_import.h"
#include "app/plugin_client/scripted_presenter.h"
#include "platform/dialogs.h"
#include "util/result.h"

namespace zarnok::core {

// What the caller settles before one model is imported.
struct ImportJobRequest {
    // The importer that takes the file (plugin_client::FindImporter); null: the one
    // ImportJob::LoadImporter() loaded, and without one the job fails.
    const plugin_client::ImporterClass* importer = nullptr;
    // Who answers the options dialog; null: answered as `import --yes` answers it, "Include
    // lods" ticked as the settings say. The plug-in's message boxes then go to `summaryTo`
    // (null: nowhere); ImportJob::Summary() reads the last one either way.
    platform::DialogPresenter* presenter = nullptr;
    std::FILE* summaryTo = nullptr;
    exporting::AlphaChoice alpha = exporting::AlphaChoice::Auto;
    SceneUse use = SceneUse::Export;
    exporting::TextureStore* store = nullptr;  // decoded textures shared across jobs, or none
};

// How a job ended.
enum class ImportEnd {
    Imported,         // the scene is collected and may be exported or drawn
    Failed,           // the plug-in's import failed: `problem` says why
    NothingImported,  // the import succeeded with an empty scene (the options dialog closed)
    Strict,           // --strict and something the model needs is missing: `problem` says so
};

// What a job found, for its caller to print, record or export.
struct ImportJobResult {
    ImportEnd end = ImportEnd::Failed;
    std::string problem;  // Failed and Strict: the one-line cause
    // The line that says the model has no content root while it names other files.
    std::optional<std::string> contentRootWarning;
    // The referenced mesh files the import could not open (also when it failed for them).
    std::vector<document::MissingMeshFile> missingMeshFiles;
    // Imported and Strict: the scene as `use` takes it, with its texture problems.
    exporting::CollectedScene scene;
};

// One model through the plug-in, the same steps for every command that imports: the options
// dialog answered, the import, the content-root line, the empty-scene check, the scene
// collected with its missing files and texture problems, and the --strict check. The plug-ins
// are loaded by LoadImporter() (one file) or by the caller (a worker's many files, its importer
// in the request). The caller then exports, draws or records what Run() returns; the files read
// and the writing go through Import() (see ImportRun), which lives as long as the job.
//
//     core::ImportJob job(settings, file);
//     if (util::Status loaded = job.LoadImporter(); !loaded) ...
//     core::ImportJobResult result = job.Run({.use = SceneUse::Export});
//     if (result.end == core::ImportEnd::Imported) ... core::ExportAs(result.scene, ...)
class ImportJob {
public:
    // `file` is a file-system path; `settings` outlive the job.
    ImportJob(const ImportSettings& settings, std::string file);

    // Loads the plug-in libraries of the settings' folder and finds the importer of the file.
    [[nodiscard]] util::Status LoadImporter();
    [[nodiscard]] ImportJobResult Run(const ImportJobRequest& request);

    const std::string& File() const { return file_; }
    // The import itself (the files read, the model's document, the writing) once Run() began.
    ImportRun& Import() { return *run_; }
    const ImportRun& Import() const { return *run_; }
    // The plug-in's summary box ("N objects, M polygons") when the scripted answer took it.
    std::optional<plugin_client::ImportSummary> Summary() const;

private:
    const ImportSettings& settings_;
    std::string file_;
    std::optional<plugin_client::PluginImporter> loaded_;  // by LoadImporter(); outlives run_
    // Made by Run(), so that only the import's own reading is logged as the run's inputs.
    std::optional<ImportRun> run_;
    std::optional<plugin_client::ScriptedPresenter> scripted_;  // made by Run()
};

// Before a command's import: checks the outputs it names (see CheckNamedOutputs), then loads the
// job's importer; says what is wrong on standard error and gives the exit status (1 an output,
// 2 the plug-ins), or nothing when the import can go ahead.
std::optional<int> PrepareOnTerminal(ImportJob& job, std::span<const std::string> outputs);

// Prints a job's lines on standard error as `import` and `render` say them: the content-root
// line first (it explains the failures that follow), then the missing mesh files and, once
// collected, the texture problems, then why the job failed. Returns the exit status of a job that
// ended otherwise than Imported (0 for NothingImported, else 1), or nothing when it was imported.
std::optional<int> ReportToTerminal(const ImportJob& job, const ImportJobResult& result);

}  // namespace zarnok::core
