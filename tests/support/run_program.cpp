/*
 * Runs a program in a forked child whose standard streams are unlinked temporary files, with a
 * changed environment, an optional working directory and an optional switch to uid and gid 65534.
 * It waits up to a deadline and reports the exit status, signal, wall time, peak memory and
 * output. RunProgram prepares argv, envp and every descriptor before fork, so the child in
 * BecomeProgram only makes async-signal-safe calls. A close-on-exec status pipe tells the parent
 * how the start went: end-of-file means execve succeeded, and a StartFailure record means a step
 * failed. The parent then polls a pidfd until the deadline, kills the whole process group if the
 * deadline passes, reaps the child with wait4 for its rusage, and reads the files back from offset
 * zero.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

// Read by ChildEnvironment to copy the parent's variables.
extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor closed with the object.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    // The source is left at -1, so only one object closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// An unlinked temporary file: the child's output goes to files rather than pipes, so a child
// never waits on a full pipe and a grandchild holding a copy cannot keep the reader waiting.
Descriptor TemporaryFile() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return Descriptor();
    // The F_DUPFD_CLOEXEC copy is closed by exec in the child, while the child's dup2 onto 0–2
    // makes copies without that flag, so only the standard streams reach the program. The file
    // lives on in this copy after fclose, and a failed fcntl gives -1, an invalid Descriptor.
    Descriptor fd(fcntl(fileno(file), F_DUPFD_CLOEXEC, 0));
    std::fclose(file);
    return fd;
}

// Retries on EINTR and after partial writes, and fails on an error or a zero-byte write.
// Afterwards it rewinds, because the child's standard input shares this file offset and must start
// reading at byte 0.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return lseek(fd, 0, SEEK_SET) == 0;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread reads from an explicit offset, since the child's writes left the shared offset at
        // the end of the file; an error returns what was read so far.
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

// execve's argument and environment arrays over strings that outlive them.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    // The pointers stay valid only while `strings` lives unchanged; the const_cast suits execve's
    // char* const* parameter, and the array ends with a null pointer.
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> ChildEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> variables;
    // An entry is dropped when the text before its first '=' is a key in `changes`. For example,
    // PATH=/bin with changes {PATH: nullopt} is removed and not added back.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (!changes.contains(std::string(variable.substr(0, variable.find('=')))))
            variables.emplace_back(variable);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            variables.push_back(name + "=" + *value);
    }
    return variables;
}

// The step at which a forked child failed to become the program, sent back with its errno.
enum class Step : int { Streams, WorkingDirectory, User, Exec };
// Written raw to the status pipe; the parent accepts it only when a read returns all of its bytes.
struct StartFailure {
    Step step;
    int error;
};

// What the forked child does: until execve only async-signal-safe calls, since the parent may
// have threads whose locks were copied mid-use.
struct ChildSetup {
    char* const* argv;
    char* const* envp;
    int input, output, errors;
    const char* directory;  // nullptr: stay
    bool asNobody;
    int statusPipe;  // closed by a successful execve
};

[[noreturn]] void BecomeProgram(const ChildSetup& setup) {
    // The child leads a new process group, so KillGroup reaches everything it starts.
    setpgid(0, 0);
    // Each step is tried only if the one before it succeeded, and `step` is set before each
    // attempt so it names the call whose errno is sent.
    Step step = Step::Streams;
    if (dup2(setup.input, STDIN_FILENO) >= 0 && dup2(setup.output, STDOUT_FILENO) >= 0 &&
        dup2(setup.errors, STDERR_FILENO) >= 0) {
        step = Step::WorkingDirectory;
        if (setup.directory == nullptr || chdir(setup.directory) == 0) {
            constexpr unsigned kNobody = 65534;
            step = Step::User;
            if (!setup.asNobody ||
                (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0)) {
                step = Step::Exec;
                execve(setup.argv[0], setup.argv, setup.envp);
            }
        }
    }
    const StartFailure failure{step, errno};
    ssize_t written = write(setup.statusPipe, &failure, sizeof failure);
    (void)written;
    // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent.
    _exit(127);
}

zarnok::util::Error DescribeFailure(const StartFailure& failure, const std::string& program,
                                    const RunOptions& options) {
    // ENOENT maps to NotFound, EACCES to NotReadable, and anything else to Internal. For example,
    // chdir to a missing directory gives "cannot start /bin/sh in /no/such/directory: No such file
    // or directory" with NotFound.
    const zarnok::util::ErrorKind kind = failure.error == ENOENT ? zarnok::util::ErrorKind::NotFound
                                         : failure.error == EACCES
                                             ? zarnok::util::ErrorKind::NotReadable
                                             : zarnok::util::ErrorKind::Internal;
    std::string what = "cannot start " + program;
    switch (failure.step) {
        case Step::Streams:
            what += ": cannot give it its standard streams";
            break;
        case Step::WorkingDirectory:
            what += " in " + options.workingDirectory.string();
            break;
        case Step::User:
            what += " as nobody";
            break;
        case Step::Exec:
            break;
    }
    return zarnok::util::Fail(kind, what + ": " + std::strerror(failure.error));
}

// errno is read here, so this must be called right after the failing call.
zarnok::util::Error SystemFailure(const std::string& what) {
    return zarnok::util::Fail(zarnok::util::ErrorKind::Internal,
                              what + ": " + std::strerror(errno));
}

// The child leads its own process group, which takes in whatever it started.
void KillGroup(pid_t pid) {
    // If signalling the group fails, the child alone is killed.
    if (kill(-pid, SIGKILL) != 0)
        kill(pid, SIGKILL);
}

void Reap(pid_t pid, int& status, rusage& usage) {
    // wait4 fills in the child's resource use, including ru_maxrss.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
}

// A descriptor that polls readable once the process has ended (glibc 2.36's declaration of
// pidfd_open lacks C linkage, so the system call is made directly).
Descriptor WatchProcess(pid_t pid) {
    // A failure returns -1, which gives an invalid Descriptor.
    return Descriptor(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

// Waits for the watched child to end; false when the deadline came first.
bool WaitUntil(int watch, Clock::time_point deadline) {
    for (;;) {
        // The remaining time is recomputed on each pass, so an EINTR retry cannot stretch the
        // deadline. Rounding up means 49.8 ms left waits 50 ms rather than 49, and the wait is
        // clamped to fit poll's int timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ended{watch, POLLIN, 0};
        const int ready =
            poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready > 0)
            return true;
        // Any other poll error counts as the deadline passing.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

zarnok::util::Result<ProgramResult> RunProgram(const std::vector<std::string>& args,
                                               const RunOptions& options) {
    if (args.empty())
        return zarnok::util::Fail(zarnok::util::ErrorKind::Internal, "no program to run");
    // Everything the child needs is built before fork, because after fork the child makes only
    // async-signal-safe calls.
    const std::vector<std::string> environment = ChildEnvironment(options.environment);
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(environment);
    const std::string directory = options.workingDirectory.string();

    const Descriptor input =
        options.input ? TemporaryFile() : Descriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const Descriptor output = TemporaryFile();
    const Descriptor errors = TemporaryFile();
    if (!input.Valid() || !output.Valid() || !errors.Valid())
        return SystemFailure("no file for the standard streams of " + args[0]);
    if (options.input && !WriteAll(input.Get(), *options.input))
        return SystemFailure("cannot write the standard input of " + args[0]);

    int statusEnds[2];
    // Both ends are close-on-exec, so a successful execve closes the child's write end and the
    // parent's read sees end-of-file.
    if (pipe2(statusEnds, O_CLOEXEC) != 0)
        return SystemFailure("cannot start " + args[0]);
    Descriptor statusRead(statusEnds[0]);
    Descriptor statusWrite(statusEnds[1]);

    // Taken before fork, so the time limit and `seconds` include startup.
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return SystemFailure("cannot start " + args[0]);
    if (pid == 0) {
        BecomeProgram({argv.data(), envp.data(), input.Get(), output.Get(), errors.Get(),
                       directory.empty() ? nullptr : directory.c_str(), options.asNobody,
                       statusWrite.Get()});
    }
    // The child does the same; whichever comes first, the group exists before it is killed.
    setpgid(pid, pid);
    // The parent's write end must be closed, or the read below would never see end-of-file.
    statusWrite.Close();

    int status = 0;
    rusage usage{};
    StartFailure failure{};
    ssize_t got;
    while ((got = read(statusRead.Get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    // A full record means the child failed to start and has exited with 127; it is reaped before
    // returning so no zombie is left.
    if (got == sizeof failure) {
        Reap(pid, status, usage);
        return DescribeFailure(failure, args[0], options);
    }

    // The child has not been reaped yet, so its pid still names it even if it has already exited.
    const Descriptor watch = WatchProcess(pid);
    // The child is killed and reaped before returning, so no process is left running.
    if (!watch.Valid()) {
        const zarnok::util::Error error = SystemFailure("cannot watch " + args[0]);
        KillGroup(pid);
        Reap(pid, status, usage);
        return error;
    }
    ProgramResult result;
    result.timedOut = !WaitUntil(watch.Get(), start + options.timeLimit);
    if (result.timedOut)
        KillGroup(pid);
    // After a kill this waits for SIGKILL to take effect, so the status then reports signal 9 and
    // exitStatus -1.
    Reap(pid, status, usage);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();

    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // On Linux ru_maxrss is in kilobytes.
    result.peakMemoryKb = usage.ru_maxrss;
    // The files are read only after reaping, when the child has finished writing.
    result.out = ReadAll(output.Get());
    result.err = ReadAll(errors.Get());
    return result;
}

void ExecProgram(const std::vector<std::string>& args) {
    const std::vector<char*> argv = Pointers(args);
    // execv keeps the caller's environment and does not search PATH; control only reaches _exit if
    // execv fails.
    execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace testing_support
