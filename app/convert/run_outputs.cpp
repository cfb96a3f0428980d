/*
 * Keeps the --report file off anything the run touches, and deletes outputs left by earlier runs.
 * CheckReportBeforeRun works from the planned jobs alone: it checks the inputs through
 * CheckOutputTargets and compares the report's name, mirrored under OUTDIR, with the planned
 * outputs. CheckReportAfterRun repeats the check with every path the run read and wrote.
 * RemoveStaleOutputs compares the earlier report's outputs with this run's results and removes
 * only paths that pass every filter and are not the same file as anything kept or read.
 */
#include "app/convert/run_outputs.h"

#include <optional>
#include <set>

#include "app/core/export_format.h"
#include "app/output/file_identities.h"
#include "app/output/output_targets.h"
#include "app/system/console_output.h"
#include "app/system/system.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

namespace fs = std::filesystem;

// Whether `inner` lies strictly below `outer` (both lexically normal and absolute).
bool StrictlyBelow(const fs::path& inner, const fs::path& outer) {
    const fs::path relative = inner.lexically_relative(outer);
    // For inner /o/a/b and outer /o the relative path is a/b and passes. For /o itself it is ".",
    // for /x it begins with "..", and an unrelated pair gives an empty path, so all three fail.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

util::Status CheckReportBeforeRun(const std::string& report, const fs::path& outDir,
                                  const std::vector<ConvertJob>& jobs) {
    output::FileIdentities models;
    // Only the models are known before the run; meshes and textures are checked after it.
    for (const ConvertJob& job : jobs)
        models.AddFile(job.input.string());
    const std::string target[] = {report};
    if (util::Status usable = output::CheckOutputTargets(target, models); !usable)
        return usable;
    std::error_code error;
    const fs::path name =
        fs::weakly_canonical(fs::absolute(util::PathFromUtf8(report), error), error);
    const fs::path out = fs::weakly_canonical(outDir, error);
    if (!StrictlyBelow(name, out))
        return {};
    // The report's resolved place is rebuilt on the unresolved outDir so it compares by name with
    // OUTDIR/index.html and the job outputs below.
    const fs::path mirrored = outDir / name.lexically_relative(out);
    const fs::path first = *name.lexically_relative(out).begin();
    // Any path under OUTDIR/textures or OUTDIR/thumbnails is refused whole, whatever its file
    // name.
    bool taken = first == "textures" || first == "thumbnails" || mirrored == outDir / "index.html";
    for (const ConvertJob& job : jobs) {
        taken = taken || mirrored == job.output;
        for (const char* side : {".bin", ".mtl"}) {
            // The output is copied fresh for each extension because replace_extension changes it
            // in place, so out/car.gltf also reserves out/car.bin and out/car.mtl.
            fs::path sideFile = job.output;
            taken = taken || mirrored == sideFile.replace_extension(side);
        }
    }
    if (taken)
        return util::Fail(
            util::ErrorKind::Conflict,
            system::PathForTerminal(report) + ": refusing to overwrite an output of this run");
    return {};
}

util::Status CheckReportAfterRun(const std::string& report, const std::vector<FileResult>& files) {
    output::FileIdentities read;
    output::FileIdentities written;
    std::set<std::string> writtenNames;
    for (const FileResult& file : files) {
        // Every file read counts: the model, the files it opened and its textures. The report may
        // replace none of them.
        read.AddFile(file.input);
        for (const FileRead& opened : file.filesRead)
            read.AddFile(opened.path);
        for (const TextureUse& texture : file.textures)
            read.AddFile(texture.file);
        for (const std::string& output : file.outputs) {
            written.AddFile(output);
            // Written outputs are matched both by normalized name and, below, by identity. This is
            // because the report may not exist yet, which gives no identity, or may be another
            // name for an output.
            writtenNames.insert(NormalPath(output));
        }
    }
    const std::string target[] = {report};
    if (util::Status usable = output::CheckOutputTargets(target, read); !usable)
        return usable;
    // StatusOf gives nothing for a report that does not exist yet, and then only the name check
    // can refuse it.
    const std::optional<system::FileStatus> info = system::StatusOf(report);
    if (writtenNames.contains(NormalPath(report)) ||
        (info && written.Contains(info->device, info->inode)))
        return util::Fail(
            util::ErrorKind::Conflict,
            system::PathForTerminal(report) + ": refusing to overwrite an output of this run");
    return {};
}

void RemoveStaleOutputs(const output::OutputRoot& root, const EarlierEntries& previous,
                        const std::vector<FileResult>& current,
                        const std::vector<ConvertJob>& jobs) {
    // Everything this run still claims, outputs and thumbnails alike, is protected from removal.
    std::set<std::string> kept;
    for (const FileResult& file : current) {
        for (const std::string& output : file.outputs)
            kept.insert(NormalPath(output));
        if (!file.thumbnail.empty())
            kept.insert(NormalPath(file.thumbnail));
    }
    std::vector<std::string> stale;
    for (const auto& [output, file] : previous) {
        std::vector<std::string> paths = file.outputs;
        if (!file.thumbnail.empty())
            paths.push_back(file.thumbnail);
        for (const std::string& path : paths) {
            const std::string normal = NormalPath(path);
            const std::string extension =
                util::AsciiLower(util::PathFromUtf8(normal).extension().string());
            // A path is stale only if this run no longer writes it, it has an extension this
            // program exports, and it lies strictly below OUTDIR by name. For example, an output
            // renamed from a.glb to b.glb leaves a.glb stale.
            if (!kept.contains(normal) && core::IsExportedExtension(extension) &&
                StrictlyBelow(util::PathFromUtf8(normal), root.Named()))
                stale.push_back(normal);
        }
    }
    if (stale.empty())
        return;
    output::FileIdentities untouchable;
    for (const std::string& path : kept)
        untouchable.AddFile(path);
    for (const ConvertJob& job : jobs)
        untouchable.AddFile(job.input.string());
    // Passing through a set drops duplicates, since two earlier entries may list the same path.
    for (const std::string& path : std::set<std::string>(stale.begin(), stale.end())) {
        const std::optional<system::FileStatus> info = system::StatusOf(path);
        // Paths that no longer exist are skipped. So is any path whose identity matches a kept
        // output or an input, which catches another spelling of the same file on a
        // case-insensitive file system.
        if (!info || untouchable.Contains(info->device, info->inode))
            continue;
        root.RemoveFile(path);
    }
}

}  // namespace zarnok::convert
