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
#include "app/convert/convert_inputs.h"
#include "app/convert/convert_progress.h"
#include "app/convert/convert_report.h"
#include "app/convert/convert_scheduler.h"
#include "app/convert/texture_coordinator.h"
#include "app/convert/up_to_date.h"
#include "app/convert/worker_process.h"
#include "app/core/export_format.h"
#include "app/core/import_settings.h"
#include "app/export/alpha_mode.h"
#include "app/gallery/contact_sheet.h"
#include "app/hosting/plugin_library.h"
#include "app/output/file_identities.h"
#include "app/output/output_file.h"
#include "app/output/output_targets.h"
#include "app/system/console_output.h"
#include "app/system/interrupt.h"
#include "app/system/system.h"
#include "platform/paths.h"
#include "util/text_encoding.h"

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
};

// Where a file's thumbnail goes: OUTDIR/thumbnails/ and its output's path below OUTDIR, as PNG.
std::string ThumbnailFor(const fs::path& outDir, const fs::path& output) {
    fs::path picture = outDir / "thumbnails" / output.lexically_relative(outDir);
    picture.replace_extension(".png");
    return picture.string();
}

// `path` relative to OUTDIR as the contact sheet links it: '/' separated, with the raw bytes of
// its names (the sheet's URIs escape those that are not UTF-8, so that the link reaches them).
std::string SheetPath(const fs::path& outDir, const std::string& path) {
    if (path.empty())
        return "";
    return fs::path(path).lexically_relative(outDir).generic_string();
}

std::vector<gallery::Card> Cards(const fs::path& outDir, const std::vector<FileResult>& files) {
    std::vector<gallery::Card> cards;
    for (const FileResult& file : files) {
        gallery::Card card;
        card.relative = util::PathToUtf8(file.relative);
        card.name = util::PathToUtf8(fs::path(file.relative).filename().string());
        card.failed = file.status == kFailed;
        card.cause = file.cause;
        if (!card.failed && !file.outputs.empty())
            card.output = SheetPath(outDir, file.outputs.front());
        card.picture = SheetPath(outDir, file.thumbnail);
        card.objects = file.objects;
        card.polygons = file.polygons;
        for (const TextureUse& texture : file.textures)
            card.texturesMissing += texture.decoded ? 0 : 1;
        cards.push_back(std::move(card));
    }
    return cards;
}

// Each worker's share of the machine's memory, and at least 1 GiB where the machine has 2.
std::uint64_t FairMemoryShare(std::size_t workers) {
    const std::uint64_t total = PhysicalMemory();
    const std::uint64_t floor = std::min<std::uint64_t>(total / 2, std::uint64_t{1} << 30);
    return std::max(total / std::max<std::size_t>(workers, 1), floor);
}

// The shared PNGs' folder, for a run that keeps them; a run that embeds them decodes each once
// into a folder of its own, removed at the end.
class TextureFolder {
public:
    TextureFolder(const fs::path& outDir, bool keep)
        : path_(keep ? outDir / "textures"
                     : outDir / (std::string(kPrivatePrefix) + std::to_string(CurrentProcessId()))),
          keep_(keep) {
        RemoveAbandoned(outDir);
    }
    ~TextureFolder() {
        std::error_code ignored;
        if (!keep_)
            fs::remove_all(path_, ignored);
    }
    TextureFolder(const TextureFolder&) = delete;
    TextureFolder& operator=(const TextureFolder&) = delete;

    std::string Path() const { return path_.string(); }

private:
    static constexpr std::string_view kPrivatePrefix = ".zarnok-textures-";

    // The folders of earlier runs that were killed outright, whose process is gone.
    static void RemoveAbandoned(const fs::path& outDir) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(outDir, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(kPrivatePrefix))
                continue;
            long process = 0;
            const char* digits = name.data() + kPrivatePrefix.size();
            const auto [end, failed] = std::from_chars(digits, name.data() + name.size(), process);
            if (failed != std::errc() || end != name.data() + name.size() || process <= 0 ||
                process == CurrentProcessId() || !ProcessEnded(process))
                continue;
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }

    fs::path path_;
    bool keep_;
};

std::vector<std::string> WorkerCommand(const ConvertOptions& options, std::size_t workers) {
    std::vector<std::string> command{OwnExecutable("zarnok"), kConvertWorkerCommand, "--format",
                                     options.format};
    for (std::string& argument : options.settings.Arguments())
        command.push_back(std::move(argument));
    if (options.gallery)
        command.push_back("--pictures");
    if (options.gallery && workers > 1)
        command.push_back("--draw-on-own-thread");
    return command;
}

std::size_t MissingTextures(const std::vector<FileResult>& files) {
    std::set<std::string> missing;
    for (const FileResult& file : files) {
        for (const TextureUse& texture : file.textures) {
            if (!texture.decoded)
                missing.insert(texture.file);
        }
    }
    return missing.size();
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

// A lexically normal absolute path, as the report and the jobs name files.
std::string Normal(const fs::path& path) {
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal().string();
}

// Whether `inner` lies strictly below `outer` (both lexically normal and absolute).
bool StrictlyBelow(const fs::path& inner, const fs::path& outer) {
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// --report may name none of the files the run reads or writes. Before the run: the models,
// their outputs and pictures, the contact sheet and the folders whose files the run names
// itself (OUTDIR/textures, OUTDIR/thumbnails).
util::Status CheckReportBeforeRun(const std::string& report, const fs::path& outDir,
                                  const std::vector<ConvertJob>& jobs) {
    FileIdentities models;
    for (const ConvertJob& job : jobs)
        models.AddFile(job.input.string());
    const std::string target[] = {report};
    if (util::Status usable = CheckOutputTargets(target, models); !usable)
        return usable;
    std::error_code error;
    const fs::path name = fs::weakly_canonical(fs::absolute(report, error), error);
    const fs::path out = fs::weakly_canonical(outDir, error);
    if (!StrictlyBelow(name, out))
        return {};
    const fs::path mirrored = outDir / name.lexically_relative(out);
    const fs::path first = *name.lexically_relative(out).begin();
    bool taken = first == "textures" || first == "thumbnails" || mirrored == outDir / "index.html";
    for (const ConvertJob& job : jobs) {
        taken = taken || mirrored == job.output;
        for (const char* side : {".bin", ".mtl"}) {
            fs::path sideFile = job.output;
            taken = taken || mirrored == sideFile.replace_extension(side);
        }
    }
    if (taken)
        return util::Fail(
            util::ErrorKind::Conflict,
            PathForTerminal(report) + ": refusing to overwrite an output of this run");
    return {};
}

// After the run, with every file it read and wrote known: the meshes and textures too.
util::Status CheckReportAfterRun(const std::string& report, const std::vector<FileResult>& files) {
    FileIdentities read;
    FileIdentities written;
    std::set<std::string> writtenNames;
    for (const FileResult& file : files) {
        read.AddFile(file.input);
        for (const FileRead& opened : file.filesRead)
            read.AddFile(opened.path);
        for (const TextureUse& texture : file.textures)
            read.AddFile(texture.file);
        for (const std::string& output : file.outputs) {
            written.AddFile(output);
            writtenNames.insert(Normal(output));
        }
    }
    const std::string target[] = {report};
    if (util::Status usable = CheckOutputTargets(target, read); !usable)
        return usable;
    const std::optional<FileStatus> info = StatusOf(report);
    if (writtenNames.contains(Normal(report)) ||
        (info && written.Contains(info->device, info->inode)))
        return util::Fail(
            util::ErrorKind::Conflict,
            PathForTerminal(report) + ": refusing to overwrite an output of this run");
    return {};
}

// Removes the outputs that the earlier report lists and that no file of this run (converted,
// up to date, failed or kept) writes any more: only regular files strictly inside OUTDIR, of
// the kinds this program writes, and never one that is (under another name, as on a file
// system that ignores case) a current output or an input of the run.
void RemoveStaleOutputs(const fs::path& outDir, const std::map<std::string, FileResult>& previous,
                        const std::vector<FileResult>& current,
                        const std::vector<ConvertJob>& jobs) {
    std::set<std::string> kept;
    for (const FileResult& file : current) {
        for (const std::string& output : file.outputs)
            kept.insert(Normal(output));
        if (!file.thumbnail.empty())
            kept.insert(Normal(file.thumbnail));
    }
    std::vector<std::string> stale;
    for (const auto& [output, file] : previous) {
        std::vector<std::string> paths = file.outputs;
        if (!file.thumbnail.empty())
            paths.push_back(file.thumbnail);
        for (const std::string& path : paths) {
            const std::string normal = Normal(path);
            const std::string extension = util::AsciiLower(fs::path(normal).extension().string());
            static const std::set<std::string> kWritten = {".glb", ".gltf", ".bin",
                                                           ".obj", ".mtl",  ".png"};
            if (!kept.contains(normal) && kWritten.contains(extension) &&
                StrictlyBelow(normal, outDir))
                stale.push_back(normal);
        }
    }
    if (stale.empty())
        return;
    FileIdentities untouchable;
    for (const std::string& path : kept)
        untouchable.AddFile(path);
    for (const ConvertJob& job : jobs)
        untouchable.AddFile(job.input.string());
    for (const std::string& path : std::set<std::string>(stale.begin(), stale.end())) {
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(path, error)))
            continue;
        const std::optional<FileStatus> info = StatusOf(path);
        if (!info || untouchable.Contains(info->device, info->inode))
            continue;
        fs::remove(path, error);
    }
}

int RunConvert(const ConvertOptions& options) {
    const auto begun = std::chrono::steady_clock::now();
    const std::optional<ExportFormat> format = ParseExportFormat(options.format);
    if (!format) {
        PrintProblem("--format takes glb, gltf or obj");
        return 2;
    }
    if (const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha(); !alpha) {
        PrintProblem(alpha.GetError().message);
        return 2;
    }
    const std::optional<double> timeout = ParseTimeout(options.timeout);
    if (!timeout) {
        PrintProblem("--timeout takes seconds above 0, at most 604800 (a week)");
        return 2;
    }
    const std::optional<std::uint64_t> memoryLimit = ParseMemoryLimit(options.memoryLimitMb);
    if (!memoryLimit) {
        PrintProblem("--memory-limit takes a whole number of MB from 1 to 1073741824 (1 PiB)");
        return 2;
    }
    const std::optional<std::size_t> jobCount = ParseJobs(options.jobs);
    if (!jobCount) {
        PrintProblem("-j takes a whole number of files from 1 to " + std::to_string(kMaxJobs));
        return 2;
    }
    const fs::path outDir = fs::absolute(options.outDir).lexically_normal();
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
        PrintProblem(
            "no file to convert: no INPUT holds a file that --include and --exclude "
            "select");
        return 1;
    }
    std::error_code error;
    if (fs::exists(outDir, error) && !fs::is_directory(outDir, error)) {
        PrintProblem(PathForTerminal(outDir.string()) + ": not a directory");
        return 2;
    }
    const std::string reportPath =
        options.report.empty() ? (outDir / "zarnok-report.json").string() : options.report;
    if (!options.report.empty()) {
        if (const util::Status usable = CheckReportBeforeRun(reportPath, outDir, jobs); !usable) {
            PrintProblem("--report " + usable.GetError().message);
            return 2;
        }
    }
    fs::create_directories(outDir, error);
    // A folder that cannot be written is said once, as such, rather than by every file and
    // texture failing on a folder it could not make.
    const fs::path probe = outDir / (".zarnok-probe-" + std::to_string(CurrentProcessId()));
    if (!error && fs::create_directory(probe, error))
        fs::remove(probe, error);
    if (error) {
        PrintProblem(PathForTerminal(outDir.string()) + ": " + error.message());
        return 1;
    }
    // The program and the plug-ins are among what decides the outputs.
    ImportSettings recorded = options.settings;
    recorded.pluginDir =
        fs::absolute(options.settings.PluginDirectory()).lexically_normal().string();
    const ReportOptions reportOptions{options.format, recorded,
                                      FileStamp::Of(OwnExecutable("zarnok")),
                                      PluginStamps(recorded.pluginDir)};

    // What an earlier run with the same options made, by output. A report that cannot be
    // trusted as a whole is ignored, saying why; one entry that cannot is left out.
    std::map<std::string, FileResult> previous;
    util::Result<ConvertReport> earlier =
        ReadReport(reportPath, outDir,
                   std::max<std::uint64_t>(kReportSizeLimit, jobs.size() * kReportBytesPerFile));
    if (!earlier && earlier.GetError().kind != util::ErrorKind::NotFound)
        PrintProblem(PathForTerminal(reportPath) + ": ignored: " + earlier.GetError().message);
    if (earlier && earlier->options == reportOptions) {
        for (FileResult& file : earlier->files)
            previous.emplace(file.outputs.front(), std::move(file));
    }

    const ProgressStyle style = options.quiet        ? ProgressStyle::Quiet
                                : IsTerminal(stderr) ? ProgressStyle::Bar
                                                     : ProgressStyle::Lines;
    ConvertProgress progress(style, jobs.size());
    std::vector<std::optional<FileResult>> results(jobs.size());
    std::vector<JobRequest> requests;
    std::vector<std::size_t> jobOfRequest;
    // Listings of the content folders, read once for every check of a file found without case.
    std::optional<platform::DirectoryListingScope> listings(std::in_place);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const ConvertJob& job = jobs[i];
        if (!job.renamedFrom.empty() && !options.quiet)
            PrintProblem(PathForTerminal(job.input.string()) + ": written to " +
                         PathForTerminal(job.output.string()) + ", as another input writes " +
                         PathForTerminal(job.renamedFrom));
        const std::string input = fs::absolute(job.input).lexically_normal().string();
        const auto earlier = previous.find(job.output.string());
        if (!options.force && earlier != previous.end() && earlier->second.input == input &&
            IsUpToDate(earlier->second, job.output.string(), options.gallery)) {
            FileResult result = earlier->second;
            result.status = kUpToDate;
            result.relative = job.relative;
            result.renamedFrom = job.renamedFrom;
            result.seconds = 0;
            progress.Finished(job.input.string(), kUpToDate, "");
            results[i] = std::move(result);
            continue;
        }
        requests.push_back(
            {input, job.output.string(), options.gallery ? ThumbnailFor(outDir, job.output) : ""});
        jobOfRequest.push_back(i);
    }

    listings.reset();

    // Entries of files this run did not select (filtered out, or of INPUTs not named this time)
    // stay as they were, while their input is there and no file of this run takes their output.
    std::vector<FileResult> unselected;
    {
        std::set<std::string> selectedInputs;
        std::set<std::string> selectedOutputs;
        for (const ConvertJob& job : jobs) {
            selectedInputs.insert(Normal(job.input));
            selectedOutputs.insert(Normal(job.output));
        }
        for (const auto& [output, file] : previous) {
            if (!selectedInputs.contains(file.input) && !selectedOutputs.contains(output) &&
                FileStamp::Of(file.input).exists)
                unselected.push_back(file);
        }
    }

    SchedulerSettings settings;
    settings.workers = *jobCount != 0 ? *jobCount : std::min(CoresAvailable(), kMaxJobs);
    settings.workerCommand = WorkerCommand(options, settings.workers);
    settings.timeoutSeconds = *timeout;
    settings.memoryLimit = *memoryLimit != 0 ? *memoryLimit : FairMemoryShare(settings.workers);

    util::Status ran;
    bool interrupted = false;
    {
        HeldInterrupts held;
        // Made after `held`, so that it is gone (a run's own folder removed) before a signal
        // that arrived ends the program at the end of the scope.
        const TextureFolder textureFolder(outDir, WritesTextureFiles(*format));
        TextureCoordinator textures(textureFolder.Path());
        for (const auto& [output, file] : previous) {
            for (const TextureUse& texture : file.textures) {
                if (!texture.png.empty())
                    textures.Keep(texture.file, texture.png);
            }
        }
        SchedulerEvents events;
        events.started = [&](std::size_t request) {
            progress.Started(jobs[jobOfRequest[request]].input.string());
        };
        events.finished = [&](std::size_t request, FileResult result) {
            const ConvertJob& job = jobs[jobOfRequest[request]];
            result.relative = job.relative;
            result.renamedFrom = job.renamedFrom;
            progress.Finished(job.input.string(), result.status, PathForTerminal(result.cause));
            results[jobOfRequest[request]] = std::move(result);
        };
        events.interrupted = [&] { return held.Arrived(); };
        events.tick = [&] { progress.Tick(); };
        events.warning = [&](const std::string& text) {
            progress.End();
            PrintProblem(PathForTerminal(text));
        };
        ran = RunJobs(requests, settings, textures, events);
        progress.End();
        interrupted = !ran && ran.GetError().kind == util::ErrorKind::Interrupted;

        ConvertReport report;
        report.options = reportOptions;
        std::size_t converted = 0, upToDate = 0, failed = 0;
        for (std::optional<FileResult>& result : results) {
            if (!result)
                continue;
            converted += result->status == kConverted;
            upToDate += result->status == kUpToDate;
            failed += result->status == kFailed;
            // A failed file keeps the outputs an earlier run made of it.
            if (result->status == kFailed) {
                for (const auto& [output, file] : previous) {
                    if (file.input == result->input)
                        unselected.push_back(file);
                }
            }
            report.files.push_back(std::move(*result));
        }
        const std::size_t ofThisRun = report.files.size();
        std::vector<FileResult> kept;  // outputs not to remove
        for (FileResult& file : unselected) {
            const bool earlierOfAFailedFile =
                std::any_of(report.files.begin(), report.files.begin() + ofThisRun,
                            [&](const FileResult& now) { return now.input == file.input; });
            if (earlierOfAFailedFile)
                kept.push_back(std::move(file));
            else
                report.files.push_back(std::move(file));
        }
        report.texturesMissing = MissingTextures(report.files);
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        report.interrupted = interrupted;
        if (!ran && !interrupted)
            PrintProblem(PathForTerminal(ran.GetError().message));
        util::Status reportUsable;
        if (!options.report.empty()) {
            reportUsable = CheckReportAfterRun(reportPath, report.files);
            if (!reportUsable)
                PrintProblem("--report " + reportUsable.GetError().message);
        }
        // A contact sheet of an earlier run is kept in step by a run without --gallery too: the
        // files it converted lose their (old) pictures.
        const bool sheet =
            options.gallery ||
            (std::any_of(previous.begin(), previous.end(),
                         [](const auto& entry) { return !entry.second.thumbnail.empty(); }) &&
             fs::is_regular_file(outDir / "index.html", error));
        std::vector<OutputFile> outputs;
        if (reportUsable)
            outputs.push_back({reportPath, ReportToJson(report)});
        if (reportUsable && sheet)
            outputs.push_back({(outDir / "index.html").string(),
                               gallery::ContactSheetHtml(
                                   Cards(outDir, report.files),
                                   "zarnok: " + util::PathToUtf8(outDir.filename().string()))});
        util::Status written = reportUsable ? WriteOutputFiles(outputs) : reportUsable;
        if (!written && reportUsable)
            PrintProblem(written.GetError().message);
        // Once the report no longer lists them; a run that did not finish leaves them.
        if (written && ran) {
            kept.insert(kept.end(), report.files.begin(), report.files.end());
            RemoveStaleOutputs(outDir, previous, kept, jobs);
        }

        std::fprintf(stderr,
                     "%zu converted, %zu up to date, %zu failed; %zu textures missing; %.1f s\n",
                     converted, upToDate, failed, report.texturesMissing, report.seconds);
        std::fflush(stderr);
        // Leaving the scope ends the program for a signal that arrived, as it would have.
        if (!ran || !written || failed > 0)
            return interrupted ? 130 : 1;
    }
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
    app->add_option("-o,--output", options->outDir, "the folder the conversions go to")->required();
    TakeAnyCase(app->add_option("--format", options->format,
                                "glb (textures embedded), gltf or obj (textures written once, "
                                "into OUTDIR/textures)"))
        ->capture_default_str();
    app->add_option("-j,--jobs", options->jobs,
                    "files converted at once, 1 to 256 (default: one per core)");
    app->add_flag("--force", options->force, "convert every file, even those up to date");
    app->add_flag("--quiet", options->quiet, "show only failures and the final summary");
    app->add_option("--report", options->report,
                    "where the JSON report goes (default: OUTDIR/zarnok-report.json); the next "
                    "run reads it to skip what is up to date");
    app->add_flag("--meshes", options->meshes, "take .mesh files from folders as well");
    // One pattern a use, so that an INPUT after the option is not taken for a pattern.
    app->add_option("--include", options->include,
                    "convert only files whose path below their INPUT folder matches this glob "
                    "(case-insensitive; repeat the option for more patterns)")
        ->allow_extra_args(false);
    app->add_option("--exclude", options->exclude,
                    "leave out files whose path below their INPUT folder matches this glob "
                    "(repeat the option for more patterns)")
        ->allow_extra_args(false);
    app->add_option("--timeout", options->timeout,
                    "seconds one file may take before it fails (at most a week)")
        ->capture_default_str();
    app->add_option("--memory-limit", options->memoryLimitMb,
                    "MB a worker may grow to before its file fails (default: a fair share of "
                    "the machine's memory)");
    app->add_flag("--gallery", options->gallery,
                  "draw a 256x256 picture of every converted model into OUTDIR/thumbnails/ and "
                  "write OUTDIR/index.html, a contact sheet to open in a browser");
    AddImportSettings(*app, options->settings);
    return {app, [options] { return RunConvert(*options); }};
}

}  // namespace zarnok
