#include "app/convert/convert_scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>

#include "app/convert/worker_process.h"
#include "app/output/output_file.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
constexpr int kPollMs = 100;
constexpr int kStopGraceMs = 2000;

// A turn of the loop takes about kPollMs. A much longer one means the program did not run (it
// was stopped: SIGSTOP, Ctrl-Z, a suspended machine); no more than this is charged to the jobs
// for it, so that pausing a run fails no file.
constexpr Seconds kLongestTurn{1.0};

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
    Share share;
    // The time limit is on a file's own work: neither waiting for another worker's decode nor
    // decoding a texture that other files share counts. A decode has a limit of its own.
    Seconds worked{};      // on the first job, its own work
    bool waiting = false;  // for another worker's decode
    bool decoding = false;
    Seconds decoded{};  // on the texture it decodes
};

class Pool {
public:
    Pool(std::vector<JobRequest> jobs, const JobSource* source, const SchedulerSettings& settings,
         TextureCoordinator& textures, const SchedulerEvents& events)
        : jobs_(std::move(jobs)),
          source_(source),
          settings_(settings),
          textures_(textures),
          events_(events),
          slots_(std::max<std::size_t>(
              1, source ? settings.workers : std::min(settings.workers, jobs_.size()))) {
        // Each worker goes through a stretch of the list of its own. Files side by side in the
        // list sit in one folder and share textures: a worker that decodes a texture is the
        // one that uses it next, and two workers seldom want one texture at the same time.
        for (std::size_t i = 0; i < slots_.size(); ++i)
            slots_[i].share = {jobs_.size() * i / slots_.size(),
                               jobs_.size() * (i + 1) / slots_.size()};
    }

    util::Status Run() {
        lastTurn_ = Clock::now();
        while (source_ || finished_ < jobs_.size()) {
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
        if (source_) {
            std::optional<JobRequest> taken = (*source_)();
            if (!taken)
                return std::nullopt;
            jobs_.push_back(std::move(*taken));
            return jobs_.size() - 1;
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
        slot.worked = {};
        slot.waiting = slot.decoding = false;
        events_.started(slot.jobs.front());
    }

    // Charges the time since the last turn to what each worker did meanwhile.
    void Advance() {
        const Clock::time_point now = Clock::now();
        const Seconds turn = std::min<Seconds>(now - lastTurn_, kLongestTurn);
        lastTurn_ = now;
        for (Slot& slot : slots_) {
            if (slot.jobs.empty() || slot.waiting)
                continue;
            (slot.decoding ? slot.decoded : slot.worked) += turn;
        }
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
        // Before the answers change what the workers do.
        Advance();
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
                else
                    slots_[i].waiting = true;
                break;
            case WorkerMessage::Kind::TextureDone:
                slots_[i].decoding = false;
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
        Slot& slot = slots_[i];
        slot.waiting = false;
        slot.decoding = answer.decode;
        slot.decoded = {};
        if (!slot.process.Send(TextureAnswerMessage(answer)))
            Lost(i, "the worker stopped listening");
    }

    void Finish(std::size_t job, FileResult result) {
        ++finished_;
        events_.finished(job, std::move(result));
    }

    // Ends a worker for a job or a texture decode that outlived its time, or a worker that
    // outgrew its memory.
    void EnforceLimits() {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            Slot& slot = slots_[i];
            if (slot.jobs.empty())
                continue;
            char limit[64];
            std::snprintf(limit, sizeof limit, "longer than %g s (--timeout)",
                          settings_.timeoutSeconds);
            if (slot.decoding && slot.decoded.count() > settings_.timeoutSeconds) {
                // The texture fails, for this file and every other that uses it; the file is
                // converted without it by another worker.
                slot.process.Kill();
                slot.process.Reap();
                Lost(i, "", std::string("decoding took ") + limit);
            } else if (slot.worked.count() > settings_.timeoutSeconds) {
                slot.process.Kill();
                slot.process.Reap();
                Lost(i, std::string("took ") + limit);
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
    // it was writing is removed. A new worker starts when needed. With a `textureFailure`, the
    // textures it was decoding fail with that reason instead, and its job goes to another
    // worker too, to be converted without them.
    void Lost(std::size_t i, const std::string& cause, const std::string& textureFailure = "") {
        Slot& slot = slots_[i];
        slot.process = WorkerProcess();
        slot.running = false;
        slot.waiting = slot.decoding = false;
        // What it was writing: a shared PNG, and its job's outputs and picture.
        for (const std::string& png : textures_.PngsBeingWritten(static_cast<int>(i)))
            output::RemoveStaleTemporariesIn(util::PathFromUtf8(png).parent_path().string());
        if (!slot.jobs.empty()) {
            const JobRequest& job = jobs_[slot.jobs.front()];
            output::RemoveStaleTemporariesIn(util::PathFromUtf8(job.output).parent_path().string());
            if (!job.thumbnail.empty())
                output::RemoveStaleTemporariesIn(
                    util::PathFromUtf8(job.thumbnail).parent_path().string());
        }
        std::vector<std::pair<int, TextureAnswer>> answers =
            textureFailure.empty() ? std::vector<std::pair<int, TextureAnswer>>()
                                   : textures_.GiveUp(static_cast<int>(i), textureFailure);
        for (auto& answer : textures_.WorkerLost(static_cast<int>(i)))
            answers.push_back(std::move(answer));
        for (const auto& [worker, answer] : answers) {
            const auto other = static_cast<std::size_t>(worker);
            if (slots_[other].running)
                Answer(other, answer);
        }
        if (slot.jobs.empty())
            return;
        if (!textureFailure.empty()) {
            orphans_.insert(orphans_.begin(), slot.jobs.begin(), slot.jobs.end());
            slot.jobs.clear();
            return;
        }
        const std::size_t index = slot.jobs.front();
        slot.jobs.pop_front();
        orphans_.insert(orphans_.begin(), slot.jobs.begin(), slot.jobs.end());
        slot.jobs.clear();
        const JobRequest& job = jobs_[index];
        FileResult result;
        result.input = job.input;
        result.outputs = {job.output};
        result.status = kFailed;
        result.cause = cause;
        result.seconds = slot.worked.count();
        Finish(index, std::move(result));
    }

    void StopAll() {
        for (Slot& slot : slots_)
            slot.process.AskToEnd();
        std::set<std::string> directories;
        for (Slot& slot : slots_) {
            slot.process.Stop(kStopGraceMs);
            if (!slot.jobs.empty()) {
                const JobRequest& job = jobs_[slot.jobs.front()];
                directories.insert(util::PathFromUtf8(job.output).parent_path().string());
                if (!job.thumbnail.empty())
                    directories.insert(util::PathFromUtf8(job.thumbnail).parent_path().string());
            }
            slot.process = WorkerProcess();
            slot.running = false;
        }
        for (const std::string& directory : directories)
            output::RemoveStaleTemporariesIn(directory);
    }

    std::vector<JobRequest> jobs_;
    const JobSource* source_;
    const SchedulerSettings& settings_;
    TextureCoordinator& textures_;
    const SchedulerEvents& events_;
    std::vector<Slot> slots_;
    std::deque<std::size_t> orphans_;  // jobs sent to workers that were lost before them
    std::size_t finished_ = 0;
    std::set<std::string> warned_;
    Clock::time_point lastTurn_{};
};

}  // namespace

util::Status RunJobs(const std::vector<JobRequest>& jobs, const SchedulerSettings& settings,
                     TextureCoordinator& textures, const SchedulerEvents& events) {
    if (jobs.empty())
        return {};
    IgnoreBrokenPipes();
    Pool pool(jobs, nullptr, settings, textures, events);
    return pool.Run();
}

util::Status RunJobsFrom(const JobSource& next, const SchedulerSettings& settings,
                         TextureCoordinator& textures, const SchedulerEvents& events) {
    IgnoreBrokenPipes();
    Pool pool({}, &next, settings, textures, events);
    return pool.Run();
}

}  // namespace zarnok::convert
