/*
 * Runs zarnok browse from start to stop: it checks the options, resolves the tree, picks its cache
 * folder, finds the models, opens the cache, makes the token, builds the page and the router,
 * binds the server, starts the picture workers and serves until stopped. Usage errors return 2,
 * other failures and an empty selection 1, and a clean stop 0. The site, the workers and the
 * server's handler all share the one queue and cache made here, which outlive the server and the
 * workers because those are declared later and destroyed first.
 */
#include "app/browse/browse_run.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/browse/access_token.h"
#include "app/browse/browse_cache.h"
#include "app/browse/browse_page.h"
#include "app/browse/browse_routes.h"
#include "app/browse/job_queue.h"
#include "app/browse/model_list.h"
#include "app/browse/picture_workers.h"
#include "app/convert/worker_process.h"
#include "app/gallery/viewer_files.h"
#include "app/serve/serve_until_stopped.h"
#include "app/serve/site_server.h"
#include "app/system/console_output.h"
#include "app/system/install_layout.h"
#include "app/system/interrupt.h"
#include "app/system/system.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::browse {
namespace {

namespace fs = std::filesystem;

// As convert's: a file may take 300 s; each worker a fair share of the memory, at least 1 GiB
// where the machine has 2.
constexpr double kTimeoutSeconds = 300;

// With 16 GiB and 8 workers each gets 2 GiB; with 32 workers 512 MiB is below the 1 GiB floor, so
// 1 GiB; with 1 GiB in all the floor is half of it, 512 MiB.
std::uint64_t FairMemoryShare(std::size_t workers) {
    const std::uint64_t total = system::PhysicalMemory();
    const std::uint64_t floor = std::min<std::uint64_t>(total / 2, std::uint64_t{1} << 30);
    // max(workers, 1) keeps a zero count from dividing by zero.
    return std::max(total / std::max<std::size_t>(workers, 1), floor);
}

// What decides the cache's files besides the models: the settings, the program, the plug-ins.
convert::ReportOptions OptionsOf(const core::ImportSettings& settings) {
    core::ImportSettings recorded = settings;
    // The plug-in folder is recorded absolute and normalised, so the same folder named another way
    // still matches earlier records.
    recorded.pluginDir =
        fs::absolute(util::PathFromUtf8(settings.PluginDirectory())).lexically_normal().string();
    // The program file's stamp and the plug-ins' stamps are part of the options, so records do not
    // carry over once the program or the plug-ins change.
    return {"glb", recorded, convert::FileStamp::Of(convert::OwnExecutable("zarnok")),
            convert::PluginStamps(recorded.pluginDir)};
}

// The viewer's files by their path below viewer/; none (the sheet still works, without 3D) when
// they are missing, which is said.
std::map<std::string, std::string> ViewerByPath() {
    std::map<std::string, std::string> files;
    const util::Result<std::string> data = system::ProgramDataDirectory();
    util::Result<std::vector<output::OutputFile>> viewer =
        data ? gallery::ViewerFiles(util::PathFromUtf8(*data), "")
             : util::Result<std::vector<output::OutputFile>>(data.GetError());
    if (!viewer) {
        system::PrintProblem(system::PathForTerminal(viewer.GetError().message) + " (no 3D view)");
        return files;
    }
    for (output::OutputFile& file : *viewer) {
        const std::string path = util::PathFromUtf8(file.path).generic_string();
        // Drops the first path component: a/b/c is kept as b/c, and a path with no slash is kept
        // whole because npos + 1 is 0.
        files.emplace(path.substr(path.find('/') + 1), std::move(file.content));
    }
    return files;
}

}  // namespace

int RunBrowse(const BrowseOptions& options) {
    const auto begun = std::chrono::steady_clock::now();
    if (const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha(); !alpha) {
        system::PrintProblem(alpha.GetError().message);
        return 2;
    }
    if (options.bind.empty()) {
        system::PrintProblem("--bind needs an address (127.0.0.1 when not given)");
        return 2;
    }
    std::error_code error;
    // canonical needs the folder to exist and resolves links, giving the real path TreeCacheFolder
    // compares with.
    const fs::path content = fs::canonical(util::PathFromUtf8(options.content), error);
    if (error || !fs::is_directory(content, error)) {
        system::PrintProblem(system::PathForTerminal(options.content) + ": not a folder");
        return 2;
    }
    const util::Result<fs::path> folder = TreeCacheFolder(options.cache, content);
    if (!folder) {
        system::PrintProblem(system::PathForTerminal(folder.GetError().message));
        return 2;
    }
    const convert::InputSelection selection{{content.string()}, options.meshes, options.include,
                                            options.exclude,    *folder,        ".glb"};
    const util::Result<std::vector<Model>> models = FindModels(selection);
    if (!models) {
        system::PrintProblem(system::PathForTerminal(models.GetError().message));
        return 2;
    }
    if (models->empty()) {
        system::PrintProblem(system::PathForTerminal(convert::NothingToConvert(selection)));
        return 1;
    }
    // 0 means the default; MB become bytes by shifting 20 places, so 2048 gives 2147483648.
    const std::uint64_t limit = (options.cacheMb != 0 ? options.cacheMb : kDefaultCacheMb) << 20;
    util::Result<std::unique_ptr<BrowseCache>> cache =
        BrowseCache::Open(*folder, OptionsOf(options.settings), limit);
    if (!cache) {
        system::PrintProblem(system::PathForTerminal(cache.GetError().message));
        return 1;
    }
    const util::Result<std::string> token = MakeToken();
    if (!token) {
        system::PrintProblem(token.GetError().message);
        return 1;
    }
    JobQueue queue(models->size());
    SiteParts parts{*token,
                    BrowsePage(*models, "zarnok: " + util::PathToUtf8(content.filename().string())),
                    ViewerByPath()};
    // site holds references to models, cache and queue, all declared above and so destroyed after
    // the server that calls it.
    BrowseSite site(*models, std::move(parts), **cache, queue);

    convert::SchedulerSettings settings;
    // --jobs 0 means one worker per available core.
    settings.workers = options.jobs != 0 ? options.jobs : system::CoresAvailable();
    settings.workerCommand =
        PictureWorkerCommand(*folder, options.settings.Arguments(), settings.workers);
    settings.timeoutSeconds = kTimeoutSeconds;
    settings.memoryLimit = FairMemoryShare(settings.workers);

    system::HeldInterrupts held;
    util::Result<std::unique_ptr<serving::SiteServer>> server = serving::SiteServer::BindRouted(
        [&site](const serving::RoutedRequest& request) { return site.Answer(request); },
        options.bind, options.port, serving::ServerLimits{});
    if (!server) {
        system::PrintProblem(server.GetError().message);
        // A bind error of kind Invalid counts as a usage error.
        return server.GetError().kind == util::ErrorKind::Invalid ? 2 : 1;
    }
    // Only a warning: binding beyond loopback is allowed, and the token still guards every
    // request.
    if (!(*server)->Loopback())
        system::PrintProblem("warning: browsing on " + options.bind +
                             ", not only this machine: whoever has the address can see the folder");
    // Workers start only after binding succeeded, so a failed bind leaves no conversions running.
    PictureWorkers workers(*models, queue, **cache, settings);
    workers.Start();
    const std::string url = "http://" + (*server)->UrlHost() + ":" +
                            std::to_string((*server)->Port()) + "/?token=" + *token;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // The printed address carries the token; whoever opens it gets the cookie.
    std::printf("Browsing %zu models of %s at %s (found in %.2f s; Ctrl-C to stop)\n",
                models->size(), system::PathForTerminal(content.string()).c_str(), url.c_str(),
                seconds);
    std::fflush(stdout);
    const util::Status served = serving::ServeUntilStopped(**server, held, url, options.open);
    // Workers stop whether serving ended cleanly or with an error, before that error is reported.
    workers.Stop();
    if (!served) {
        system::PrintProblem(served.GetError().message);
        return 1;
    }
    std::printf("Stopped browsing %s\n", system::PathForTerminal(content.string()).c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace zarnok::browse
