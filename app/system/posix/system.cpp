/*
 * Answers system.h's questions on POSIX with stat, kill, sched_getaffinity, sysconf, ioctl, the
 * /proc/self/exe link, environment variables and getrandom. The functions share no state and may
 * be called in any order.
 */
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/system/system.h"

namespace zarnok::system {

std::optional<FileStatus> StatusOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    FileStatus status;
    status.regular = S_ISREG(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return status;
}

long CurrentProcessId() {
    return getpid();
}

bool ProcessEnded(long process) {
    // Signal 0 only checks that the process exists. Only ESRCH counts as ended, so EPERM (a
    // process that exists but belongs to someone else) reads as still running.
    return kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

std::size_t CoresAvailable() {
    cpu_set_t set;
    // The affinity mask counts the processors this process may use. When it cannot be read, the
    // count of online processors is used, then 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::uint64_t PhysicalMemory() {
    return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
           static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

std::size_t TerminalColumns(std::FILE* stream) {
    winsize size{};
    // ioctl fails when the stream is not a terminal, which gives 0.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0)
        return size.ws_col;
    return 0;
}

// A terminal is always its shell's too.
bool ConsoleOfItsOwn() {
    return false;
}

void WaitForKey() {
    std::fgetc(stdin);
}

void PrepareConsole() {}

std::string ProgramDirectory() {
    std::error_code error;
    // /proc/self/exe links to the executable. When it cannot be read, for example without /proc,
    // the result is empty.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "";
    return self.parent_path().string();
}

std::string StateDirectory() {
    // Only an absolute XDG_STATE_HOME counts; a relative one is ignored, as the XDG rules ask.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/zarnok";
    const char* home = std::getenv("HOME");
    // HOME must be absolute too; a relative one is skipped.
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/zarnok";
    return "";
}

std::string CacheDirectory() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/zarnok";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/zarnok";
    return "";
}

bool SecureRandomBytes(std::span<std::uint8_t> bytes) {
    // getrandom(2) draws from the kernel's pool; it blocks only before the pool is first seeded.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // A call interrupted by a signal before it filled anything is retried.
        if (got < 0 && errno == EINTR)
            continue;
        // A zero count or any other error gives up and reports failure.
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace zarnok::system
