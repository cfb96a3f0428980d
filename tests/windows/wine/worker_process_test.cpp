#include "app/convert/worker_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/convert/worker_channel.h"
#include "app/system/system.h"
#include "platform/win_types.h"

// zarnok.exe's worker processes as Windows runs them: child processes with the two pipes the C
// runtime hands them, the answers read by overlapped reads. The worker is this program again,
// started with --echo-worker. And the console as the program leaves it.
namespace zarnok::convert {
namespace {

// The worker: "echo TEXT" answers TEXT, "repeat N C" answers N copies of the character C in one
// line, "count N" answers the lines 0 to N-1, "exit N" ends with status N; the end of the
// requests ends it with 0.
int EchoWorker() {
    WorkerChannel channel(WorkerProcess::kRequestFd, WorkerProcess::kAnswerFd);
    while (const std::optional<std::string> line = channel.Receive()) {
        if (line->rfind("echo ", 0) == 0) {
            if (!channel.Send(line->substr(5)))
                return 2;
        } else if (line->rfind("repeat ", 0) == 0) {
            const std::size_t space = line->rfind(' ');
            const std::size_t count = std::strtoul(line->c_str() + 7, nullptr, 10);
            if (!channel.Send(std::string(count, line->at(space + 1))))
                return 2;
        } else if (line->rfind("count ", 0) == 0) {
            const int count = std::atoi(line->c_str() + 6);
            for (int i = 0; i < count; ++i) {
                if (!channel.Send(std::to_string(i)))
                    return 2;
            }
        } else if (line->rfind("exit ", 0) == 0) {
            return std::atoi(line->c_str() + 5);
        }
    }
    return 0;
}

util::Result<WorkerProcess> StartWorker() {
    return WorkerProcess::Start({OwnExecutable(""), "--echo-worker"});
}

// What the `workers` answer until each has closed its end, by worker; waits no longer than
// `timeoutMs` for any one answer.
std::vector<std::vector<std::string>> AnswersUntilClosed(std::vector<WorkerProcess>& workers,
                                                         int timeoutMs = 30'000) {
    std::vector<std::vector<std::string>> answers(workers.size());
    std::vector<bool> open(workers.size(), true);
    for (std::size_t left = workers.size(); left > 0;) {
        std::vector<WorkerProcess*> waited;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < workers.size(); ++i) {
            if (open[i]) {
                waited.push_back(&workers[i]);
                index.push_back(i);
            }
        }
        const std::vector<bool> ready = WaitForAnswers(waited, timeoutMs);
        bool any = false;
        for (std::size_t k = 0; k < waited.size(); ++k) {
            if (!ready[k])
                continue;
            any = true;
            bool closed = false;
            for (std::string& line : waited[k]->ReadLines(closed))
                answers[index[k]].push_back(std::move(line));
            if (closed) {
                open[index[k]] = false;
                --left;
            }
        }
        if (!any) {
            ADD_FAILURE() << left << " workers neither answered nor ended within " << timeoutMs
                          << " ms";
            break;
        }
    }
    return answers;
}

// More workers than one WaitForMultipleObjects call could wait for (64) are all heard, each
// answer in order, and each ends with its own status.
TEST(Win32WorkerProcess, ManyWorkersAnswerInOrderAndEnd) {
    constexpr std::size_t kWorkers = 66;
    std::vector<WorkerProcess> workers;
    for (std::size_t i = 0; i < kWorkers; ++i) {
        util::Result<WorkerProcess> started = StartWorker();
        ASSERT_TRUE(started.Ok()) << started.GetError().message;
        workers.push_back(std::move(*started));
    }
    for (std::size_t i = 0; i < kWorkers; ++i) {
        ASSERT_TRUE(workers[i].Send("echo first " + std::to_string(i)).Ok());
        ASSERT_TRUE(workers[i].Send("echo second " + std::to_string(i)).Ok());
        ASSERT_TRUE(workers[i].Send("exit " + std::to_string(i % 7)).Ok());
    }
    const std::vector<std::vector<std::string>> answers = AnswersUntilClosed(workers);
    for (std::size_t i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(answers[i], (std::vector<std::string>{"first " + std::to_string(i),
                                                        "second " + std::to_string(i)}))
            << "worker " << i;
        EXPECT_EQ(workers[i].Reap(), "ended with exit status " + std::to_string(i % 7));
    }
}

// Lines longer than one read, and many lines in one, come out whole; a worker with nothing to
// say is not ready, and waiting for it ends at the timeout.
TEST(Win32WorkerProcess, LongAndManyLinesComeOutWhole) {
    util::Result<WorkerProcess> started = StartWorker();
    ASSERT_TRUE(started.Ok()) << started.GetError().message;
    std::vector<WorkerProcess> workers;
    workers.push_back(std::move(*started));
    WorkerProcess* const waited[] = {&workers[0]};
    EXPECT_FALSE(WaitForAnswers(waited, 50)[0]);
    bool closed = false;
    EXPECT_TRUE(workers[0].ReadLines(closed).empty());
    EXPECT_FALSE(closed);

    // Few requests, so that sending them never waits for the worker to be read.
    ASSERT_TRUE(workers[0].Send("repeat 300000 x").Ok());
    ASSERT_TRUE(workers[0].Send("count 2000").Ok());
    ASSERT_TRUE(workers[0].Send("repeat 70000 y").Ok());
    ASSERT_TRUE(workers[0].Send("exit 0").Ok());
    std::vector<std::string> expected{std::string(300000, 'x')};
    for (int i = 0; i < 2000; ++i)
        expected.push_back(std::to_string(i));
    expected.push_back(std::string(70000, 'y'));
    const std::vector<std::vector<std::string>> answers = AnswersUntilClosed(workers);
    ASSERT_EQ(answers[0].size(), expected.size());
    EXPECT_TRUE(answers[0] == expected);
    EXPECT_EQ(workers[0].Reap(), "ended with exit status 0");
}

// A worker let go while a read of its pipe is under way (it has said nothing yet) ends, and the
// read with it; the workers left are heard as before, and a moved worker is the same one.
TEST(Win32WorkerProcess, AWorkerLetGoWithAReadUnderWayLeavesTheOthersWhole) {
    std::vector<WorkerProcess> workers;
    for (int i = 0; i < 3; ++i) {
        util::Result<WorkerProcess> started = StartWorker();
        ASSERT_TRUE(started.Ok()) << started.GetError().message;
        workers.push_back(std::move(*started));
    }
    {
        WorkerProcess moved = std::move(workers[1]);
        WorkerProcess* const waited[] = {&moved};
        EXPECT_FALSE(WaitForAnswers(waited, 20)[0]);
        ASSERT_TRUE(moved.Send("echo still here").Ok());
        bool closed = false;
        std::vector<std::string> lines;
        while (lines.empty() && !closed && WaitForAnswers(waited, 30'000)[0])
            lines = moved.ReadLines(closed);
        EXPECT_EQ(lines, std::vector<std::string>{"still here"});
        // Released here with its next read under way.
    }
    workers.erase(workers.begin() + 1);
    for (std::size_t i = 0; i < workers.size(); ++i) {
        ASSERT_TRUE(workers[i].Send("echo " + std::to_string(i)).Ok());
        ASSERT_TRUE(workers[i].Send("exit 3").Ok());
    }
    const std::vector<std::vector<std::string>> answers = AnswersUntilClosed(workers);
    EXPECT_EQ(answers, (std::vector<std::vector<std::string>>{{"0"}, {"1"}}));
    for (WorkerProcess& worker : workers)
        EXPECT_EQ(worker.Reap(), "ended with exit status 3");
}

// The console's code page is the console's, shared with the shell that started the program:
// the program writes in UTF-8 while it runs and gives the console its own page back at exit.
// The program is this test program again, started with --prepare-console on this one's console.
TEST(Win32Console, UsesUtf8WhileTheProgramRunsAndGivesItsPageBack) {
    // Wine attaches a program started from a pipe to a console without pages; a real one then
    // takes its place (it needs the display).
    if (GetConsoleOutputCP() == 0) {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << "no console";
    }
    ASSERT_TRUE(SetConsoleOutputCP(850));
    util::Result<WorkerProcess> started =
        WorkerProcess::Start({OwnExecutable(""), "--prepare-console"});
    ASSERT_TRUE(started.Ok()) << started.GetError().message;
    // Its exit status is the page it wrote in.
    EXPECT_EQ(started->Reap(), "ended with exit status " + std::to_string(CP_UTF8));
    EXPECT_EQ(GetConsoleOutputCP(), 850u);
}

}  // namespace
}  // namespace zarnok::convert

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--echo-worker")
        return zarnok::convert::EchoWorker();
    if (argc == 2 && std::string(argv[1]) == "--prepare-console") {
        zarnok::system::PrepareConsole();
        return static_cast<int>(GetConsoleOutputCP());
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
