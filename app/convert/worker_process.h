#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zarnok::convert {

// Per system: what waiting for a worker's answers needs besides the pipe's descriptor (on
// Windows, the read under way on it); nothing on POSIX.
struct AnswerRead;

// A child process that takes requests and gives answers one line each, over two pipes of its
// own (descriptors 3 and 4 in the child), so that whatever the child prints on its standard
// output cannot be mistaken for an answer. Its standard input and output are /dev/null; its
// standard error is the program's, so that what it cannot tell over the pipe reaches the user.
// What does not depend on the system is in worker_process.cpp; starting, ending and waiting for
// the child in posix/worker_process.cpp and win32/worker_process.cpp (where the C runtime hands
// the child the two descriptors).
class WorkerProcess {
public:
    // The descriptors the child reads requests from and writes answers to.
    static constexpr int kRequestFd = 3;
    static constexpr int kAnswerFd = 4;

    WorkerProcess() = default;
    ~WorkerProcess();
    WorkerProcess(WorkerProcess&& other) noexcept;
    WorkerProcess& operator=(WorkerProcess&& other) noexcept;
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    static util::Result<WorkerProcess> Start(const std::vector<std::string>& argv);

    util::Status Send(std::string_view line);
    // The descriptor to poll for answers.
    int AnswerFd() const { return answers_; }
    // Reads what is there and returns the complete lines; `closed` is set once the child has
    // closed its end (it ended).
    std::vector<std::string> ReadLines(bool& closed);
    void Signal(int signal) const;
    // Ends the child at once (SIGKILL; on Windows, terminates it).
    void Kill() const;
    // Asks the child to end (SIGTERM; on Windows, where nothing can be asked, terminates it).
    void AskToEnd() const;
    // Asks the child to end, and ends it if it has not within `graceMs`.
    void Stop(int graceMs);
    // Waits for the child to end and says how it did: "exit N" or "signal N (NAME)".
    std::string Reap();
    // The child's resident memory in bytes, 0 when it cannot be read.
    std::uint64_t ResidentBytes() const;
    pid_t Pid() const { return pid_; }

private:
    bool Running() const { return pid_ > 0; }
    // Closes the pipes, and ends and waits for a child still running.
    void Release();
    // Forgets the child once it has been waited for.
    void Forget();

    // Per system, for a running child: ends it at once and waits for it; whether it ended
    // within `graceMs` (it was then waited for); waits for it to end and returns its wait
    // status (POSIX) or exit code (Windows).
    void EndAndWait();
    bool EndedWithin(int graceMs);
    int WaitForEnd();
    // Per system: appends what the answer pipe holds to pending_; false once the child has
    // closed its end.
    bool ReadAvailable();

    friend std::vector<bool> WaitForAnswers(std::span<WorkerProcess* const> workers, int timeoutMs);

    pid_t pid_ = -1;
    void* process_ = nullptr;  // the child's handle, where the system gives one (Windows)
    int requests_ = -1;
    int answers_ = -1;
    // Ended (its deleter waits for it) before the pipe's descriptor is closed.
    std::unique_ptr<AnswerRead, void (*)(AnswerRead*)> answerRead_{nullptr, nullptr};
    std::string pending_;
};

// Waits at most `timeoutMs` until one of the running `workers` has answers to read or has ended;
// the result says which. It returns as soon as one has, without polling: on Windows, where the
// answers are read by overlapped reads whose completions run while this waits, a worker is
// started, read and released on one thread.
std::vector<bool> WaitForAnswers(std::span<WorkerProcess* const> workers, int timeoutMs);

// A worker that ends while it is being written to must not end the program.
void IgnoreBrokenPipes();

// The program's hidden command that a worker process runs.
inline constexpr const char* kWorkerCommand = "convert-worker";

// The same program, for starting workers: /proc/self/exe where it can be read.
std::string OwnExecutable(const char* argv0);

// How a child ended, in the user's words: "crashed (signal 11, SIGSEGV)", "exit status 3".
std::string DescribeWaitStatus(int status);

}  // namespace zarnok::convert
