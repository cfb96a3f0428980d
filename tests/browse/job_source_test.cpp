// The convert scheduler fed by a source, as browse feeds it: jobs asked for while it runs are
// taken, and a worker that crashes fails its job alone, with the reason. The workers are small
// shell scripts speaking the workers' pipe protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <string>

#include "app/convert/convert_scheduler.h"
#include "app/convert/texture_coordinator.h"
#include "app/convert/worker_messages.h"

namespace {

using namespace zarnok::convert;

TEST(JobSource, JobsAskedWhileRunningAreTakenAndACrashFailsOnlyItsJob) {
    FileResult done;
    done.input = "/content/any.model";
    done.outputs = {"/cache/any.glb"};
    done.status = kConverted;
    done.dependencies = {{"/content/any.model", true, 1, 1}};
    // Answers each job with `done`, and dies of SIGSEGV on a job whose input names "crash".
    const std::string script =
        "while read -r line <&3; do case \"$line\" in *crash*) kill -SEGV $$;; esac; "
        "printf '%s\\n' \"$1\" >&4; done";
    SchedulerSettings settings;
    settings.workerCommand = {"/bin/sh", "-c", script, "sh", ResultMessage(done)};
    settings.workers = 2;
    settings.timeoutSeconds = 30;

    std::deque<JobRequest> waiting{{"/content/crash.model", "/cache/crash.glb", ""},
                                   {"/content/a.model", "/cache/a.glb", ""}};
    std::size_t taken = 0;
    const JobSource next = [&]() -> std::optional<JobRequest> {
        if (waiting.empty())
            return std::nullopt;
        JobRequest job = waiting.front();
        waiting.pop_front();
        ++taken;
        return job;
    };
    std::map<std::size_t, FileResult> finished;
    const auto begun = std::chrono::steady_clock::now();
    SchedulerEvents events;
    events.started = [](std::size_t) {};
    events.finished = [&](std::size_t job, FileResult result) {
        finished[job] = std::move(result);
        // Asked for after the run began.
        if (finished.size() == 1)
            waiting.push_back({"/content/b.model", "/cache/b.glb", ""});
    };
    events.interrupted = [&] {
        return finished.size() == 3 ||
               std::chrono::steady_clock::now() - begun > std::chrono::seconds(30);
    };
    events.tick = [] {};
    events.warning = [](const std::string&) {};
    TextureCoordinator textures(testing::TempDir());
    const zarnok::util::Status ran = RunJobsFrom(next, settings, textures, events);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.GetError().kind, zarnok::util::ErrorKind::Interrupted);
    EXPECT_EQ(taken, 3u);
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[0].status, kFailed);
    EXPECT_NE(finished[0].cause.find("SIGSEGV"), std::string::npos) << finished[0].cause;
    EXPECT_EQ(finished[1].status, kConverted);
    EXPECT_EQ(finished[2].status, kConverted);
}

}  // namespace
