// `zarnok convert`: every model of one or more content trees through the plug-in, in parallel
// worker processes, with progress, a report and incremental runs (see convert::RunConvert).
#include <memory>
#include <optional>

#include "app/commands/commands.h"
#include "app/convert/convert_run.h"
#include "app/convert/run_limits.h"
#include "app/core/export_format.h"
#include "app/core/import_settings.h"
#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

// Format, jobs, timeout and memory limit are kept as text and parsed only when the command runs,
// in CheckOptions. That way a bad value gets one plain line and exit status 2.
struct ConvertOptions {
    convert::ConvertRunSettings run;
    // Checked by CheckOptions, so that each says what is wrong in a line.
    std::string format = "glb";
    std::string jobs;  // empty: one per core
    // The default is 300 seconds; capture_default_str shows it in the help.
    std::string timeout = "300";
    // Left empty unless given; ParseMemoryLimit decides what empty means.
    std::string memoryLimitMb;
};

// The run's settings with the values of the options that are checked by hand; nothing (the
// line printed) when one is out of bounds.
std::optional<convert::ConvertRunSettings> CheckOptions(const ConvertOptions& options) {
    // Works on a copy of the settings. The checks run in order and stop at the first bad value, so
    // only one problem is printed.
    convert::ConvertRunSettings run = options.run;
    const std::optional<core::ExportFormat> format = core::ParseExportFormat(options.format);
    if (!format) {
        system::PrintProblem("--format takes " + core::ExportFormatsInWords(false));
        return std::nullopt;
    }
    run.format = *format;
    // The compress flag is checked against the parsed format; for example, --format obj with
    // --compress stops here.
    if (run.compress && !core::CompressesMeshes(*format)) {
        system::PrintProblem(std::string(core::kCompressOnlyGlb));
        return std::nullopt;
    }
    // The alpha choice is only checked here; its value is not kept.
    if (const util::Result<exporting::AlphaChoice> alpha = run.settings.Alpha(); !alpha) {
        system::PrintProblem(alpha.GetError().message);
        return std::nullopt;
    }
    // Per the message below, accepted values are above 0 and at most 604800 seconds.
    const std::optional<double> timeout = convert::ParseTimeout(options.timeout);
    if (!timeout) {
        system::PrintProblem("--timeout takes seconds above 0, at most 604800 (a week)");
        return std::nullopt;
    }
    run.timeoutSeconds = *timeout;
    const std::optional<std::uint64_t> memoryLimit =
        convert::ParseMemoryLimit(options.memoryLimitMb);
    if (!memoryLimit) {
        system::PrintProblem(
            "--memory-limit takes a whole number of MB from 1 to 1073741824 (1 PiB)");
        return std::nullopt;
    }
    run.memoryLimit = *memoryLimit;
    // An empty jobs text comes here too; the declared default for it is one per core.
    const std::optional<std::size_t> jobs = convert::ParseJobs(options.jobs);
    if (!jobs) {
        system::PrintProblem("-j takes a whole number of files from 1 to " +
                             std::to_string(convert::kMaxJobs));
        return std::nullopt;
    }
    run.jobs = *jobs;
    return run;
}

}  // namespace

Command AddConvertCommand(CLI::App& program) {
    auto options = std::make_shared<ConvertOptions>();
    // run is a reference into the shared options, so every option bound through it writes into the
    // object the lambda keeps alive.
    convert::ConvertRunSettings& run = options->run;
    CLI::App* app = program.add_subcommand(
        "convert",
        "Convert every model below one or more folders (or the files given), in parallel, "
        "mirroring the folders' layout; files converted before and unchanged since are skipped.");
    app->add_option("INPUT", run.inputs, "a .model file, or a folder searched for .model files")
        ->required();
    app->add_option("-o,--output", run.outDir, "the folder the conversions go to")
        ->required()
        ->type_name("OUTDIR");
    // The format is bound as plain text here; its value is checked only by CheckOptions.
    core::TakeAnyCase(
        app->add_option("--format", options->format,
                        "glb (textures embedded), gltf or obj (textures written once, "
                        "into OUTDIR/textures)"))
        ->capture_default_str()
        ->type_name(core::ExportFormatChoices());
    // No CLI11 range check, unlike browse; ParseJobs applies the bound of 1 to kMaxJobs.
    app->add_option("-j,--jobs", options->jobs,
                    "files converted at once, 1 to 256 (default: one per core)")
        ->type_name("N");
    app->add_flag("--compress", run.compress,
                  "pack the .glb files' meshes (quantized, meshoptimizer's codecs): several "
                  "times smaller, for the web; some programs (Blender's importer) cannot open "
                  "them");
    app->add_flag("--force", run.force, "convert every file, even those up to date");
    app->add_flag("--quiet", run.quiet, "show only failures and the final summary");
    app->add_option("--report", run.report,
                    "where the JSON report goes (default: a file for OUTDIR in the user's state "
                    "folder, ~/.local/state/zarnok/reports/, so that OUTDIR holds only the site); "
                    "the next run reads it to skip what is up to date")
        ->type_name("PATH");
    app->add_flag("--meshes", run.meshes, "take .mesh files from folders as well");
    // One pattern a use, so that an INPUT after the option is not taken for a pattern.
    app->add_option("--include", run.include,
                    "convert only files whose path below their INPUT folder matches this glob "
                    "(case-insensitive; repeat the option for more patterns)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    app->add_option("--exclude", run.exclude,
                    "leave out files whose path below their INPUT folder matches this glob "
                    "(repeat the option for more patterns)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    // Bound as text, like jobs, and checked by ParseTimeout.
    app->add_option("--timeout", options->timeout,
                    "seconds one file may take before it fails (at most a week)")
        ->capture_default_str()
        ->type_name("S");
    app->add_option("--memory-limit", options->memoryLimitMb,
                    "MB a worker may grow to before its file fails (default: a fair share of "
                    "the machine's memory)")
        ->type_name("MB");
    app->add_flag("--gallery", run.gallery,
                  "draw a 256x256 picture of every converted model into OUTDIR/thumbnails/ and "
                  "write OUTDIR/index.html, a contact sheet to open in a browser");
    core::AddImportSettings(*app, run.settings);
    // The options are checked only when the command runs. A bad value returns 2, the usage-error
    // status, without starting any conversion.
    return {app, [options] {
                const std::optional<convert::ConvertRunSettings> checked = CheckOptions(*options);
                return checked ? convert::RunConvert(*checked) : 2;
            }};
}

}  // namespace zarnok::commands
