/*
 * Forks a child that runs the given program with standard input and output on /dev/null and
 * standard error into a pipe, optionally after dropping to user and group 65534. The parent
 * alternates a 50 ms poll-and-read of the pipe (a 10 ms sleep once the pipe has closed) with a
 * non-blocking wait4, and kills the child once the deadline passes. It then drains what is left in
 * the pipe and decodes the exit, signal and peak resident size. If pipe or fork fails, the default
 * RunResult comes back with exited false.
 */
#include "tests/robustness/program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace robustness {
namespace {

[[noreturn]] void RunChild(const std::string& program, const std::vector<std::string>& arguments,
                           const RunOptions& options, int errorPipe) {
    // Both input and output go to /dev/null, so the program never waits on input; only standard
    // error reaches the parent.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(errorPipe, STDERR_FILENO);
    // Groups, then gid, then uid: once setuid drops root, the groups and gid could no longer be
    // changed. A failure exits 126, apart from exec failure's 127.
    if (options.asNobody) {
        constexpr unsigned kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(126);
    }
    // argv is the program path, the arguments, then the null pointer execv requires.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // execv returns only on failure; _exit skips the stdio buffers and exit handlers copied from
    // the parent.
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
    RunResult result;
    int pipeEnds[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program, while the dup2 copy on standard
    // error survives exec.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        RunChild(program, arguments, options, pipeEnds[1]);
    }
    // Without closing the parent's write end, the read end would never report end of file.
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return result;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeLimitSeconds);
    int status = 0;
    rusage usage{};
    // After end of file, poll would report readiness at once every time, so the loop sleeps
    // instead.
    bool open = true;
    for (;;) {
        if (open) {
            pollfd waiting{pipeEnds[0], POLLIN, 0};
            if (poll(&waiting, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
                if (got > 0)
                    result.errorOutput.append(buffer, static_cast<std::size_t>(got));
                else
                    open = false;
            }
        } else {
            usleep(10000);
        }
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        // SIGKILL, then a blocking wait4 reaps the child, so status and usage get filled in and no
        // zombie is left.
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
    }
    // Whatever the child wrote just before it ended.
    char buffer[4096];
    ssize_t got;
    // Non-blocking, so the final drain stops at an empty pipe rather than waiting.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.errorOutput.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);

    result.exited = WIFEXITED(status);
    // A killed child gets exitStatus -1; a child that exited gets signal 0.
    result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakMemoryKb = usage.ru_maxrss;
    return result;
}

}  // namespace robustness
