// `zarnok convert`: every model of one or more content trees through the plug-in, in parallel
// worker processes, with progress, a report and incremental runs.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "app/commands.h"
#include "app/console_output.h"
#include "app/convert/convert_inputs.h"
#include "app/convert/convert_progress.h"
#include "app/convert/convert_report.h"
#include "app/convert/convert_scheduler.h"
#include "app/convert/texture_coordinator.h"
#include "app/convert/up_to_date.h"
#include "app/convert/worker_process.h"
#include "app/export/alpha_mode.h"
#include "app/gallery/contact_sheet.h"
#include "app/interrupt.h"
#include "app/output_file.h"
#include "app/plugin_library.h"
#include "app/system.h"
#include "util/text_encoding.h"

namespace zarnok {
namespace {

using namespace convert;
namespace fs = std::filesystem;

// CLI11 fills these through the references given in AddConvertCommand; jobs and memoryLimitMb stay
// 0 unless given, and RunConvert then picks the core count and FairMemoryShare instead.
struct ConvertOptions {
    std::vector<std::string> inputs;
    std::string outDir;
    std::string format = "glb";
    std::size_t jobs = 0;
    bool force = false;
    bool quiet = false;
    std::string report;
    bool meshes = false;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    bool includeLods = false;
    std::string alpha = "auto";
    bool strictTextures = false;
    bool smoothNormals = false;
    double timeout = 300;
    std::uint64_t memoryLimitMb = 0;
    bool gallery = false;
    std::string pluginDir;
};

// Where a file's thumbnail goes: OUTDIR/thumbnails/ and its output's path below OUTDIR, as PNG.
std::string ThumbnailFor(const fs::path& outDir, const fs::path& output) {
    // For example, with outDir /out and output /out/meshes/camp.glb this gives
    // /out/thumbnails/meshes/camp.png, mirroring the output tree.
    fs::path picture = outDir / "thumbnails" / output.lexically_relative(outDir);
    picture.replace_extension(".png");
    return picture.string();
}

// `path` relative to OUTDIR as the contact sheet links it: UTF-8, '/' separated.
std::string SheetPath(const fs::path& outDir, const std::string& path) {
    // An empty path (no thumbnail or no output) stays empty, so the card gets no link.
    if (path.empty())
        return "";
    // For example, /out/thumbnails/a/b.png becomes thumbnails/a/b.png, with '/' separators on
    // every platform.
    return util::PathToUtf8(fs::path(path).lexically_relative(outDir).generic_string());
}

// Makes one card per report entry, in report order; the output link is set only for entries that
// did not fail.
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
        // This counts undecoded uses, so a texture missing twice in one model counts twice on its
        // card, unlike MissingTextures below.
        for (const TextureUse& texture : file.textures)
            card.texturesMissing += texture.decoded ? 0 : 1;
        cards.push_back(std::move(card));
    }
    return cards;
}

// Each worker's share of the machine's memory, and at least 1 GiB where the machine has 2.
std::uint64_t FairMemoryShare(std::size_t workers) {
    const std::uint64_t total = PhysicalMemory();
    // The floor is half the machine's memory, capped at 1 GiB: with 1 GiB total it is 512 MiB.
    const std::uint64_t floor = std::min<std::uint64_t>(total / 2, std::uint64_t{1} << 30);
    // With 16 GiB and 8 workers the share is 16/8 = 2 GiB; with 1 GiB and 4 workers the 512 MiB
    // floor beats 256 MiB. A worker count of 0 is treated as 1.
    return std::max(total / std::max<std::size_t>(workers, 1), floor);
}

// The shared PNGs' folder, for a run that keeps them; a run that embeds them decodes each once
// into a folder of its own, removed at the end.
class TextureFolder {
public:
    // keep is true for gltf and obj, which link to OUTDIR/textures; a glb run gets a folder named
    // after its process id, so two runs into one OUTDIR get different folders. Abandoned folders
    // are cleared at construction, before this run writes anything.
    TextureFolder(const fs::path& outDir, bool keep)
        : path_(keep ? outDir / "textures"
                     : outDir / (std::string(kPrivatePrefix) + std::to_string(CurrentProcessId()))),
          keep_(keep) {
        RemoveAbandoned(outDir);
    }
    // Only a run's private folder is removed; OUTDIR/textures is never removed, and removal errors
    // are ignored.
    ~TextureFolder() {
        std::error_code ignored;
        if (!keep_)
            fs::remove_all(path_, ignored);
    }
    // Not copyable, so exactly one destructor removes the private folder.
    TextureFolder(const TextureFolder&) = delete;
    TextureFolder& operator=(const TextureFolder&) = delete;

    std::string Path() const { return path_.string(); }

private:
    static constexpr std::string_view kPrivatePrefix = ".zarnok-textures-";

    // The folders of earlier runs that were killed outright, whose process is gone.
    static void RemoveAbandoned(const fs::path& outDir) {
        std::error_code error;
        // With the error_code constructor, a missing or unreadable OUTDIR ends the loop instead of
        // throwing.
        for (const fs::directory_entry& entry : fs::directory_iterator(outDir, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(kPrivatePrefix))
                continue;
            long process = 0;
            const char* digits = name.data() + kPrivatePrefix.size();
            // from_chars must read digits all the way to the end of the name:
            // ".zarnok-textures-123" gives 123, while "...-123x" or an empty tail is skipped.
            const auto [end, failed] = std::from_chars(digits, name.data() + name.size(), process);
            // Never removes this process's own folder or one whose process has not ended, so a
            // concurrent run keeps its folder.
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

// Each worker is this same executable run with the worker command; the options that shape outputs
// are forwarded, and --plugin-dir is always given, as the default when none was chosen.
std::vector<std::string> WorkerCommand(const ConvertOptions& options, std::size_t workers) {
    std::vector<std::string> command{
        OwnExecutable("zarnok"),
        kConvertWorkerCommand,
        "--format",
        options.format,
        "--alpha",
        options.alpha,
        "--plugin-dir",
        options.pluginDir.empty() ? DefaultPluginDirectory() : options.pluginDir};
    if (options.includeLods)
        command.push_back("--include-lods");
    if (options.strictTextures)
        command.push_back("--strict-textures");
    if (options.gallery)
        command.push_back("--pictures");
    // A separate drawing thread is asked for only when pictures are drawn and more than one worker
    // runs.
    if (options.gallery && workers > 1)
        command.push_back("--draw-on-own-thread");
    if (options.smoothNormals)
        command.push_back("--smooth-normals");
    return command;
}

// Counts distinct texture files, not uses: a file missing from three models counts once in the
// summary.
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

int RunConvert(const ConvertOptions& options) {
    const auto begun = std::chrono::steady_clock::now();
    // Checked before searching or creating folders, so a bad --format or --alpha exits 2 without
    // touching OUTDIR.
    if (options.format != "glb" && options.format != "gltf" && options.format != "obj") {
        PrintProblem("--format takes glb, gltf or obj");
        return 2;
    }
    if (!exporting::ParseAlphaChoice(options.alpha)) {
        PrintProblem("--alpha takes blend, mask, opaque or auto");
        return 2;
    }
    // Absolute and normalised, so later lexically_relative calls against it give clean relative
    // paths.
    const fs::path outDir = fs::absolute(options.outDir).lexically_normal();
    InputSelection selection{options.inputs,  options.meshes, options.include,
                             options.exclude, outDir,         "." + options.format};
    util::Result<std::vector<ConvertJob>> found = FindConvertJobs(selection);
    if (!found) {
        PrintProblem(PathForTerminal(found.GetError().message));
        return 2;
    }
    const std::vector<ConvertJob>& jobs = *found;
    std::error_code error;
    // An existing non-directory is a usage error (2); failing to create the folder is a run
    // failure (1).
    if (fs::exists(outDir, error) && !fs::is_directory(outDir, error)) {
        PrintProblem(PathForTerminal(outDir.string()) + ": not a directory");
        return 2;
    }
    fs::create_directories(outDir, error);
    if (error) {
        PrintProblem(PathForTerminal(outDir.string()) + ": " + error.message());
        return 1;
    }
    const std::string reportPath =
        options.report.empty() ? (outDir / "zarnok-report.json").string() : options.report;
    // The program and the plug-ins are among what decides the outputs.
    const std::string pluginDir =
        fs::absolute(options.pluginDir.empty() ? DefaultPluginDirectory() : options.pluginDir)
            .lexically_normal()
            .string();
    // Every setting that shapes the outputs, including stamps of the executable and the plug-ins;
    // an earlier report is reused only when these compare equal, so changing any of them
    // reconverts every file.
    const ReportOptions reportOptions{options.format,
                                      options.includeLods,
                                      options.alpha,
                                      options.strictTextures,
                                      options.smoothNormals,
                                      FileStamp::Of(OwnExecutable("zarnok")),
                                      pluginDir,
                                      PluginStamps(pluginDir)};

    // What an earlier run with the same options made, by output. A report that cannot be
    // trusted as a whole is ignored, saying why; one entry that cannot is left out.
    std::map<std::string, FileResult> previous;
    // The size cap grows with the run: the larger of kReportSizeLimit and the job count times
    // kReportBytesPerFile.
    util::Result<ConvertReport> earlier =
        ReadReport(reportPath, outDir,
                   std::max<std::uint64_t>(kReportSizeLimit, jobs.size() * kReportBytesPerFile));
    // A missing report means a first run and is not mentioned; any other read error is printed and
    // the run goes on with nothing previous.
    if (!earlier && earlier.GetError().kind != util::ErrorKind::NotFound)
        PrintProblem(PathForTerminal(reportPath) + ": ignored: " + earlier.GetError().message);
    if (earlier && earlier->options == reportOptions) {
        // Keyed by each entry's first output path, which is what the jobs below look up.
        for (FileResult& file : earlier->files)
            previous.emplace(file.outputs.front(), std::move(file));
    }

    // --quiet wins; otherwise a bar on a terminal and plain lines when stderr is redirected.
    const ProgressStyle style = options.quiet        ? ProgressStyle::Quiet
                                : IsTerminal(stderr) ? ProgressStyle::Bar
                                                     : ProgressStyle::Lines;
    ConvertProgress progress(style, jobs.size());
    std::vector<std::optional<FileResult>> results(jobs.size());
    std::vector<JobRequest> requests;
    std::vector<std::size_t> jobOfRequest;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const ConvertJob& job = jobs[i];
        if (!job.renamedFrom.empty() && !options.quiet)
            PrintProblem(PathForTerminal(job.input.string()) + ": written to " +
                         PathForTerminal(job.output.string()) + ", as another input writes " +
                         PathForTerminal(job.renamedFrom));
        const std::string input = fs::absolute(job.input).lexically_normal().string();
        const auto earlier = previous.find(job.output.string());
        // An earlier entry is skipped only without --force, when it was made from the same
        // absolute input and IsUpToDate agrees; IsUpToDate is told whether pictures are wanted.
        if (!options.force && earlier != previous.end() && earlier->second.input == input &&
            IsUpToDate(earlier->second, job.output.string(), options.gallery)) {
            // The earlier entry is reused with zero seconds, and with relative and renamedFrom
            // taken from this run's job, since those can differ from the earlier run's.
            FileResult result = earlier->second;
            result.status = kUpToDate;
            result.relative = job.relative;
            result.renamedFrom = job.renamedFrom;
            result.seconds = 0;
            progress.Finished(job.input.string(), kUpToDate, "");
            results[i] = std::move(result);
            continue;
        }
        // Requests are numbered by position, and jobOfRequest maps each number back to its job
        // index, so results keep job order whatever order workers finish in.
        requests.push_back(
            {input, job.output.string(), options.gallery ? ThumbnailFor(outDir, job.output) : ""});
        jobOfRequest.push_back(i);
    }

    SchedulerSettings settings;
    // -j rejects 0, so 0 here means not given and one worker per available core is used.
    settings.workers = options.jobs != 0 ? options.jobs : CoresAvailable();
    settings.workerCommand = WorkerCommand(options, settings.workers);
    settings.timeoutSeconds = options.timeout;
    // Megabytes become bytes by shifting: 512 << 20 = 536870912.
    settings.memoryLimit = options.memoryLimitMb != 0 ? options.memoryLimitMb << 20
                                                      : FairMemoryShare(settings.workers);

    util::Status ran;
    bool interrupted = false;
    {
        HeldInterrupts held;
        // Made after `held`, so that it is gone (a run's own folder removed) before a signal
        // that arrived ends the program at the end of the scope.
        const TextureFolder textureFolder(outDir, options.format != "glb");
        // PNG files recorded in the earlier results are handed to the coordinator with Keep before
        // RunJobs starts.
        TextureCoordinator textures(textureFolder.Path());
        for (const auto& [output, file] : previous) {
            for (const TextureUse& texture : file.textures) {
                if (!texture.png.empty())
                    textures.Keep(texture.file, texture.png);
            }
        }
        SchedulerEvents events;
        // The scheduler reports by request number; these callbacks go back through jobOfRequest to
        // the job.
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
        // The scheduler asks through this whether a Ctrl-C arrived while interrupts were held.
        events.interrupted = [&] { return held.Arrived(); };
        events.tick = [&] { progress.Tick(); };
        events.warning = [&](const std::string& text) {
            // The progress display is ended before the warning is printed, so the warning gets a
            // line of its own.
            progress.End();
            PrintProblem(PathForTerminal(text));
        };
        ran = RunJobs(requests, settings, textures, events);
        progress.End();
        // An Interrupted error is kept apart from other failures: it is not printed below and it
        // gives exit 130.
        interrupted = !ran && ran.GetError().kind == util::ErrorKind::Interrupted;

        ConvertReport report;
        report.options = reportOptions;
        // Only up-to-date and finished jobs have a result; jobs an interrupt or a failed run never
        // reached are left out of the report.
        for (std::optional<FileResult>& result : results) {
            if (result)
                report.files.push_back(std::move(*result));
        }
        report.texturesMissing = MissingTextures(report.files);
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        report.interrupted = interrupted;
        if (!ran && !interrupted)
            PrintProblem(PathForTerminal(ran.GetError().message));
        // The report is written for interrupted and failed runs as well, so the next run can skip
        // what did finish.
        std::vector<OutputFile> outputs{{reportPath, ReportToJson(report)}};
        // index.html is written only with --gallery, from the same entries as the report.
        if (options.gallery)
            outputs.push_back({(outDir / "index.html").string(),
                               gallery::ContactSheetHtml(
                                   Cards(outDir, report.files),
                                   "zarnok: " + util::PathToUtf8(outDir.filename().string()))});
        const util::Status written = WriteOutputFiles(outputs);
        if (!written)
            PrintProblem(written.GetError().message);

        // Each count adds a bool, 1 when the status matches.
        std::size_t converted = 0, upToDate = 0, failed = 0;
        for (const FileResult& file : report.files) {
            converted += file.status == kConverted;
            upToDate += file.status == kUpToDate;
            failed += file.status == kFailed;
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

// The shared options outlive this function in the returned callback, which CLI11-filled fields
// rely on.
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
    app->add_option("--format", options->format,
                    "glb (textures embedded), gltf or obj (textures written once, into "
                    "OUTDIR/textures)")
        ->capture_default_str();
    // PositiveNumber refuses 0, which keeps 0 free to mean "one per core".
    app->add_option("-j,--jobs", options->jobs, "files converted at once (default: one per core)")
        ->check(CLI::PositiveNumber);
    app->add_flag("--force", options->force, "convert every file, even those up to date");
    app->add_flag("--quiet", options->quiet, "show only failures and the final summary");
    app->add_option("--report", options->report,
                    "where the JSON report goes (default: OUTDIR/zarnok-report.json); the next "
                    "run reads it to skip what is up to date");
    app->add_flag("--meshes", options->meshes, "take .mesh files from folders as well");
    app->add_option("--include", options->include,
                    "convert only files whose path below their INPUT folder matches this glob "
                    "(case-insensitive; repeatable)");
    app->add_option("--exclude", options->exclude,
                    "leave out files whose path below their INPUT folder matches this glob "
                    "(repeatable)");
    app->add_flag("--include-lods", options->includeLods,
                  "tick \"Include lods\" in the options dialog");
    app->add_option("--alpha", options->alpha,
                    "alpha mode of textured materials: blend, mask, opaque or auto")
        ->capture_default_str();
    app->add_flag("--strict-textures", options->strictTextures,
                  "a file with a missing or undecodable texture fails");
    app->add_flag("--smooth-normals", options->smoothNormals,
                  "export the host's normals, smooth across each whole mesh");
    app->add_option("--timeout", options->timeout, "seconds one file may take before it fails")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    // Also refuses 0, so 0 keeps meaning a fair share; the value is in MB and is shifted to bytes
    // in RunConvert.
    app->add_option("--memory-limit", options->memoryLimitMb,
                    "MB a worker may grow to before its file fails (default: a fair share of "
                    "the machine's memory)")
        ->check(CLI::PositiveNumber);
    app->add_flag("--gallery", options->gallery,
                  "draw a 256x256 picture of every converted model into OUTDIR/thumbnails/ and "
                  "write OUTDIR/index.html, a contact sheet to open in a browser");
    app->add_option("--plugin-dir", options->pluginDir,
                    "where the plug-in libraries are (default: plugins beside the program)");
    return {app, [options] { return RunConvert(*options); }};
}

}  // namespace zarnok
