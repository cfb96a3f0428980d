#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_cache.h"
#include "app/browse/job_queue.h"
#include "app/browse/model_list.h"
#include "app/convert/convert_scheduler.h"

// The convert workers of a browse, on a thread of their own: they take the queue's cards one at a
// time and convert each model to its .glb in the cache with its picture, under convert's limits
// (a crash, a timeout or a memory blow-up fails that card alone, with its reason).
namespace zarnok::browse {

class PictureWorkers {
public:
    PictureWorkers(const std::vector<Model>& models, JobQueue& queue, BrowseCache& cache,
                   convert::SchedulerSettings settings);
    ~PictureWorkers() { Stop(); }
    PictureWorkers(const PictureWorkers&) = delete;
    PictureWorkers& operator=(const PictureWorkers&) = delete;

    void Start();
    // Ends the workers and waits for them.
    void Stop();

private:
    void Run();

    const std::vector<Model>& models_;
    JobQueue& queue_;
    BrowseCache& cache_;
    const convert::SchedulerSettings settings_;
    std::map<std::string, std::size_t> idOfOutput_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The worker processes' command line: the program's hidden convert-worker, writing .glb files
// and pictures below `folder`, with the import `arguments` (ImportSettings::Arguments).
std::vector<std::string> PictureWorkerCommand(const std::filesystem::path& folder,
                                              std::vector<std::string> arguments,
                                              std::size_t workers);

}  // namespace zarnok::browse
