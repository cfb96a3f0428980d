#include "app/convert/file_conversion.h"

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "app/core/import_job.h"
#include "app/document/meshes_left_out.h"
#include "app/export/collected_scene.h"
#include "app/output/output_file.h"
#include "app/plugin_client/plugin_import.h"
#include "app/texture/png_writer.h"
#include "format/load_report.h"
#include "format/model.h"
#include "format/references.h"
#include "platform/paths.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

// The thumbnail of a converted file at `path`: its picture as `zarnok render` draws it (the same
// normals, and rendering::ThumbnailSettings), or why there is none. A picture that cannot be
// drawn or written leaves the file converted without one.
util::Status DrawThumbnail(const ConversionContext& context, const exporting::CollectedScene& scene,
                           const std::string& path) {
    rendering::SceneRenderer* renderer = context.pictures.Renderer();
    if (renderer == nullptr)
        return util::Fail(util::ErrorKind::Unsupported, context.pictures.Problem());
    util::Result<texture::Image> picture = renderer->Render(scene, rendering::ThumbnailSettings());
    if (!picture)
        return picture.GetError();
    util::Result<std::vector<std::uint8_t>> png = texture::EncodePngQuickly(*picture);
    if (!png)
        return png.GetError();
    const output::OutputFile file{path, std::string(png->begin(), png->end())};
    return context.root.Write({&file, 1});
}

std::string Outcome(const CFileRecord& record) {
    std::string outcome = Describe(record.outcome);
    if (record.outcome == CFileOutcome::NotOpened)
        outcome += std::string(": ") + platform::Describe(record.openError);
    return outcome;
}

// The files the import read or looked for, with their outcomes, from the model's document read
// beside the plug-in's import (the plug-in reports only its summary).
std::vector<FileRead> FilesRead(const CZarnokModel& document) {
    std::vector<FileRead> files;
    for (const CFileRecord& record : document.Report().files)
        files.push_back({platform::NativePath(record.path), Outcome(record)});
    return files;
}

// `file`, and the files of the larger sizes that would be used instead once they exist: a
// larger size appearing beside the file a texture resolved to changes the texture as much as a
// change to that file does.
std::vector<std::string> TextureCandidates(const std::string& file) {
    const std::string lower = util::AsciiLower(file);
    std::vector<std::string> candidates;
    for (const char* size : kTextureSuffixes) {
        const std::string_view suffix(size);
        if (lower.ends_with(suffix)) {
            const std::string base = file.substr(0, file.size() - suffix.size());
            for (const char* larger : kTextureSuffixes) {
                if (larger == size)
                    break;
                candidates.push_back(base + larger);
            }
            break;
        }
    }
    candidates.push_back(file);
    return candidates;
}

// What the report says of a job that did not end with a scene to export, or nothing when it did.
std::optional<std::string> CauseOf(const core::ImportJobResult& imported,
                                   const std::vector<std::string>& meshFilesMissing) {
    switch (imported.end) {
        case core::ImportEnd::Failed:
            // A model whose meshes are all in files that are missing fails for that.
            if (meshFilesMissing.empty())
                return imported.problem;
            return imported.problem + " (" +
                   document::MeshFilesMissingCount(meshFilesMissing.size()) +
                   (meshFilesMissing.size() == 1 ? ": " : ", the first: ") +
                   meshFilesMissing.front() + ")";
        case core::ImportEnd::NothingImported:
            return "nothing imported";
        case core::ImportEnd::Strict:
            return imported.problem;
        case core::ImportEnd::Imported:
            return std::nullopt;
    }
    return imported.problem;
}

// The textures of `scene` with the shared PNGs they were written to.
std::vector<TextureUse> TexturesUsed(const exporting::CollectedScene& scene,
                                     const SharedTextureStore& store) {
    const std::map<std::string, std::string> pngOf(store.PngsUsed().begin(),
                                                   store.PngsUsed().end());
    std::vector<TextureUse> textures;
    for (const exporting::TextureFile& texture : scene.textures.Files()) {
        const auto png = pngOf.find(texture.nativePath);
        textures.push_back({texture.nativePath, texture.found, texture.decoded, texture.reason,
                            png == pngOf.end() ? "" : png->second});
    }
    return textures;
}

// Exports the scene and writes its files inside OUTDIR, naming them in `result`: the main output
// first, then what it refers to, the shared textures, and the thumbnail.
void WriteOutputs(const ConversionContext& context, const core::ImportJob& importJob,
                  const exporting::CollectedScene& scene, const JobRequest& job,
                  FileResult& result) {
    util::Result<std::vector<exporting::ExportFile>> made =
        core::ExportAs(scene, context.format, job.output, context.compress);
    if (!made) {
        result.cause = made.GetError().message;
        return;
    }
    std::vector<output::OutputFile> files;
    std::vector<std::string> paths;
    for (exporting::ExportFile& file : *made) {
        paths.push_back(file.path);
        files.push_back({std::move(file.path), std::move(file.content)});
    }
    // A folder that cannot be made, or leads out of OUTDIR, is the cause, rather than the file
    // missing in it.
    util::Status written = context.root.MakeFolders(util::PathFromUtf8(job.output).parent_path());
    for (std::size_t i = 0; written && i < files.size(); ++i)
        written = context.root.CheckPlace(files[i].path);
    if (written)
        written = importJob.Import().Write(files);
    if (!written) {
        result.cause = written.GetError().message;
        return;
    }
    result.outputs = {paths.back()};
    result.outputs.insert(result.outputs.end(), paths.begin(), paths.end() - 1);
    for (const auto& [texture, png] : context.store.PngsUsed())
        result.outputs.push_back(png);
    if (job.thumbnail.empty())
        return;
    if (const util::Status drawn = DrawThumbnail(context, scene, job.thumbnail); drawn) {
        result.thumbnail = job.thumbnail;
        result.outputs.push_back(result.thumbnail);
    } else {
        result.thumbnailProblem = drawn.GetError().message;
    }
}

// Imports and exports the job's file, filling in `result`; an empty cause on success.
void Convert(const ConversionContext& context, core::ImportJob& importJob, const JobRequest& job,
             FileResult& result) {
    context.store.BeginOutput(job.output);
    const core::ImportJobResult imported =
        importJob.Run({.importer = FindImporter(context.libraries, job.input),
                       .alpha = context.alpha,
                       .use = core::SceneUse::Export,
                       .store = &context.store});
    for (const document::MissingMeshFile& missing : imported.missingMeshFiles)
        result.meshFilesMissing.push_back(missing.path);
    if (imported.end == core::ImportEnd::Imported || imported.end == core::ImportEnd::Strict) {
        if (const std::optional<plugin_client::ImportSummary> summary = importJob.Summary()) {
            result.objects = summary->objects;
            result.polygons = summary->polygons;
        }
        result.textures = TexturesUsed(imported.scene, context.store);
    }
    if (const std::optional<std::string> cause = CauseOf(imported, result.meshFilesMissing)) {
        result.cause = *cause;
        return;
    }
    WriteOutputs(context, importJob, imported.scene, job, result);
}

// The files whose change makes a converted file out of date: the input, the files it read, and
// each texture with the larger sizes that would be used instead once they exist.
std::vector<FileStamp> Dependencies(const FileResult& result) {
    std::vector<FileStamp> stamps;
    std::set<std::string> seen;
    const auto add = [&](const std::string& path) {
        if (!path.empty() && seen.insert(path).second)
            stamps.push_back(FileStamp::Of(path));
    };
    add(result.input);
    for (const FileRead& file : result.filesRead)
        add(file.path);
    for (const TextureUse& texture : result.textures) {
        for (const std::string& candidate : TextureCandidates(texture.file))
            add(candidate);
    }
    return stamps;
}

}  // namespace

FileResult ConvertFile(const ConversionContext& context, const JobRequest& job) {
    const auto start = std::chrono::steady_clock::now();
    FileResult result;
    result.input = job.input;
    result.outputs = {job.output};
    core::ImportJob importJob(context.settings, job.input);
    Convert(context, importJob, job, result);
    const CZarnokModel& model = importJob.Import().Document();
    result.status = result.cause.empty() ? kConverted : kFailed;
    if (result.status == kConverted)
        result.partly = document::MeshesLeftOut(model);
    result.filesRead = FilesRead(model);
    result.dependencies = Dependencies(result);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace zarnok::convert
