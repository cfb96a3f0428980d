#include "app/convert/convert_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/convert/convert_inputs.h"
#include "app/convert/convert_plan.h"
#include "app/convert/convert_progress.h"
#include "app/convert/convert_report.h"
#include "app/convert/convert_scheduler.h"
#include "app/convert/earlier_run.h"
#include "app/convert/journal_writer.h"
#include "app/convert/report_place.h"
#include "app/convert/run_limits.h"
#include "app/convert/run_outputs.h"
#include "app/convert/run_record.h"
#include "app/convert/texture_coordinator.h"
#include "app/convert/texture_folder.h"
#include "app/convert/worker_process.h"
#include "app/core/model_path.h"
#include "app/document/missing_mesh_files.h"
#include "app/output/output_root.h"
#include "app/output/output_targets.h"
#include "app/system/console_output.h"
#include "app/system/interrupt.h"
#include "app/system/system.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

namespace fs = std::filesystem;

// Each worker's share of the machine's memory, and at least 1 GiB where the machine has 2.
std::uint64_t FairMemoryShare(std::size_t workers) {
    const std::uint64_t total = system::PhysicalMemory();
    const std::uint64_t floor = std::min<std::uint64_t>(total / 2, std::uint64_t{1} << 30);
    return std::max(total / std::max<std::size_t>(workers, 1), floor);
}

std::vector<std::string> WorkerCommand(const ConvertRunSettings& settings, const fs::path& outDir,
                                       std::size_t workers) {
    std::vector<std::string> command{OwnExecutable("zarnok"),
                                     kWorkerCommand,
                                     "--format",
                                     std::string(core::ExportFormatName(settings.format)),
                                     "--out-dir",
                                     outDir.string()};
    for (std::string& argument : settings.settings.Arguments())
        command.push_back(std::move(argument));
    if (settings.gallery)
        command.push_back("--pictures");
    if (settings.compress)
        command.push_back("--compress");
    if (settings.gallery && workers > 1)
        command.push_back("--draw-on-own-thread");
    return command;
}

// Makes OUTDIR and checks that it takes files: the exit status for a failure (its line printed),
// 0 when it is ready. A folder that cannot be written is said once, as such, rather than by
// every file and texture failing on a folder it could not make.
int PrepareOutDir(const fs::path& outDir) {
    std::error_code error;
    if (fs::exists(outDir, error) && !fs::is_directory(outDir, error)) {
        system::PrintProblem(system::PathForTerminal(outDir.string()) + ": not a directory");
        return 2;
    }
    fs::create_directories(outDir, error);
    const fs::path probe = outDir / (".zarnok-probe-" + std::to_string(system::CurrentProcessId()));
    if (!error && fs::create_directory(probe, error))
        fs::remove(probe, error);
    if (error) {
        system::PrintProblem(system::PathForTerminal(outDir.string()) + ": " + error.message());
        return 1;
    }
    return 0;
}

// One line when models converted in this run had no content root while naming other files
// (references or textures), which were then looked for from the working folder.
void WarnOfMissingContentRoots(const std::vector<FileResult>& files) {
    const auto rootless = std::count_if(files.begin(), files.end(), [](const FileResult& file) {
        return file.status != kUpToDate && (file.filesRead.size() > 1 || !file.textures.empty()) &&
               core::LacksContentRoot(file.input);
    });
    if (rootless > 0)
        system::PrintProblem(std::to_string(rootless) +
                             (rootless == 1 ? " model names other files but lies"
                                            : " models name other files but lie") +
                             " in no folder named exactly \"content\", the root "
                             "they are found from; name the tree's root with --content-root DIR");
}

// What decides the outputs besides the files: the settings, the program and the plug-ins.
ReportOptions OptionsOfThisRun(const ConvertRunSettings& settings) {
    core::ImportSettings recorded = settings.settings;
    recorded.pluginDir = fs::absolute(util::PathFromUtf8(settings.settings.PluginDirectory()))
                             .lexically_normal()
                             .string();
    return {std::string(core::ExportFormatName(settings.format)), recorded,
            FileStamp::Of(OwnExecutable("zarnok")), PluginStamps(recorded.pluginDir),
            settings.compress};
}

// Checks --report before the run: its folder must be there already, unless OUTDIR, which the
// run makes, holds it, and it must not be a file the run makes.
util::Status CheckNamedReport(const std::string& report, const fs::path& outDir,
                              const std::vector<ConvertJob>& jobs) {
    const std::string named[] = {report};
    const fs::path relative =
        fs::absolute(util::PathFromUtf8(report)).lexically_normal().lexically_relative(outDir);
    const bool inOutDir = !relative.empty() && *relative.begin() != "..";
    util::Status usable = inOutDir ? util::Status() : output::CheckOutputPlaces(named);
    if (usable)
        usable = CheckReportBeforeRun(report, outDir, jobs);
    return usable;
}

// The run's state from its plan to its record. Its members are made in the order they must go:
// the interrupts are held until the run is recorded, and a run's own texture folder is gone
// before a signal that arrived ends the program.
class ConvertRun {
public:
    explicit ConvertRun(const ConvertRunSettings& settings)
        : settings_(settings),
          outDir_(fs::absolute(util::PathFromUtf8(settings.outDir)).lexically_normal()) {}

    int Execute() {
        if (const std::optional<int> ended = Plan())
            return *ended;
        Run();
        return Record();
    }

private:
    std::optional<int> Plan();
    std::optional<int> PlaceReport();
    void Run();
    SchedulerEvents Events();
    int Record();
    void PrintSummary(const ConvertReport& report, const AssembledResults& assembled) const;

    const ConvertRunSettings& settings_;
    const std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
    const fs::path outDir_;
    std::vector<ConvertJob> jobs_;
    std::optional<output::OutputRoot> root_;
    std::string reportPath_;
    ReportOptions reportOptions_;
    EarlierRun earlier_;
    std::optional<ConvertProgress> progress_;
    ConvertPlan plan_;
    std::optional<system::HeldInterrupts> held_;
    std::optional<TextureFolder> textureFolder_;
    std::optional<TextureCoordinator> textures_;
    // Each finished file is kept as it finishes, so that a run that is killed keeps it.
    std::optional<JournalWriter> journal_;
    util::Status ran_;
    bool interrupted_ = false;
};

// The inputs, OUTDIR and the report's place, the earlier run, and what is up to date: the exit
// status when the run ends here.
std::optional<int> ConvertRun::Plan() {
    InputSelection selection{
        settings_.inputs,  settings_.meshes,
        settings_.include, settings_.exclude,
        outDir_,           "." + std::string(core::ExportFormatName(settings_.format))};
    util::Result<std::vector<ConvertJob>> found = FindConvertJobs(selection);
    if (!found) {
        system::PrintProblem(system::PathForTerminal(found.GetError().message));
        return 2;
    }
    jobs_ = std::move(found).Value();
    // A run that selects nothing is most likely a mistyped filter or INPUT: it says so and leaves
    // the report and the outputs of earlier runs as they are.
    if (jobs_.empty()) {
        system::PrintProblem(system::PathForTerminal(NothingToConvert(selection)));
        return 1;
    }
    if (const std::optional<int> ended = PlaceReport())
        return ended;
    reportOptions_ = OptionsOfThisRun(settings_);
    earlier_ = ReadEarlierRun(reportPath_, outDir_, jobs_.size(), reportOptions_);

    const ProgressStyle style = settings_.quiet              ? ProgressStyle::Quiet
                                : system::IsTerminal(stderr) ? ProgressStyle::Bar
                                                             : ProgressStyle::Lines;
    progress_.emplace(style, jobs_.size());
    plan_ = PlanConvert(jobs_, earlier_.entries, {outDir_, settings_.force, settings_.gallery});
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const ConvertJob& job = jobs_[i];
        if (!job.renamedFrom.empty() && !settings_.quiet)
            system::PrintProblem(system::PathForTerminal(job.input.string()) + ": written to " +
                                 system::PathForTerminal(job.output.string()) +
                                 ", as another input writes " +
                                 system::PathForTerminal(job.renamedFrom));
        if (plan_.results[i])
            progress_->Finished(job.input.string(), kUpToDate, "");
    }
    return std::nullopt;
}

// Checks --report, makes OUTDIR and opens it, and settles where the report goes.
std::optional<int> ConvertRun::PlaceReport() {
    if (!settings_.report.empty()) {
        if (const util::Status usable = CheckNamedReport(settings_.report, outDir_, jobs_);
            !usable) {
            system::PrintProblem("--report " + usable.GetError().message);
            return 2;
        }
    }
    if (const int status = PrepareOutDir(outDir_); status != 0)
        return status;
    util::Result<output::OutputRoot> root = output::OutputRoot::Open(outDir_);
    if (!root) {
        system::PrintProblem(root.GetError().message);
        return 1;
    }
    root_.emplace(std::move(root).Value());
    // OUTDIR holds only the site: the report, which names the machine's paths, is kept apart.
    reportPath_ = settings_.report.empty() ? DefaultReportPath(root_->Real()) : settings_.report;
    if (reportPath_.empty()) {
        system::PrintProblem(
            "no folder to keep the report in: neither XDG_STATE_HOME nor HOME is set; "
            "name its file with --report");
        return 2;
    }
    if (settings_.report.empty()) {
        std::error_code error;
        fs::create_directories(util::PathFromUtf8(reportPath_).parent_path(), error);
        if (error) {
            system::PrintProblem(system::PathForTerminal(reportPath_) +
                                 ": cannot make its folder: " + error.message());
            return 1;
        }
    }
    return std::nullopt;
}

// The workers convert what is not up to date, the shared textures kept from the earlier run.
void ConvertRun::Run() {
    SchedulerSettings scheduler;
    scheduler.workers =
        settings_.jobs != 0 ? settings_.jobs : std::min(system::CoresAvailable(), kMaxJobs);
    scheduler.workerCommand = WorkerCommand(settings_, outDir_, scheduler.workers);
    scheduler.timeoutSeconds = settings_.timeoutSeconds;
    scheduler.memoryLimit =
        settings_.memoryLimit != 0 ? settings_.memoryLimit : FairMemoryShare(scheduler.workers);

    held_.emplace();
    textureFolder_.emplace(outDir_, core::WritesTextureFiles(settings_.format));
    textures_.emplace(textureFolder_->Path());
    for (const auto& [output, file] : earlier_.entries) {
        for (const TextureUse& texture : file.textures) {
            if (!texture.png.empty())
                textures_->Keep(texture.file, texture.png);
        }
    }
    if (util::Result<JournalWriter> started = JournalWriter::Start(
            *root_, JournalPath(reportPath_), reportOptions_, earlier_.journaled))
        journal_.emplace(std::move(started).Value());
    else
        system::PrintProblem(started.GetError().message + " (a run that is killed keeps nothing)");
    ran_ = RunJobs(plan_.requests, scheduler, *textures_, Events());
    progress_->End();
    interrupted_ = !ran_ && ran_.GetError().kind == util::ErrorKind::Interrupted;
    if (!ran_ && !interrupted_)
        system::PrintProblem(system::PathForTerminal(ran_.GetError().message));
}

// The scheduler's events: progress, each result kept in the plan and the journal.
SchedulerEvents ConvertRun::Events() {
    SchedulerEvents events;
    events.started = [this](std::size_t request) {
        progress_->Started(jobs_[plan_.jobOfRequest[request]].input.string());
    };
    events.finished = [this](std::size_t request, FileResult result) {
        const ConvertJob& job = jobs_[plan_.jobOfRequest[request]];
        result.relative = job.relative;
        result.renamedFrom = job.renamedFrom;
        progress_->Finished(
            job.input.string(), result.status,
            system::PathForTerminal(result.cause.empty() ? PartlyWhy(result) : result.cause));
        if (journal_)
            journal_->Add(result);
        plan_.results[plan_.jobOfRequest[request]] = std::move(result);
    };
    events.interrupted = [this] { return held_->Arrived(); };
    events.tick = [this] {
        progress_->Tick();
        if (journal_)
            journal_->FlushIfDue();
    };
    events.warning = [this](const std::string& text) {
        progress_->End();
        system::PrintProblem(system::PathForTerminal(text));
    };
    return events;
}

// The report and the contact sheet, the journal and the outputs no longer made removed, and the
// summary line: the exit status.
int ConvertRun::Record() {
    const EarlierEntries& previous = earlier_.entries;
    AssembledResults assembled =
        AssembleResults(std::move(plan_.results), std::move(plan_.unselected), previous);
    ConvertReport report;
    report.options = reportOptions_;
    report.files = std::move(assembled.files);
    report.texturesMissing = MissingTextures(report.files);
    report.meshFilesMissing = MissingMeshFiles(report.files);
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
    report.interrupted = interrupted_;
    if (journal_)
        journal_->Flush();
    const util::Status written = WriteRunRecord({!settings_.report.empty(), settings_.gallery},
                                                *root_, reportPath_, report, previous);
    if (written) {
        // The report holds what they held.
        journal_.reset();
        std::error_code error;
        fs::remove(util::PathFromUtf8(JournalPath(reportPath_)), error);
        const std::string oldReport = (outDir_ / kOldReportName).string();
        if (NormalPath(oldReport) != NormalPath(reportPath_))
            root_->RemoveFile(oldReport);
    }
    // Once the report no longer lists them; a run that did not finish leaves them.
    if (written && ran_) {
        std::vector<FileResult>& kept = assembled.keptAside;
        kept.insert(kept.end(), report.files.begin(), report.files.end());
        RemoveStaleOutputs(*root_, previous, kept, jobs_);
    }
    if (settings_.settings.contentRoot.empty())
        WarnOfMissingContentRoots(report.files);
    PrintSummary(report, assembled);
    // Leaving ends the program for a signal that arrived, as it would have.
    if (!ran_ || !written || assembled.failed > 0)
        return interrupted_ ? 130 : 1;
    return 0;
}

void ConvertRun::PrintSummary(const ConvertReport& report,
                              const AssembledResults& assembled) const {
    const std::string partly =
        assembled.partly == 0 ? "" : " (" + std::to_string(assembled.partly) + " partly)";
    const std::string meshFiles =
        report.meshFilesMissing == 0
            ? ""
            : "; " + document::MeshFilesMissingCount(report.meshFilesMissing);
    std::fprintf(stderr,
                 "%zu converted%s, %zu up to date, %zu failed; %zu textures missing%s; %.1f s%s\n",
                 assembled.converted, partly.c_str(), assembled.upToDate, assembled.failed,
                 report.texturesMissing, meshFiles.c_str(), report.seconds,
                 interrupted_ ? "; interrupted" : "");
    std::fflush(stderr);
}

}  // namespace

int RunConvert(const ConvertRunSettings& settings) {
    ConvertRun run(settings);
    return run.Execute();
}

}  // namespace zarnok::convert
