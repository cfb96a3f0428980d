// The hidden `convert-worker` command: one of the processes `zarnok convert` starts. It loads
// the plug-in once and converts one file at a time (see convert::ConvertFile), taking its jobs
// over a pipe (see worker_messages.h).
#include <memory>
#include <optional>

#include "app/commands/commands.h"
#include "app/convert/file_conversion.h"
#include "app/convert/shared_texture_store.h"
#include "app/convert/worker_messages.h"
#include "app/convert/worker_pictures.h"
#include "app/convert/worker_process.h"
#include "app/core/export_format.h"
#include "app/core/import_settings.h"
#include "app/output/output_root.h"
#include "app/plugin_client/plugin_library.h"
#include "util/utf8_path.h"

namespace zarnok::commands {
namespace {

using namespace convert;

struct WorkerOptions {
    std::string format = "glb";
    core::ImportSettings settings;
    std::string outDir;  // every file is written inside it
    bool pictures = false;
    bool compress = false;
    bool drawOnOwnThread = false;  // other workers draw on the other cores
};

int RunConvertWorker(const WorkerOptions& options) {
    WorkerChannel channel(WorkerProcess::kRequestFd, WorkerProcess::kAnswerFd);
    const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha();
    const std::optional<core::ExportFormat> format = core::ParseExportFormat(options.format);
    std::vector<std::string> problems;
    const auto libraries = plugin_client::LoadPlugins(options.settings.PluginDirectory(), problems);
    const util::Result<output::OutputRoot> root =
        output::OutputRoot::Open(util::PathFromUtf8(options.outDir));
    if (!alpha || !format || !root || libraries.empty()) {
        const std::string why = !alpha    ? alpha.GetError().message
                                : !format ? "--format takes " + core::ExportFormatsInWords(false)
                                : !root   ? root.GetError().message
                                : problems.empty() ? "no plug-in library found"
                                                   : problems.front();
        (void)channel.Send(FatalMessage(why));
        return 1;
    }
    SharedTextureStore store(channel, *root, !core::WritesTextureFiles(*format), options.pictures);
    WorkerPictures pictures(channel, options.drawOnOwnThread ? rendering::DrawThreads::Caller
                                                             : rendering::DrawThreads::Driver);
    const ConversionContext context{
        options.settings, *format, *alpha, libraries, *root, store, pictures, options.compress};
    while (const std::optional<std::string> line = channel.Receive()) {
        util::Result<WorkerMessage> message = ParseWorkerMessage(*line);
        if (!message || message->kind != WorkerMessage::Kind::Job) {
            (void)channel.Send(FatalMessage("the worker was sent something other than a job"));
            return 1;
        }
        if (!channel.Send(ResultMessage(ConvertFile(context, message->job))))
            return 1;
    }
    return 0;
}

}  // namespace

Command AddConvertWorkerCommand(CLI::App& program) {
    auto options = std::make_shared<WorkerOptions>();
    CLI::App* app =
        program.add_subcommand(kWorkerCommand, "a worker of zarnok convert (started by it)");
    app->group("");  // not listed in the program's help
    app->add_option("--format", options->format);
    app->add_option("--out-dir", options->outDir)->required();
    app->add_flag("--pictures", options->pictures);
    app->add_flag("--compress", options->compress);
    app->add_flag("--draw-on-own-thread", options->drawOnOwnThread);
    core::AddImportSettings(*app, options->settings);
    return {app, [options] { return RunConvertWorker(*options); }};
}

}  // namespace zarnok::commands
