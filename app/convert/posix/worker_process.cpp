/*
 * Starts worker processes with posix_spawn, talking to each through two pipes placed on fixed
 * descriptors in the child, and ends and reaps them with signals and waitpid. Answer bytes are
 * read in chunks into a pending buffer, and several workers are polled together. Memory use comes
 * from /proc, and a wait status is turned into text for the report.
 */
#include "app/convert/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

extern char** environ;

namespace zarnok::convert {

void WorkerProcess::EndAndWait() {
    // Waiting after SIGKILL reaps the process, so no zombie is left.
    kill(pid_, SIGKILL);
    WaitForEnd();
}

// Checks without blocking every 10 ms; for example, graceMs 100 gives at most 10 checks. A waitpid
// failure other than EINTR, such as the child already being reaped, also counts as ended.
bool WorkerProcess::EndedWithin(int graceMs) {
    for (int waited = 0; waited < graceMs; waited += 10) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR))
            return true;
        usleep(10'000);
    }
    return false;
}

int WorkerProcess::WaitForEnd() {
    int status = 0;
    // Retries on EINTR. Any other failure returns status 0.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

util::Result<WorkerProcess> WorkerProcess::Start(const std::vector<std::string>& argv) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec on every end keeps the pipes out of the workers started later.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return util::Fail(util::ErrorKind::Internal, std::string("pipe: ") + std::strerror(errno));
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        const int error = errno;
        close(toChild[0]);
        close(toChild[1]);
        return util::Fail(util::ErrorKind::Internal, std::string("pipe: ") + std::strerror(error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null, so the worker talks only through the two pipe
    // descriptors; standard error is inherited.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copies, so only these two pipe ends reach the child.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], kRequestFd);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], kAnswerFd);

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path. The environment is passed on
    // unchanged.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends so that reading answers sees end of file once the worker
    // exits.
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return util::Fail(util::ErrorKind::Internal,
                          "cannot start a worker (" + argv[0] + "): " + std::strerror(spawned));
    }
    WorkerProcess worker;
    worker.pid_ = pid;
    worker.requests_ = toChild[1];
    worker.answers_ = fromChild[0];
    return worker;
}

bool WorkerProcess::ReadAvailable() {
    char buffer[65536];
    const ssize_t n = read(answers_, buffer, sizeof buffer);
    // End of file (n == 0) or a real error means closed; EINTR and EAGAIN leave the pipe open.
    const bool open = n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
    if (n > 0)
        pending_.append(buffer, static_cast<std::size_t>(n));
    return open;
}

void WorkerProcess::Signal(int signal) const {
    // The guard keeps kill from reaching a process group, as pid 0 or -1 would.
    if (pid_ > 0)
        kill(pid_, signal);
}

void WorkerProcess::Kill() const {
    Signal(SIGKILL);
}

void WorkerProcess::AskToEnd() const {
    Signal(SIGTERM);
}

std::vector<bool> WaitForAnswers(std::span<WorkerProcess* const> workers, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const WorkerProcess* worker : workers)
        fds.push_back({worker->AnswerFd(), POLLIN, 0});
    std::vector<bool> ready(workers.size(), false);
    // A timeout or poll error leaves every worker not ready. Hang-up and error events count as
    // ready, so ReadAvailable then sees the end.
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return ready;
    for (std::size_t k = 0; k < fds.size(); ++k)
        ready[k] = fds[k].revents != 0;
    return ready;
}

void IgnoreBrokenPipes() {
    // Writing to a dead worker's pipe then fails with EPIPE instead of ending this process.
    signal(SIGPIPE, SIG_IGN);
}

std::uint64_t WorkerProcess::ResidentBytes() const {
    if (pid_ <= 0)
        return 0;
    // The second field of statm is resident pages; for example, 25600 pages at 4096 bytes give
    // 104857600. An unreadable file gives 0.
    std::ifstream statm("/proc/" + std::to_string(pid_) + "/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::string OwnExecutable(const char* argv0) {
    char path[4096];
    // readlink does not add a terminator, hence the length passed. Without /proc the result falls
    // back to argv0.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        return std::string(path, static_cast<std::size_t>(n));
    return argv0;
}

std::string DescribeWaitStatus(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The name comes without its SIG prefix, or null when unknown. For example, 11 gives
        // "crashed (signal 11, SIGSEGV)".
        const char* name = sigabbrev_np(signal);
        return "crashed (signal " + std::to_string(signal) +
               (name ? std::string(", SIG") + name : "") + ")";
    }
    if (WIFEXITED(status))
        return "ended with exit status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

}  // namespace zarnok::convert
