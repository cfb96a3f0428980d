/*
 * Drives one model through the plug-in for the commands that import. LoadImporter finds the file's
 * importer. Run makes a fresh ImportRun and a scripted dialog answerer, imports, and sorts the
 * outcome into an ImportEnd with its problem line, content-root warning, missing mesh files and
 * collected scene. PrepareOnTerminal and ReportToTerminal wrap the two ends for a terminal
 * command: outputs and plug-ins are checked before, and standard-error lines and an exit status
 * come after. Run needs LoadImporter to have succeeded unless the request names its own importer.
 */
#include "app/core/import_job.h"

#include "app/export/texture_report.h"
#include "app/system/console_output.h"

namespace zarnok::core {
namespace {

// These are the check boxes the scripted answer ticks in the options dialog: "Include lods" alone,
// and only when the settings ask for level-of-detail files.
std::vector<std::string> BoxesToTick(const ImportSettings& settings) {
    if (settings.includeLods)
        return {std::string(kIncludeLodsLabel)};
    return {};
}

}  // namespace

ImportJob::ImportJob(const ImportSettings& settings, std::string file)
    : settings_(settings), file_(std::move(file)) {}

util::Status ImportJob::LoadImporter() {
    util::Result<plugin_client::PluginImporter> loaded =
        plugin_client::LoadImporterFor(settings_.pluginDir, file_);
    // A plug-in folder that cannot be loaded, or that has no importer for the file, leaves loaded_
    // empty. A later Run without its own importer then fails.
    if (!loaded)
        return loaded.GetError();
    loaded_.emplace(std::move(loaded).Value());
    return {};
}

ImportJobResult ImportJob::Run(const ImportJobRequest& request) {
    ImportJobResult result;
    // The request's importer wins, then the one LoadImporter loaded; with neither the job fails
    // just below.
    const plugin_client::ImporterClass* importer = request.importer != nullptr ? request.importer
                                                   : loaded_ ? loaded_->importerClass
                                                             : nullptr;
    // The run is made before the null check, so Import() has a run to return even for a job that
    // fails at once. A second Run replaces the first run.
    ImportRun& run = run_.emplace(settings_, file_);
    if (importer == nullptr) {
        result.problem = "no importer in the plug-in directory takes this kind of file";
        return result;
    }
    // This is made on every run, even when the request brings a presenter, so Summary() always has
    // a presenter to read; it answers the dialog only when the request gives none.
    scripted_.emplace(BoxesToTick(settings_), request.summaryTo);
    const util::Status imported =
        run.Import(*importer, request.presenter != nullptr ? *request.presenter : *scripted_);
    result.contentRootWarning = run.ContentRootWarning();
    if (!imported) {
        // A model whose meshes are all in files that are missing fails for that.
        result.missingMeshFiles = run.MissingMeshFiles();
        result.problem = imported.GetError().message;
        return result;
    }
    // Success with an empty scene: the options dialog was closed, and the import did nothing.
    if (run.Empty()) {
        result.end = ImportEnd::NothingImported;
        return result;
    }
    result.scene = run.Collect(request.alpha, request.use, request.store);
    result.missingMeshFiles = run.MissingMeshFiles();
    // A Strict ending keeps the collected scene and the missing files, so ReportToTerminal can
    // print them before the problem line.
    if (const util::Status strict = CheckStrict(settings_, result.missingMeshFiles, result.scene);
        !strict) {
        result.end = ImportEnd::Strict;
        result.problem = strict.GetError().message;
        return result;
    }
    result.end = ImportEnd::Imported;
    return result;
}

std::optional<plugin_client::ImportSummary> ImportJob::Summary() const {
    // There is no summary until Run has made the scripted presenter.
    if (!scripted_)
        return std::nullopt;
    return plugin_client::ParseImportSummary(scripted_->LastMessage());
}

std::optional<int> PrepareOnTerminal(ImportJob& job, std::span<const std::string> outputs) {
    // Outputs are checked before any plug-in loads. The exit status is 1 for a bad output and 2
    // for a plug-in that cannot be loaded.
    if (const util::Status usable = CheckNamedOutputs(job.File(), outputs); !usable) {
        system::PrintProblem(usable.GetError().message);
        return 1;
    }
    if (const util::Status loaded = job.LoadImporter(); !loaded) {
        system::PrintProblem(loaded.GetError().message);
        return 2;
    }
    return std::nullopt;
}

std::optional<int> ReportToTerminal(const ImportJob& job, const ImportJobResult& result) {
    const std::string shownFile = system::PathForTerminal(job.File());
    if (result.contentRootWarning)
        system::PrintProblem(shownFile + ": " + *result.contentRootWarning);
    switch (result.end) {
        case ImportEnd::Failed:
            // A failed import prints at most kMaxMeshFileLines missing files, then its cause; the
            // cause may hold a path, hence PathForTerminal.
            for (const std::string& line : document::MissingMeshFileLines(
                     result.missingMeshFiles, document::kMaxMeshFileLines))
                system::PrintProblem(system::PathForTerminal(line));
            system::PrintProblem(shownFile + ": " + system::PathForTerminal(result.problem));
            return 1;
        case ImportEnd::NothingImported:
            // This ends with status 0: closing the dialog is not an error, but nothing is
            // exported.
            system::PrintProblem(
                shownFile + ": nothing imported (the options dialog was closed); no files written");
            return 0;
        case ImportEnd::Strict:
            PrintMissingFiles(result.missingMeshFiles, result.scene);
            system::PrintProblem(result.problem + "; nothing written");
            return 1;
        case ImportEnd::Imported:
            PrintMissingFiles(result.missingMeshFiles, result.scene);
            return std::nullopt;
    }
    // This is reached only by an ImportEnd value outside the four cases, and counts as a failure.
    return 1;
}

}  // namespace zarnok::core
