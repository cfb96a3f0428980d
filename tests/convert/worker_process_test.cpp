#include "app/convert/worker_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace zarnok::convert {
namespace {

// A worker written in the shell: it answers on descriptor 4 what it reads on descriptor 3.
util::Result<WorkerProcess> StartShell(const std::string& script) {
    return WorkerProcess::Start({"/bin/sh", "-c", script});
}

// The lines the worker sends until it closes its end, and whether it did within `timeoutMs`.
std::vector<std::string> AnswersUntilClosed(WorkerProcess& worker, bool& closed,
                                            int timeoutMs = 10'000) {
    std::vector<std::string> all;
    closed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    WorkerProcess* const workers[] = {&worker};
    while (!closed && std::chrono::steady_clock::now() < until) {
        if (!WaitForAnswers(workers, 100)[0])
            continue;
        for (std::string& line : worker.ReadLines(closed))
            all.push_back(std::move(line));
    }
    return all;
}

TEST(WorkerProcess, AnswersLineByLineAndIsReapedWithItsStatus) {
    util::Result<WorkerProcess> started = StartShell(
        "read a <&3; read b <&3; echo \"one $a\" >&4; printf 'two %s\\nthree' \"$b\" >&4; "
        "echo noise; exit 3");
    ASSERT_TRUE(started.Ok()) << started.GetError().message;
    WorkerProcess worker = std::move(*started);
    EXPECT_GT(worker.Pid(), 0);
    ASSERT_TRUE(worker.Send("a").Ok());
    ASSERT_TRUE(worker.Send("b").Ok());
    bool closed = false;
    // The unfinished last line is no answer; the child's standard output never is one.
    EXPECT_EQ(AnswersUntilClosed(worker, closed), (std::vector<std::string>{"one a", "two b"}));
    EXPECT_TRUE(closed);
    EXPECT_EQ(worker.Reap(), "ended with exit status 3");
    EXPECT_EQ(worker.Reap(), "not running");
}

TEST(WorkerProcess, AMovedWorkerIsOneProcessAndItsHandleEndsIt) {
    util::Result<WorkerProcess> started = StartShell("exec sleep 30");
    ASSERT_TRUE(started.Ok()) << started.GetError().message;
    WorkerProcess first = std::move(*started);
    const pid_t pid = first.Pid();
    WorkerProcess second;
    second = std::move(first);
    EXPECT_EQ(first.Pid(), -1);
    EXPECT_EQ(first.Reap(), "not running");
    EXPECT_EQ(second.Pid(), pid);
    EXPECT_EQ(kill(pid, 0), 0);
    { WorkerProcess last = std::move(second); }
    // Ended and reaped: no process of that id is left, not even a zombie.
    EXPECT_EQ(kill(pid, 0), -1);
}

struct StopCase {
    const char* name;
    const char* script;  // says "ready" once it is ready to be stopped
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class WorkerStop : public testing::TestWithParam<StopCase> {};

// A child that ends when asked is let go once it has; one that ignores the request is ended all
// the same once the grace has passed. Either way it is gone and reaped when Stop returns.
TEST_P(WorkerStop, LeavesNoChildBehind) {
    util::Result<WorkerProcess> started = StartShell(GetParam().script);
    ASSERT_TRUE(started.Ok()) << started.GetError().message;
    WorkerProcess worker = std::move(*started);
    const pid_t pid = worker.Pid();
    WorkerProcess* const workers[] = {&worker};
    bool closed = false;
    std::vector<std::string> lines;
    while (lines.empty() && !closed)
        if (WaitForAnswers(workers, 100)[0])
            lines = worker.ReadLines(closed);
    ASSERT_EQ(lines, std::vector<std::string>{"ready"});
    worker.Stop(300);
    EXPECT_EQ(worker.Pid(), -1);
    EXPECT_EQ(worker.Reap(), "not running");
    EXPECT_EQ(kill(pid, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerStop,
    testing::Values(StopCase{"Obeys", "echo ready >&4; exec sleep 30"},
                    StopCase{"IgnoresTheRequest",
                             "trap '' TERM; echo ready >&4; while :; do sleep 1; done"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkerProcess, DescribesHowAChildEnded) {
    util::Result<WorkerProcess> started = StartShell("kill -SEGV $$");
    ASSERT_TRUE(started.Ok()) << started.GetError().message;
    EXPECT_EQ(started->Reap(), "crashed (signal 11, SIGSEGV)");
}

}  // namespace
}  // namespace zarnok::convert
