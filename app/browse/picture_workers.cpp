/*
 * Runs convert's job scheduler on one background thread, fed from the JobQueue. Each request names
 * the model's input, its cached .glb and its picture. Each result is matched to its card by its
 * first output through idOfOutput_, then recorded in the cache and passed to Finish. Stop sets a
 * flag the scheduler polls through events.interrupted, then joins the thread.
 */
#include "app/browse/picture_workers.h"

#include "app/convert/texture_coordinator.h"
#include "app/convert/texture_folder.h"
#include "app/convert/worker_process.h"
#include "app/system/console_output.h"

namespace zarnok::browse {

PictureWorkers::PictureWorkers(const std::vector<Model>& models, JobQueue& queue,
                               BrowseCache& cache, convert::SchedulerSettings settings)
    : models_(models), queue_(queue), cache_(cache), settings_(std::move(settings)) {
    // Results carry output paths but no id, so this map finds their card. If two models shared an
    // output path, emplace would keep the first id.
    for (std::size_t id = 0; id < models.size(); ++id)
        idOfOutput_.emplace(models[id].output, id);
}

void PictureWorkers::Start() {
    thread_ = std::thread([this] { Run(); });
}

void PictureWorkers::Stop() {
    // The scheduler reads this through events.interrupted.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void PictureWorkers::Run() {
    // The .glb files embed their textures: each is decoded once into a folder of the run's own.
    const convert::TextureFolder textureFolder(cache_.Folder(), false);
    convert::TextureCoordinator textures(textureFolder.Path());
    // Next marks the card Working. An empty queue yields nothing.
    const convert::JobSource next = [this]() -> std::optional<convert::JobRequest> {
        const std::optional<std::size_t> id = queue_.Next();
        if (!id)
            return std::nullopt;
        const Model& model = models_[*id];
        return convert::JobRequest{model.input.string(), model.output, model.thumbnail};
    };
    convert::SchedulerEvents events;
    events.started = [](std::size_t) {};
    events.finished = [this](std::size_t, convert::FileResult result) {
        // A result with no outputs, or with a first output not in the map, is dropped without
        // touching the queue or the cache.
        const auto found = idOfOutput_.find(result.outputs.empty() ? "" : result.outputs.front());
        if (found == idOfOutput_.end())
            return;
        // The result gets the card's path below the tree before the cache records it.
        result.relative = models_[found->second].relative;
        cache_.Record(result);
        queue_.Finish(found->second, std::move(result));
    };
    events.interrupted = [this] { return stopping_.load(); };
    events.tick = [this] { cache_.FlushIfDue(); };
    events.warning = [](const std::string& text) {
        system::PrintProblem(system::PathForTerminal(text));
    };
    const util::Status ran = convert::RunJobsFrom(next, settings_, textures, events);
    // An interruption caused by Stop is not reported. Any other error is printed and passed to
    // Broken, which fails the queued and working cards and every later request.
    if (!ran && ran.GetError().kind != util::ErrorKind::Interrupted) {
        system::PrintProblem(system::PathForTerminal(ran.GetError().message));
        queue_.Broken(ran.GetError().message);
    }
    // The cache is flushed however the run ended.
    cache_.Flush();
}

std::vector<std::string> PictureWorkerCommand(const std::filesystem::path& folder,
                                              std::vector<std::string> arguments,
                                              std::size_t workers) {
    // The order is: executable, worker command, glb format, the out-dir, the import arguments,
    // then --pictures.
    std::vector<std::string> command{convert::OwnExecutable("zarnok"),
                                     convert::kWorkerCommand,
                                     "--format",
                                     "glb",
                                     "--out-dir",
                                     folder.string()};
    for (std::string& argument : arguments)
        command.push_back(std::move(argument));
    command.push_back("--pictures");
    // Other workers draw on the other cores.
    if (workers > 1)
        command.push_back("--draw-on-own-thread");
    return command;
}

}  // namespace zarnok::browse
