// `zarnok convert`: every model of one or more content trees through the plug-in, in parallel
// worker processes, with progress, a report and incremental runs.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "app/commands/commands.h"
#include "app/convert/contact_cards.h"
#include "app/convert/convert_inputs.h"
#include "app/convert/convert_journal.h"
#include "app/convert/convert_plan.h"
#include "app/convert/convert_progress.h"
#include "app/convert/convert_report.h"
#include "app/convert/convert_scheduler.h"
#include "app/convert/journal_writer.h"
#include "app/convert/report_place.h"
#include "app/convert/run_outputs.h"
#include "app/convert/texture_coordinator.h"
#include "app/convert/texture_folder.h"
#include "app/convert/up_to_date.h"
#include "app/convert/worker_process.h"
#include "app/core/export_format.h"
#include "app/core/import_settings.h"
#include "app/core/model_path.h"
#include "app/document/missing_mesh_files.h"
#include "app/export/alpha_mode.h"
#include "app/gallery/contact_sheet.h"
#include "app/gallery/viewer_files.h"
#include "app/hosting/plugin_library.h"
#include "app/output/file_identities.h"
#include "app/output/output_file.h"
#include "app/output/output_root.h"
#include "app/output/output_targets.h"
#include "app/system/console_output.h"
#include "app/system/install_layout.h"
#include "app/system/interrupt.h"
#include "app/system/system.h"
#include "platform/paths.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok {
namespace {

using namespace convert;
namespace fs = std::filesystem;

struct ConvertOptions {
    std::vector<std::string> inputs;
    std::string outDir;
    std::string format = "glb";
    std::string jobs;  // checked by RunConvert, as --timeout is; empty: one per core
    bool force = false;
    bool quiet = false;
    std::string report;
    bool meshes = false;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    ImportSettings settings;
    std::string timeout =
        "300";  // checked by RunConvert, so that each says what is wrong in a line
    std::string memoryLimitMb;
    bool gallery = false;
    bool compress = false;
};

// Each worker's share of the machine's memory, and at least 1 GiB where the machine has 2.
std::uint64_t FairMemoryShare(std::size_t workers) {
    const std::uint64_t total = PhysicalMemory();
    const std::uint64_t floor = std::min<std::uint64_t>(total / 2, std::uint64_t{1} << 30);
    return std::max(total / std::max<std::size_t>(workers, 1), floor);
}

std::vector<std::string> WorkerCommand(const ConvertOptions& options, const fs::path& outDir,
                                       std::size_t workers) {
    std::vector<std::string> command{
        OwnExecutable("zarnok"), kConvertWorkerCommand, "--format",
        options.format,          "--out-dir",           outDir.string()};
    for (std::string& argument : options.settings.Arguments())
        command.push_back(std::move(argument));
    if (options.gallery)
        command.push_back("--pictures");
    if (options.compress)
        command.push_back("--compress");
    if (options.gallery && workers > 1)
        command.push_back("--draw-on-own-thread");
    return command;
}

// The bounds of --timeout and --memory-limit: a week, and a size whose bytes (<< 20) fit in
// 64 bits with room to spare (1 PiB).
constexpr double kMaxTimeoutSeconds = 7 * 24 * 3600;
constexpr std::uint64_t kMaxMemoryLimitMb = std::uint64_t{1} << 30;

// The value of --timeout: a finite number of seconds above 0, at most a week; NaN and
// infinities would turn the limit off.
std::optional<double> ParseTimeout(const std::string& text) {
    double value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || !(value > 0) ||
        !(value <= kMaxTimeoutSeconds))
        return std::nullopt;
    return value;
}

// The most files converted at once, a worker process each.
constexpr std::size_t kMaxJobs = 256;

// The value of -j: a whole number from 1 to kMaxJobs, or 0 when not given.
std::optional<std::size_t> ParseJobs(const std::string& text) {
    if (text.empty())
        return 0;
    std::size_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value == 0 || value > kMaxJobs)
        return std::nullopt;
    return value;
}

// The value of --memory-limit in bytes (0 when not given), or nothing when out of bounds.
std::optional<std::uint64_t> ParseMemoryLimit(const std::string& text) {
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > kMaxMemoryLimitMb)
        return std::nullopt;
    return value << 20;
}

// The values of the options that are checked by hand, so that each says in one line what is
// wrong; nothing (the line printed) when one is out of bounds.
struct CheckedOptions {
    ExportFormat format = ExportFormat::Glb;
    double timeout = 0;
    std::uint64_t memoryLimit = 0;  // bytes; 0 when not given
    std::size_t jobs = 0;           // 0 when not given
};

std::optional<CheckedOptions> CheckOptions(const ConvertOptions& options) {
    const std::optional<ExportFormat> format = ParseExportFormat(options.format);
    if (!format) {
        PrintProblem("--format takes glb, gltf or obj");
        return std::nullopt;
    }
    if (options.compress && !CompressesMeshes(*format)) {
        PrintProblem(std::string(kCompressOnlyGlb));
        return std::nullopt;
    }
    if (const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha(); !alpha) {
        PrintProblem(alpha.GetError().message);
        return std::nullopt;
    }
    const std::optional<double> timeout = ParseTimeout(options.timeout);
    if (!timeout) {
        PrintProblem("--timeout takes seconds above 0, at most 604800 (a week)");
        return std::nullopt;
    }
    const std::optional<std::uint64_t> memoryLimit = ParseMemoryLimit(options.memoryLimitMb);
    if (!memoryLimit) {
        PrintProblem("--memory-limit takes a whole number of MB from 1 to 1073741824 (1 PiB)");
        return std::nullopt;
    }
    const std::optional<std::size_t> jobs = ParseJobs(options.jobs);
    if (!jobs) {
        PrintProblem("-j takes a whole number of files from 1 to " + std::to_string(kMaxJobs));
        return std::nullopt;
    }
    return CheckedOptions{*format, *timeout, *memoryLimit, *jobs};
}

// Makes OUTDIR and checks that it takes files: the exit status for a failure (its line printed),
// 0 when it is ready. A folder that cannot be written is said once, as such, rather than by
// every file and texture failing on a folder it could not make.
int PrepareOutDir(const fs::path& outDir) {
    std::error_code error;
    if (fs::exists(outDir, error) && !fs::is_directory(outDir, error)) {
        PrintProblem(PathForTerminal(outDir.string()) + ": not a directory");
        return 2;
    }
    fs::create_directories(outDir, error);
    const fs::path probe = outDir / (".zarnok-probe-" + std::to_string(CurrentProcessId()));
    if (!error && fs::create_directory(probe, error))
        fs::remove(probe, error);
    if (error) {
        PrintProblem(PathForTerminal(outDir.string()) + ": " + error.message());
        return 1;
    }
    return 0;
}

// One line when models converted in this run had no content root while naming other files
// (references or textures), which were then looked for from the working folder.
void WarnOfMissingContentRoots(const std::vector<FileResult>& files) {
    const auto rootless = std::count_if(files.begin(), files.end(), [](const FileResult& file) {
        return file.status != kUpToDate && (file.filesRead.size() > 1 || !file.textures.empty()) &&
               LacksContentRoot(file.input);
    });
    if (rootless > 0)
        PrintProblem(std::to_string(rootless) +
                     (rootless == 1 ? " model names other files but lies"
                                    : " models name other files but lie") +
                     " in no folder named exactly \"content\", the root "
                     "they are found from; name the tree's root with --content-root DIR");
}

// What decides the outputs besides the files: the settings, the program and the plug-ins.
ReportOptions OptionsOfThisRun(const ConvertOptions& options) {
    ImportSettings recorded = options.settings;
    recorded.pluginDir = fs::absolute(util::PathFromUtf8(options.settings.PluginDirectory()))
                             .lexically_normal()
                             .string();
    return {options.format, recorded, FileStamp::Of(OwnExecutable("zarnok")),
            PluginStamps(recorded.pluginDir), options.compress};
}

// What earlier runs with the same options made, by output: the report, or where there is none
// the one an earlier version wrote into OUTDIR, and over it the journal of a run that did not
// write its report (its entries are newer). A report that cannot be trusted as a whole is
// ignored, saying why; one entry that cannot is left out.
struct EarlierRun {
    EarlierEntries entries;
    std::vector<FileResult> journaled;  // the journal's entries, carried into this run's
};

EarlierRun ReadEarlierRun(const std::string& reportPath, const fs::path& outDir, std::size_t files,
                          const ReportOptions& options) {
    EarlierRun previous;
    const std::uint64_t limit =
        std::max<std::uint64_t>(kReportSizeLimit, files * kReportBytesPerFile);
    std::string read = reportPath;
    util::Result<ConvertReport> earlier = ReadReport(read, outDir, limit);
    if (!earlier && earlier.GetError().kind == util::ErrorKind::NotFound) {
        read = (outDir / kOldReportName).string();
        earlier = ReadReport(read, outDir, limit);
    }
    if (!earlier && earlier.GetError().kind != util::ErrorKind::NotFound)
        PrintProblem(PathForTerminal(read) + ": ignored: " + earlier.GetError().message);
    if (earlier && earlier->options == options) {
        for (FileResult& file : earlier->files)
            previous.entries.emplace(file.outputs.front(), std::move(file));
    }
    previous.journaled = ReadJournal(JournalPath(reportPath), outDir, options, limit);
    for (const FileResult& file : previous.journaled)
        previous.entries.insert_or_assign(file.outputs.front(), file);
    return previous;
}

// Writes the report and, with --gallery or over an OUTDIR whose earlier run drew pictures, the
// contact sheet (the files this run converted then lose their old pictures).
util::Status WriteRunRecord(const ConvertOptions& options, const OutputRoot& root,
                            const std::string& reportPath, const ConvertReport& report,
                            const EarlierEntries& previous) {
    const fs::path& outDir = root.Named();
    if (!options.report.empty()) {
        if (util::Status usable = CheckReportAfterRun(reportPath, report.files); !usable) {
            PrintProblem("--report " + usable.GetError().message);
            return usable;
        }
    }
    std::error_code error;
    const bool sheet =
        options.gallery ||
        (std::any_of(previous.begin(), previous.end(),
                     [](const auto& entry) { return !entry.second.thumbnail.empty(); }) &&
         fs::is_regular_file(outDir / "index.html", error));
    std::vector<OutputFile> outputs{{reportPath, ReportToJson(report)}};
    if (sheet) {
        // The 3D viewer's files go before the sheet that loads them; without them the sheet
        // still shows its pictures.
        const util::Result<std::string> data = ProgramDataDirectory();
        const util::Result<std::vector<OutputFile>> viewer =
            data ? gallery::ViewerFiles(util::PathFromUtf8(*data), outDir)
                 : util::Result<std::vector<OutputFile>>(data.GetError());
        util::Status placed = viewer ? util::Status() : util::Status(viewer.GetError());
        for (std::size_t i = 0; placed && viewer && i < viewer->size(); ++i) {
            const std::string& path = (*viewer)[i].path;
            placed = root.MakeFolders(util::PathFromUtf8(path).parent_path());
            if (placed)
                placed = root.CheckPlace(path);
        }
        if (placed) {
            outputs.insert(outputs.end(), viewer->begin(), viewer->end());
        } else if (viewer) {
            PrintProblem(placed.GetError().message +
                         " (the sheet is written without the 3D viewer)");
        } else {
            PrintProblem(PathForTerminal(viewer.GetError().message));
        }
        outputs.push_back(
            {(outDir / "index.html").string(),
             gallery::ContactSheetHtml(ContactCards(outDir, report.files),
                                       "zarnok: " + util::PathToUtf8(outDir.filename().string()))});
    }
    util::Status written = root.Write(outputs);
    if (!written)
        PrintProblem(written.GetError().message);
    return written;
}

int RunConvert(const ConvertOptions& options) {
    const auto begun = std::chrono::steady_clock::now();
    const std::optional<CheckedOptions> checked = CheckOptions(options);
    if (!checked)
        return 2;
    const fs::path outDir = fs::absolute(util::PathFromUtf8(options.outDir)).lexically_normal();
    InputSelection selection{options.inputs,  options.meshes, options.include,
                             options.exclude, outDir,         "." + options.format};
    util::Result<std::vector<ConvertJob>> found = FindConvertJobs(selection);
    if (!found) {
        PrintProblem(PathForTerminal(found.GetError().message));
        return 2;
    }
    const std::vector<ConvertJob>& jobs = *found;
    // A run that selects nothing is most likely a mistyped filter or INPUT: it says so and leaves
    // the report and the outputs of earlier runs as they are.
    if (jobs.empty()) {
        PrintProblem(PathForTerminal(NothingToConvert(selection)));
        return 1;
    }
    if (!options.report.empty()) {
        // Its folder must be there already, unless OUTDIR, which the run makes, holds it.
        const std::string named[] = {options.report};
        const fs::path relative = fs::absolute(util::PathFromUtf8(options.report))
                                      .lexically_normal()
                                      .lexically_relative(outDir);
        const bool inOutDir = !relative.empty() && *relative.begin() != "..";
        util::Status usable = inOutDir ? util::Status() : CheckOutputPlaces(named);
        if (usable)
            usable = CheckReportBeforeRun(options.report, outDir, jobs);
        if (!usable) {
            PrintProblem("--report " + usable.GetError().message);
            return 2;
        }
    }
    if (const int status = PrepareOutDir(outDir); status != 0)
        return status;
    const util::Result<OutputRoot> root = OutputRoot::Open(outDir);
    if (!root) {
        PrintProblem(root.GetError().message);
        return 1;
    }
    // OUTDIR holds only the site: the report, which names the machine's paths, is kept apart.
    const std::string reportPath =
        options.report.empty() ? DefaultReportPath(root->Real()) : options.report;
    if (reportPath.empty()) {
        PrintProblem(
            "no folder to keep the report in: neither XDG_STATE_HOME nor HOME is set; "
            "name its file with --report");
        return 2;
    }
    if (options.report.empty()) {
        std::error_code error;
        fs::create_directories(util::PathFromUtf8(reportPath).parent_path(), error);
        if (error) {
            PrintProblem(PathForTerminal(reportPath) +
                         ": cannot make its folder: " + error.message());
            return 1;
        }
    }
    const ReportOptions reportOptions = OptionsOfThisRun(options);
    const EarlierRun earlierRun = ReadEarlierRun(reportPath, outDir, jobs.size(), reportOptions);
    const EarlierEntries& previous = earlierRun.entries;

    const ProgressStyle style = options.quiet        ? ProgressStyle::Quiet
                                : IsTerminal(stderr) ? ProgressStyle::Bar
                                                     : ProgressStyle::Lines;
    ConvertProgress progress(style, jobs.size());
    ConvertPlan plan = PlanConvert(jobs, previous, {outDir, options.force, options.gallery});
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const ConvertJob& job = jobs[i];
        if (!job.renamedFrom.empty() && !options.quiet)
            PrintProblem(PathForTerminal(job.input.string()) + ": written to " +
                         PathForTerminal(job.output.string()) + ", as another input writes " +
                         PathForTerminal(job.renamedFrom));
        if (plan.results[i])
            progress.Finished(job.input.string(), kUpToDate, "");
    }

    SchedulerSettings settings;
    settings.workers = checked->jobs != 0 ? checked->jobs : std::min(CoresAvailable(), kMaxJobs);
    settings.workerCommand = WorkerCommand(options, outDir, settings.workers);
    settings.timeoutSeconds = checked->timeout;
    settings.memoryLimit =
        checked->memoryLimit != 0 ? checked->memoryLimit : FairMemoryShare(settings.workers);

    HeldInterrupts held;
    // Made after `held`, so that it is gone (a run's own folder removed) before a signal that
    // arrived ends the program when `held` goes.
    const TextureFolder textureFolder(outDir, WritesTextureFiles(checked->format));
    TextureCoordinator textures(textureFolder.Path());
    for (const auto& [output, file] : previous) {
        for (const TextureUse& texture : file.textures) {
            if (!texture.png.empty())
                textures.Keep(texture.file, texture.png);
        }
    }
    // Each finished file is kept as it finishes, so that a run that is killed keeps it.
    std::optional<JournalWriter> journal;
    if (util::Result<JournalWriter> started = JournalWriter::Start(
            *root, JournalPath(reportPath), reportOptions, earlierRun.journaled))
        journal.emplace(std::move(started).Value());
    else
        PrintProblem(started.GetError().message + " (a run that is killed keeps nothing)");
    SchedulerEvents events;
    events.started = [&](std::size_t request) {
        progress.Started(jobs[plan.jobOfRequest[request]].input.string());
    };
    events.finished = [&](std::size_t request, FileResult result) {
        const ConvertJob& job = jobs[plan.jobOfRequest[request]];
        result.relative = job.relative;
        result.renamedFrom = job.renamedFrom;
        progress.Finished(job.input.string(), result.status,
                          PathForTerminal(result.cause.empty() ? PartlyWhy(result) : result.cause));
        if (journal)
            journal->Add(result);
        plan.results[plan.jobOfRequest[request]] = std::move(result);
    };
    events.interrupted = [&] { return held.Arrived(); };
    events.tick = [&] {
        progress.Tick();
        if (journal)
            journal->FlushIfDue();
    };
    events.warning = [&](const std::string& text) {
        progress.End();
        PrintProblem(PathForTerminal(text));
    };
    const util::Status ran = RunJobs(plan.requests, settings, textures, events);
    progress.End();
    const bool interrupted = !ran && ran.GetError().kind == util::ErrorKind::Interrupted;
    if (!ran && !interrupted)
        PrintProblem(PathForTerminal(ran.GetError().message));

    AssembledResults assembled =
        AssembleResults(std::move(plan.results), std::move(plan.unselected), previous);
    ConvertReport report;
    report.options = reportOptions;
    report.files = std::move(assembled.files);
    report.texturesMissing = MissingTextures(report.files);
    report.meshFilesMissing = MissingMeshFiles(report.files);
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    report.interrupted = interrupted;
    if (journal)
        journal->Flush();
    const util::Status written = WriteRunRecord(options, *root, reportPath, report, previous);
    if (written) {
        // The report holds what they held.
        journal.reset();
        std::error_code error;
        fs::remove(util::PathFromUtf8(JournalPath(reportPath)), error);
        const std::string oldReport = (outDir / kOldReportName).string();
        if (NormalPath(oldReport) != NormalPath(reportPath))
            root->RemoveFile(oldReport);
    }
    // Once the report no longer lists them; a run that did not finish leaves them.
    if (written && ran) {
        std::vector<FileResult>& kept = assembled.keptAside;
        kept.insert(kept.end(), report.files.begin(), report.files.end());
        RemoveStaleOutputs(*root, previous, kept, jobs);
    }

    if (options.settings.contentRoot.empty())
        WarnOfMissingContentRoots(report.files);
    const std::string partly =
        assembled.partly == 0 ? "" : " (" + std::to_string(assembled.partly) + " partly)";
    const std::string meshFiles =
        report.meshFilesMissing == 0 ? "" : "; " + MeshFilesMissingCount(report.meshFilesMissing);
    std::fprintf(stderr,
                 "%zu converted%s, %zu up to date, %zu failed; %zu textures missing%s; %.1f s%s\n",
                 assembled.converted, partly.c_str(), assembled.upToDate, assembled.failed,
                 report.texturesMissing, meshFiles.c_str(), report.seconds,
                 interrupted ? "; interrupted" : "");
    std::fflush(stderr);
    // Leaving ends the program for a signal that arrived, as it would have.
    if (!ran || !written || assembled.failed > 0)
        return interrupted ? 130 : 1;
    return 0;
}

}  // namespace

Command AddConvertCommand(CLI::App& program) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* app = program.add_subcommand(
        "convert",
        "Convert every model below one or more folders (or the files given), in parallel, "
        "mirroring the folders' layout; files converted before and unchanged since are skipped.");
    app->add_option("INPUT", options->inputs,
                    "a .model file, or a folder searched for .model files")
        ->required();
    app->add_option("-o,--output", options->outDir, "the folder the conversions go to")
        ->required()
        ->type_name("OUTDIR");
    TakeAnyCase(app->add_option("--format", options->format,
                                "glb (textures embedded), gltf or obj (textures written once, "
                                "into OUTDIR/textures)"))
        ->capture_default_str()
        ->type_name(ChoicesOf(kExportFormats));
    app->add_option("-j,--jobs", options->jobs,
                    "files converted at once, 1 to 256 (default: one per core)")
        ->type_name("N");
    app->add_flag("--force", options->force, "convert every file, even those up to date");
    app->add_flag("--quiet", options->quiet, "show only failures and the final summary");
    app->add_option("--report", options->report,
                    "where the JSON report goes (default: a file for OUTDIR in the user's state "
                    "folder, ~/.local/state/zarnok/reports/, so that OUTDIR holds only the site); "
                    "the next run reads it to skip what is up to date")
        ->type_name("PATH");
    app->add_flag("--meshes", options->meshes, "take .mesh files from folders as well");
    // One pattern a use, so that an INPUT after the option is not taken for a pattern.
    app->add_option("--include", options->include,
                    "convert only files whose path below their INPUT folder matches this glob "
                    "(case-insensitive; repeat the option for more patterns)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    app->add_option("--exclude", options->exclude,
                    "leave out files whose path below their INPUT folder matches this glob "
                    "(repeat the option for more patterns)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    app->add_option("--timeout", options->timeout,
                    "seconds one file may take before it fails (at most a week)")
        ->capture_default_str()
        ->type_name("S");
    app->add_option("--memory-limit", options->memoryLimitMb,
                    "MB a worker may grow to before its file fails (default: a fair share of "
                    "the machine's memory)")
        ->type_name("MB");
    app->add_flag("--compress", options->compress,
                  "pack the .glb files' meshes (quantized, meshoptimizer's codecs): several "
                  "times smaller, for the web; some programs (Blender's importer) cannot open "
                  "them");
    app->add_flag("--gallery", options->gallery,
                  "draw a 256x256 picture of every converted model into OUTDIR/thumbnails/ and "
                  "write OUTDIR/index.html, a contact sheet to open in a browser");
    AddImportSettings(*app, options->settings);
    return {app, [options] { return RunConvert(*options); }};
}

}  // namespace zarnok
