#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/convert/convert_report.h"
#include "app/convert/texture_coordinator.h"
#include "app/convert/worker_messages.h"
#include "util/result.h"

namespace zarnok::convert {

struct SchedulerSettings {
    std::vector<std::string> workerCommand;  // the program and its arguments, started per worker
    std::size_t workers = 1;
    double timeoutSeconds = 300;    // a job running longer ends its worker
    std::uint64_t memoryLimit = 0;  // bytes; a worker growing past it is ended
};

struct SchedulerEvents {
    std::function<void(std::size_t job)> started;
    // Every job finishes once, as converted, or failed with its cause.
    std::function<void(std::size_t job, FileResult result)> finished;
    std::function<bool()> interrupted;                // asked often; true ends the run
    std::function<void()> tick;                       // about ten times a second at least
    std::function<void(const std::string&)> warning;  // each distinct one once
};

// Runs the jobs on a pool of worker processes, one job a worker at a time (the next waiting in
// its pipe), and the textures they share through `textures`. A worker that crashes, outlives the
// time limit or outgrows the memory limit costs only its job: another worker takes its place and
// the job that waited. Fails when the workers cannot work at all (they cannot be started, or have
// no plug-in), or (Interrupted) when `interrupted` said so; the jobs finished by then have been
// reported.
[[nodiscard]] util::Status RunJobs(const std::vector<JobRequest>& jobs,
                                   const SchedulerSettings& settings, TextureCoordinator& textures,
                                   const SchedulerEvents& events);

// The next job for a free worker, or nothing for now: for a program that decides its jobs while
// they run (`zarnok browse` draws what the page shows).
using JobSource = std::function<std::optional<JobRequest>()>;

// RunJobs for jobs taken from `next` as workers become free (each with its next job waiting in
// its pipe, as RunJobs does), so that a job asked for later can still go nearly first. It runs, with workers kept between jobs, until
// `events.interrupted` says so (then it returns Interrupted); `finished` gets the order in which
// the jobs were taken.
[[nodiscard]] util::Status RunJobsFrom(const JobSource& next, const SchedulerSettings& settings,
                                       TextureCoordinator& textures, const SchedulerEvents& events);

}  // namespace zarnok::convert
