// The hidden `convert-worker` command: one of the processes `zarnok convert` starts. It loads
// the plug-in once and converts one file at a time, as `zarnok import --yes FILE -o OUTPUT`
// would, taking its jobs over a pipe (see worker_messages.h).
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/commands/commands.h"
#include "app/convert/convert_report.h"
#include "app/convert/shared_texture_store.h"
#include "app/convert/worker_messages.h"
#include "app/convert/worker_process.h"
#include "app/core/export_format.h"
#include "app/core/import_run.h"
#include "app/document/meshes_left_out.h"
#include "app/export/collected_scene.h"
#include "app/export/texture_report.h"
#include "app/output/output_file.h"
#include "app/output/output_root.h"
#include "app/plugin_client/plugin_import.h"
#include "app/plugin_client/scripted_presenter.h"
#include "app/render/scene_renderer.h"
#include "app/system/console_output.h"
#include "app/texture/png_writer.h"
#include "format/load_report.h"
#include "format/model.h"
#include "format/references.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::commands {
namespace {

using namespace convert;

struct WorkerOptions {
    std::string format = "glb";
    core::ImportSettings settings;
    std::string outDir;  // every file is written inside it
    bool pictures = false;
    bool drawOnOwnThread = false;  // other workers draw on the other cores
};

// The worker's renderer, made when the first picture is asked for and kept for the next ones;
// when none can be made, the user is told once and files are converted without pictures.
class Pictures {
public:
    Pictures(WorkerChannel& channel, rendering::DrawThreads threads)
        : channel_(channel), threads_(threads) {}

    rendering::SceneRenderer* Renderer() {
        if (!tried_) {
            tried_ = true;
            util::Result<rendering::SceneRenderer> made =
                rendering::SceneRenderer::Create(threads_);
            if (made) {
                renderer_.emplace(std::move(made).Value());
            } else {
                problem_ = "no pictures: " + made.GetError().message;
                (void)channel_.Send(WarningMessage(problem_));
            }
        }
        return renderer_ ? &*renderer_ : nullptr;
    }
    // Why there is no renderer, once Renderer() found none.
    const std::string& Problem() const { return problem_; }

private:
    WorkerChannel& channel_;
    rendering::DrawThreads threads_;
    bool tried_ = false;
    std::optional<rendering::SceneRenderer> renderer_;
    std::string problem_;
};

struct WorkerContext {
    const WorkerOptions& options;
    core::ExportFormat format;
    exporting::AlphaChoice alpha;
    const std::vector<std::unique_ptr<plugin_client::PluginLibrary>>& libraries;
    const output::OutputRoot& root;
    SharedTextureStore& store;
    Pictures& pictures;
};

// The thumbnail of a converted file at `path`: its picture as `zarnok render` draws it (the same
// normals, and rendering::ThumbnailSettings), or why there is none. A picture that cannot be
// drawn or written leaves the file converted without one.
util::Status DrawThumbnail(const WorkerContext& context, const exporting::CollectedScene& scene,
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

// Imports and exports the job's file, filling in `result`; an empty cause on success.
void Convert(const WorkerContext& context, core::ImportRun& run, const JobRequest& job,
             FileResult& result) {
    const WorkerOptions& options = context.options;
    const plugin_client::ImporterClass* importerClass = FindImporter(context.libraries, job.input);
    if (importerClass == nullptr) {
        result.cause = "no importer in the plug-in directory takes this kind of file";
        return;
    }
    plugin_client::ScriptedPresenter scripted(options.settings.includeLods
                                                  ? std::vector<std::string>{"Include lods"}
                                                  : std::vector<std::string>{},
                                              nullptr);
    if (const util::Status imported = run.Import(*importerClass, scripted); !imported) {
        result.cause = imported.GetError().message;
        // A model whose meshes are all in files that are missing fails for that.
        for (const document::MissingMeshFile& missing : run.MissingMeshFiles())
            result.meshFilesMissing.push_back(missing.path);
        if (!result.meshFilesMissing.empty())
            result.cause += " (" + document::MeshFilesMissingCount(result.meshFilesMissing.size()) +
                            (result.meshFilesMissing.size() == 1 ? ": " : ", the first: ") +
                            result.meshFilesMissing.front() + ")";
        return;
    }
    if (run.Empty()) {
        result.cause = "nothing imported";
        return;
    }
    if (const auto summary = plugin_client::ParseImportSummary(scripted.LastMessage())) {
        result.objects = summary->objects;
        result.polygons = summary->polygons;
    }

    context.store.BeginOutput(job.output);
    exporting::CollectedScene exported =
        run.Collect(context.alpha, core::SceneUse::Export, &context.store);
    std::map<std::string, std::string> pngOf(context.store.PngsUsed().begin(),
                                             context.store.PngsUsed().end());
    for (const exporting::TextureFile& texture : exported.textures.Files()) {
        const auto png = pngOf.find(texture.nativePath);
        result.textures.push_back({texture.nativePath, texture.found, texture.decoded,
                                   texture.reason, png == pngOf.end() ? "" : png->second});
    }
    const std::vector<document::MissingMeshFile> missingMeshFiles = run.MissingMeshFiles();
    for (const document::MissingMeshFile& missing : missingMeshFiles)
        result.meshFilesMissing.push_back(missing.path);
    if (const util::Status strict = core::CheckStrict(options.settings, missingMeshFiles, exported);
        !strict) {
        result.cause = strict.GetError().message;
        return;
    }
    util::Result<std::vector<exporting::ExportFile>> made =
        core::ExportAs(exported, context.format, job.output);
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
        written = run.Write(files);
    if (!written) {
        result.cause = written.GetError().message;
        return;
    }
    // The main output first, then what it refers to.
    result.outputs = {paths.back()};
    result.outputs.insert(result.outputs.end(), paths.begin(), paths.end() - 1);
    for (const auto& [texture, png] : context.store.PngsUsed())
        result.outputs.push_back(png);
    if (!job.thumbnail.empty()) {
        if (const util::Status drawn = DrawThumbnail(context, exported, job.thumbnail); drawn) {
            result.thumbnail = job.thumbnail;
            result.outputs.push_back(result.thumbnail);
        } else {
            result.thumbnailProblem = drawn.GetError().message;
        }
    }
}

FileResult ConvertJob(const WorkerContext& context, const JobRequest& job) {
    const auto start = std::chrono::steady_clock::now();
    FileResult result;
    result.input = job.input;
    result.outputs = {job.output};
    core::ImportRun run(context.options.settings, job.input);
    Convert(context, run, job, result);
    result.status = result.cause.empty() ? kConverted : kFailed;
    if (result.status == kConverted)
        result.partly = document::MeshesLeftOut(run.Document());
    result.filesRead = FilesRead(run.Document());
    result.dependencies = Dependencies(result);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

int RunConvertWorker(const WorkerOptions& options) {
    WorkerChannel channel(WorkerProcess::kRequestFd, WorkerProcess::kAnswerFd);
    const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha();
    const std::optional<core::ExportFormat> format = core::ParseExportFormat(options.format);
    std::vector<std::string> problems;
    const auto libraries = plugin_client::LoadPlugins(options.settings.PluginDirectory(), problems);
    const util::Result<output::OutputRoot> root =
        output::OutputRoot::Open(util::PathFromUtf8(options.outDir));
    if (!alpha || !format || !root || libraries.empty()) {
        const std::string why = !alpha             ? alpha.GetError().message
                                : !format          ? "--format takes glb, gltf or obj"
                                : !root            ? root.GetError().message
                                : problems.empty() ? "no plug-in library found"
                                                   : problems.front();
        (void)channel.Send(FatalMessage(why));
        return 1;
    }
    SharedTextureStore store(channel, *root, !core::WritesTextureFiles(*format), options.pictures);
    Pictures pictures(channel, options.drawOnOwnThread ? rendering::DrawThreads::Caller
                                                       : rendering::DrawThreads::Driver);
    const WorkerContext context{options, *format, *alpha, libraries, *root, store, pictures};
    while (const std::optional<std::string> line = channel.Receive()) {
        util::Result<WorkerMessage> message = ParseWorkerMessage(*line);
        if (!message || message->kind != WorkerMessage::Kind::Job) {
            (void)channel.Send(FatalMessage("the worker was sent something other than a job"));
            return 1;
        }
        if (!channel.Send(ResultMessage(ConvertJob(context, message->job))))
            return 1;
    }
    return 0;
}

}  // namespace

Command AddConvertWorkerCommand(CLI::App& program) {
    auto options = std::make_shared<WorkerOptions>();
    CLI::App* app =
        program.add_subcommand(kConvertWorkerCommand, "a worker of zarnok convert (started by it)");
    app->group("");  // not listed in the program's help
    app->add_option("--format", options->format);
    app->add_option("--out-dir", options->outDir)->required();
    app->add_flag("--pictures", options->pictures);
    app->add_flag("--draw-on-own-thread", options->drawOnOwnThread);
    core::AddImportSettings(*app, options->settings);
    return {app, [options] { return RunConvertWorker(*options); }};
}

}  // namespace zarnok::commands
