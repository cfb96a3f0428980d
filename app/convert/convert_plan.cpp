/*
 * Decides which jobs need converting, then merges this run's outcomes with earlier report entries.
 * PlanConvert keeps a job as up to date when its earlier entry came from the same normalized input
 * and IsUpToDate agrees; otherwise it queues a request and records the job's index in
 * jobOfRequest. It also keeps earlier entries this run does not touch, and AssembleResults later
 * counts outcomes and merges those entries in.
 */
#include "app/convert/convert_plan.h"

#include <algorithm>
#include <set>

#include "app/convert/up_to_date.h"
#include "app/document/missing_mesh_files.h"
#include "platform/paths.h"
#include "util/utf8_path.h"

namespace zarnok::convert {

namespace fs = std::filesystem;

// Absolute and lexically normalized, so that paths spelled differently compare equal in the sets
// and against earlier inputs; any error from absolute is ignored.
std::string NormalPath(const fs::path& path) {
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal().string();
}

std::string NormalPath(const std::string& utf8) {
    return NormalPath(util::PathFromUtf8(utf8));
}

// For example, outDir/a/b.glb gives outDir/thumbnails/a/b.png.
std::string ThumbnailFor(const fs::path& outDir, const fs::path& output) {
    fs::path picture = outDir / "thumbnails" / output.lexically_relative(outDir);
    picture.replace_extension(".png");
    return picture.string();
}

ConvertPlan PlanConvert(const std::vector<ConvertJob>& jobs, const EarlierEntries& earlier,
                        const PlanSettings& settings) {
    ConvertPlan plan;
    plan.results.resize(jobs.size());
    std::set<std::string> selectedInputs;
    std::set<std::string> selectedOutputs;
    {
        // Listings of the content folders, read once for every check of a file found without
        // case.
        const platform::DirectoryListingScope listings;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const ConvertJob& job = jobs[i];
            const std::string input = NormalPath(job.input);
            selectedInputs.insert(input);
            selectedOutputs.insert(NormalPath(job.output));
            // The lookup uses the job's output string as it is, not NormalPath.
            const auto entry = earlier.find(job.output.string());
            if (!settings.force && entry != earlier.end() && entry->second.input == input &&
                IsUpToDate(entry->second, job.output.string(), settings.pictures)) {
                // The earlier entry is reused with this run's relative path and rename, and zero
                // seconds, because nothing was converted.
                FileResult result = entry->second;
                result.status = kUpToDate;
                result.relative = job.relative;
                result.renamedFrom = job.renamedFrom;
                result.seconds = 0;
                plan.results[i] = std::move(result);
                continue;
            }
            // requests and jobOfRequest grow together, so request k's outcome belongs at
            // results[jobOfRequest[k]].
            plan.requests.push_back(
                {input, job.output.string(),
                 settings.pictures ? ThumbnailFor(settings.outDir, job.output) : ""});
            plan.jobOfRequest.push_back(i);
        }
    }
    // An earlier entry is carried only when neither its input nor its output is in this run and
    // its input file still exists.
    for (const auto& [output, file] : earlier) {
        if (!selectedInputs.contains(file.input) && !selectedOutputs.contains(output) &&
            FileStamp::Of(file.input).exists)
            plan.unselected.push_back(file);
    }
    return plan;
}

AssembledResults AssembleResults(std::vector<std::optional<FileResult>> results,
                                 std::vector<FileResult> unselected,
                                 const EarlierEntries& earlier) {
    AssembledResults out;
    for (std::optional<FileResult>& result : results) {
        if (!result)
            continue;
        // A converted file with a partly reason counts in both converted and partly.
        out.converted += result->status == kConverted;
        out.partly += result->status == kConverted && !result->partly.empty();
        out.upToDate += result->status == kUpToDate;
        out.failed += result->status == kFailed;
        // A failed file keeps the outputs an earlier run made of it.
        if (result->status == kFailed) {
            for (const auto& [output, file] : earlier) {
                if (file.input == result->input)
                    unselected.push_back(file);
            }
        }
        out.files.push_back(std::move(*result));
    }
    const std::size_t ofThisRun = out.files.size();
    // An earlier entry whose input also has a result in this run goes to keptAside. Only the first
    // ofThisRun files are compared, not the entries appended by this loop.
    for (FileResult& file : unselected) {
        const bool ofAFileOfThisRun =
            std::any_of(out.files.begin(), out.files.begin() + ofThisRun,
                        [&](const FileResult& now) { return now.input == file.input; });
        if (ofAFileOfThisRun)
            out.keptAside.push_back(std::move(file));
        else
            out.files.push_back(std::move(file));
    }
    return out;
}

// Each texture file counts once, however many files use it.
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

std::size_t MissingMeshFiles(const std::vector<FileResult>& files) {
    std::set<std::string> missing;
    for (const FileResult& file : files)
        missing.insert(file.meshFilesMissing.begin(), file.meshFilesMissing.end());
    return missing.size();
}

std::string PartlyWhy(const FileResult& file) {
    if (file.status == kFailed || file.meshFilesMissing.empty())
        return file.partly;
    // With three missing mesh files this gives the count text, then ", the first: " and the first
    // name, placed after any existing reason with "; ".
    const std::string missing = document::MeshFilesMissingCount(file.meshFilesMissing.size()) +
                                (file.meshFilesMissing.size() == 1 ? ": " : ", the first: ") +
                                file.meshFilesMissing.front();
    return file.partly.empty() ? missing : file.partly + "; " + missing;
}

}  // namespace zarnok::convert
