#include "app/convert/convert_scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>

#include "app/convert/worker_process.h"
#include "app/output_file.h"

namespace zarnok::convert {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollMs = 100;
constexpr int kStopGraceMs = 2000;

// A worker gets its next job while it still works on one, so that it never waits for the
// program between files.
constexpr std::size_t kJobsPerWorker = 2;

// A stretch [next, end) of the job list.
struct Share {
    std::size_t next = 0;
    std::size_t end = 0;
    std::size_t Left() const { return end - next; }
};

struct Slot {
    WorkerProcess process;
    bool running = false;
    std::deque<std::size_t> jobs;  // the one it works on first, then the one waiting in its pipe
    Clock::time_point started{};   // when it began the first
    Share share;
};

class Pool {
public:
    Pool(const std::vector<JobRequest>& jobs, const SchedulerSettings& settings,
         TextureCoordinator& textures, const SchedulerEvents& events)
        : jobs_(jobs),
          settings_(settings),
          textures_(textures),
          events_(events),
          slots_(std::max<std::size_t>(1, std::min(settings.workers, jobs.size()))) {
        // Each worker goes through a stretch of the list of its own. Files side by side in the
        // list sit in one folder and share textures: a worker that decodes a texture is the
        // one that uses it next, and two workers seldom want one texture at the same time.
        for (std::size_t i = 0; i < slots_.size(); ++i)
            slots_[i].share = {jobs.size() * i / slots_.size(),
                               jobs.size() * (i + 1) / slots_.size()};
    }

    util::Status Run() {
        while (finished_ < jobs_.size()) {
            if (events_.interrupted()) {
                StopAll();
                return util::Fail(util::ErrorKind::Interrupted, "interrupted");
            }
            if (util::Status dispatched = Dispatch(); !dispatched) {
                StopAll();
                return dispatched;
            }
            if (util::Status served = Serve(); !served) {
                StopAll();
                return served;
            }
            EnforceLimits();
            events_.tick();
        }
        for (Slot& slot : slots_)
            slot.process = WorkerProcess();  // closing its pipe ends it
        return {};
    }

private:
    // The next job for worker `i`: one a lost worker left, else the next of its own stretch. An
    // idle worker whose stretch is done takes the later half of the largest stretch left.
    std::optional<std::size_t> NextJobFor(std::size_t i, bool idle) {
        if (!orphans_.empty()) {
            const std::size_t job = orphans_.front();
            orphans_.pop_front();
            return job;
        }
        Share& own = slots_[i].share;
        if (own.Left() == 0 && idle) {
            Slot& largest = *std::max_element(
                slots_.begin(), slots_.end(),
                [](const Slot& a, const Slot& b) { return a.share.Left() < b.share.Left(); });
            const std::size_t middle = largest.share.next + largest.share.Left() / 2;
            own = {middle, largest.share.end};
            largest.share.end = middle;
        }
        if (own.Left() == 0)
            return std::nullopt;
        return own.next++;
    }

    // Keeps every worker supplied with jobs, starting workers as needed.
    util::Status Dispatch() {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            Slot& slot = slots_[i];
            while (slot.jobs.size() < kJobsPerWorker) {
                const bool idle = slot.jobs.empty();
                const std::optional<std::size_t> job = NextJobFor(i, idle);
                if (!job)
                    break;
                if (!slot.running) {
                    util::Result<WorkerProcess> started =
                        WorkerProcess::Start(settings_.workerCommand);
                    if (!started)
                        return started.GetError();
                    slot.process = std::move(started).Value();
                    slot.running = true;
                }
                slot.jobs.push_back(*job);
                if (idle)
                    Begin(slot);
                if (!slot.process.Send(JobMessage(jobs_[*job]))) {
                    Lost(i, idle ? "the worker did not take the job"
                                 : "the worker " + slot.process.Reap());
                    break;
                }
            }
        }
        return {};
    }

    void Begin(Slot& slot) {
        slot.started = Clock::now();
        events_.started(slot.jobs.front());
    }

    // Waits for the workers' messages, at most kPollMs, and acts on them.
    util::Status Serve() {
        std::vector<WorkerProcess*> running;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].running) {
                running.push_back(&slots_[i].process);
                owners.push_back(i);
            }
        }
        const std::vector<bool> ready = WaitForAnswers(running, kPollMs);
        for (std::size_t k = 0; k < running.size(); ++k) {
            if (!ready[k])
                continue;
            const std::size_t i = owners[k];
            bool closed = false;
            for (const std::string& line : slots_[i].process.ReadLines(closed)) {
                if (util::Status handled = Handle(i, line); !handled)
                    return handled;
            }
            if (closed && slots_[i].running) {
                // Ctrl-C reaches the workers too: one that ended with the run's interrupt did
                // not fail its file, which is left out of the report as unfinished.
                if (events_.interrupted())
                    return util::Fail(util::ErrorKind::Interrupted, "interrupted");
                Lost(i, "the worker " + slots_[i].process.Reap());
            }
        }
        return {};
    }

    util::Status Handle(std::size_t i, const std::string& line) {
        util::Result<WorkerMessage> message = ParseWorkerMessage(line);
        if (!message)
            return util::Fail(util::ErrorKind::Internal, "a worker: " + message.GetError().message);
        switch (message->kind) {
            case WorkerMessage::Kind::TextureQuery:
                if (const auto answer = textures_.Ask(static_cast<int>(i), message->texture))
                    Answer(i, *answer);
                break;
            case WorkerMessage::Kind::TextureDone:
                for (const auto& [worker, answer] :
                     textures_.Done(static_cast<int>(i), message->texture, message->outcome))
                    Answer(static_cast<std::size_t>(worker), answer);
                break;
            case WorkerMessage::Kind::Result:
                if (Slot& slot = slots_[i]; !slot.jobs.empty()) {
                    const std::size_t job = slot.jobs.front();
                    slot.jobs.pop_front();
                    if (!slot.jobs.empty())
                        Begin(slot);
                    Finish(job, std::move(message->result));
                }
                break;
            case WorkerMessage::Kind::Warning:
                if (warned_.insert(message->text).second)
                    events_.warning(message->text);
                break;
            case WorkerMessage::Kind::Fatal:
                return util::Fail(util::ErrorKind::Unsupported, message->text);
            default:
                return util::Fail(util::ErrorKind::Internal, "a worker sent an unexpected message");
        }
        return {};
    }

    void Answer(std::size_t i, const TextureAnswer& answer) {
        if (!slots_[i].process.Send(TextureAnswerMessage(answer)))
            Lost(i, "the worker stopped listening");
    }

    void Finish(std::size_t job, FileResult result) {
        ++finished_;
        events_.finished(job, std::move(result));
    }

    // Ends a worker for a job that outlived its time or a worker that outgrew its memory.
    void EnforceLimits() {
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            Slot& slot = slots_[i];
            if (slot.jobs.empty())
                continue;
            const double seconds = std::chrono::duration<double>(now - slot.started).count();
            if (seconds > settings_.timeoutSeconds) {
                slot.process.Kill();
                slot.process.Reap();
                char text[96];
                std::snprintf(text, sizeof text, "took longer than %g s (--timeout)",
                              settings_.timeoutSeconds);
                Lost(i, text);
            } else if (settings_.memoryLimit != 0 &&
                       slot.process.ResidentBytes() > settings_.memoryLimit) {
                slot.process.Kill();
                slot.process.Reap();
                Lost(i, "grew past " + std::to_string(settings_.memoryLimit >> 20) +
                            " MB of memory (--memory-limit)");
            }
        }
    }

    // The worker of slot `i` is gone: the job it worked on fails with `cause`, the one waiting
    // in its pipe goes to another worker, the textures it was decoding pass to others, and what
    // it was writing is removed. A new worker starts when needed.
    void Lost(std::size_t i, const std::string& cause) {
        Slot& slot = slots_[i];
        slot.process = WorkerProcess();
        slot.running = false;
        // What it was writing: a shared PNG, and its job's outputs.
        for (const std::string& png : textures_.PngsBeingWritten(static_cast<int>(i)))
            RemoveStaleTemporariesIn(std::filesystem::path(png).parent_path().string());
        for (const auto& [worker, answer] : textures_.WorkerLost(static_cast<int>(i))) {
            const auto other = static_cast<std::size_t>(worker);
            if (slots_[other].running)
                Answer(other, answer);
        }
        if (slot.jobs.empty())
            return;
        const std::size_t index = slot.jobs.front();
        slot.jobs.pop_front();
        orphans_.insert(orphans_.begin(), slot.jobs.begin(), slot.jobs.end());
        slot.jobs.clear();
        const JobRequest& job = jobs_[index];
        RemoveStaleTemporariesIn(std::filesystem::path(job.output).parent_path().string());
        FileResult result;
        result.input = job.input;
        result.outputs = {job.output};
        result.status = kFailed;
        result.cause = cause;
        result.seconds = std::chrono::duration<double>(Clock::now() - slot.started).count();
        Finish(index, std::move(result));
    }

    void StopAll() {
        for (Slot& slot : slots_)
            slot.process.AskToEnd();
        std::set<std::string> directories;
        for (Slot& slot : slots_) {
            slot.process.Stop(kStopGraceMs);
            if (!slot.jobs.empty())
                directories.insert(
                    std::filesystem::path(jobs_[slot.jobs.front()].output).parent_path().string());
            slot.process = WorkerProcess();
            slot.running = false;
        }
        for (const std::string& directory : directories)
            RemoveStaleTemporariesIn(directory);
    }

    const std::vector<JobRequest>& jobs_;
    const SchedulerSettings& settings_;
    TextureCoordinator& textures_;
    const SchedulerEvents& events_;
    std::vector<Slot> slots_;
    std::deque<std::size_t> orphans_;  // jobs sent to workers that were lost before them
    std::size_t finished_ = 0;
    std::set<std::string> warned_;
};

}  // namespace

util::Status RunJobs(const std::vector<JobRequest>& jobs, const SchedulerSettings& settings,
                     TextureCoordinator& textures, const SchedulerEvents& events) {
    if (jobs.empty())
        return {};
    IgnoreBrokenPipes();
    Pool pool(jobs, settings, textures, events);
    return pool.Run();
}

}  // namespace zarnok::convert
