#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/convert/convert_inputs.h"
#include "app/convert/convert_report.h"
#include "app/convert/worker_messages.h"

// What a run decides before any worker starts, and the report's entries it assembles after:
// the incremental logic of `zarnok convert`, apart from processes and the terminal.
namespace zarnok::convert {

// An earlier run's entries, by their main output.
using EarlierEntries = std::map<std::string, FileResult>;

// A lexically normal absolute path, as the report and the jobs name files.
std::string NormalPath(const std::filesystem::path& path);
std::string NormalPath(const std::string& utf8);

// Where a file's thumbnail goes: OUTDIR/thumbnails/ and its output's path below OUTDIR, as PNG.
std::string ThumbnailFor(const std::filesystem::path& outDir, const std::filesystem::path& output);

struct PlanSettings {
    std::filesystem::path outDir;
    bool force = false;     // convert every file, up to date or not
    bool pictures = false;  // the run draws thumbnails
};

struct ConvertPlan {
    // By job: the entry of a file that is up to date (status kUpToDate), nothing for the others.
    std::vector<std::optional<FileResult>> results;
    std::vector<JobRequest> requests;       // the files to convert, for the workers
    std::vector<std::size_t> jobOfRequest;  // the job of each request
    // The earlier entries of files this run does not select (filtered out, or of INPUTs not named
    // this time), kept as they were while their input is there and no job takes their output.
    std::vector<FileResult> unselected;
};

// Decides, for each job, whether the earlier run's entry still holds (see IsUpToDate).
ConvertPlan PlanConvert(const std::vector<ConvertJob>& jobs, const EarlierEntries& earlier,
                        const PlanSettings& settings);

struct AssembledResults {
    std::vector<FileResult> files;  // this run's, in job order, then the unselected ones
    // Entries whose outputs stay although the report does not list them: the earlier entries of
    // files that failed this time, which keep what an earlier run made of them.
    std::vector<FileResult> keptAside;
    std::size_t converted = 0, upToDate = 0, failed = 0;
    std::size_t partly = 0;  // of the converted, those that lost meshes
};

// The report's entries from the jobs' results (those that finished) and the unselected ones.
AssembledResults AssembleResults(std::vector<std::optional<FileResult>> results,
                                 std::vector<FileResult> unselected, const EarlierEntries& earlier);

// The distinct texture files of `files` that are missing or could not be decoded.
std::size_t MissingTextures(const std::vector<FileResult>& files);
// Distinct referenced mesh files that could not be opened, over `files`.
std::size_t MissingMeshFiles(const std::vector<FileResult>& files);
// Why a converted file lacks some of its meshes: its mesh chunks left out, and its referenced
// mesh files that could not be opened, the first named. Empty when it has them all.
std::string PartlyWhy(const FileResult& file);

}  // namespace zarnok::convert
