#include <fcntl.h>
#include <io.h>

// The process status header needs the system's types first.
#include "platform/win_types.h"

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "app/convert/worker_process.h"

// Windows has no fork and no descriptors beyond the C runtime's. The child gets its two pipes as
// C runtime descriptors 3 and 4 all the same: a process started with CreateProcess receives its
// parent's descriptor table in the start-up information's reserved block, which the runtime
// reads before main.
namespace zarnok::convert {
namespace {

// Flags of the runtime's descriptor table: an open descriptor on a pipe.
constexpr unsigned char kDescriptorOpen = 0x01;
constexpr unsigned char kDescriptorPipe = 0x08;
constexpr int kDescriptors = WorkerProcess::kAnswerFd + 1;

// The reserved block: the count, a flag byte per descriptor, then a handle per descriptor, packed.
std::string DescriptorBlock(HANDLE requests, HANDLE answers) {
    std::string block(sizeof(int) + kDescriptors * (1 + sizeof(HANDLE)), '\0');
    const int count = kDescriptors;
    std::memcpy(block.data(), &count, sizeof count);
    char* flags = block.data() + sizeof(int);
    char* handles = flags + kDescriptors;
    for (int fd = 0; fd < kDescriptors; ++fd) {
        // 0 to 2 are left to the standard handles below.
        HANDLE handle = INVALID_HANDLE_VALUE;
        if (fd == WorkerProcess::kRequestFd)
            handle = requests;
        if (fd == WorkerProcess::kAnswerFd)
            handle = answers;
        flags[fd] = handle != INVALID_HANDLE_VALUE ? kDescriptorOpen | kDescriptorPipe : 0;
        std::memcpy(handles + fd * sizeof(HANDLE), &handle, sizeof handle);
    }
    return block;
}

// One argument as the C runtime splits a command line: quoted, with the backslashes before a
// quote doubled.
std::string Quoted(const std::string& argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

util::Error SystemFailure(const std::string& what) {
    return util::Fail(util::ErrorKind::Internal,
                      what + " (Windows error " + std::to_string(GetLastError()) + ")");
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Pipe handles, closed unless taken.
struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
    }
    HANDLE Take() { return std::exchange(value, nullptr); }
};

}  // namespace

void WorkerProcess::EndAndWait() {
    TerminateProcess(process_, 1);
    WaitForEnd();
}

bool WorkerProcess::EndedWithin(int graceMs) {
    if (WaitForSingleObject(process_, static_cast<DWORD>(graceMs)) != WAIT_OBJECT_0)
        return false;
    CloseHandle(process_);
    return true;
}

int WorkerProcess::WaitForEnd() {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    return static_cast<int>(code);
}

util::Result<WorkerProcess> WorkerProcess::Start(const std::vector<std::string>& argv) {
    // The child's ends are made inheritable only for the moment of its start, so that no other
    // worker inherits them and keeps a pipe open after its own worker ended. Workers are started
    // from one thread.
    Handle childRequests, parentRequests, parentAnswers, childAnswers, nul, errors;
    if (!CreatePipe(&childRequests.value, &parentRequests.value, nullptr, 0) ||
        !CreatePipe(&parentAnswers.value, &childAnswers.value, nullptr, 0))
        return SystemFailure("cannot make a worker's pipes");
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    nul.value = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherited, OPEN_EXISTING, 0, nullptr);
    // The child's errors go where the program's go.
    HANDLE ownErrors = GetStdHandle(STD_ERROR_HANDLE);
    if (ownErrors == nullptr || ownErrors == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), ownErrors, GetCurrentProcess(), &errors.value, 0,
                         TRUE, DUPLICATE_SAME_ACCESS))
        errors.value = nullptr;
    SetHandleInformation(childRequests.value, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(childAnswers.value, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    std::string block = DescriptorBlock(childRequests.value, childAnswers.value);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.value;
    startup.hStdOutput = nul.value;
    startup.hStdError = errors.value != nullptr ? errors.value : nul.value;
    startup.cbReserved2 = static_cast<WORD>(block.size());
    startup.lpReserved2 = reinterpret_cast<BYTE*>(block.data());

    std::string commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? "" : " ") + Quoted(argument);
    PROCESS_INFORMATION started{};
    const bool ok = CreateProcessA(argv[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &started);
    if (!ok)
        return SystemFailure("cannot start a worker (" + argv[0] + ")");
    CloseHandle(started.hThread);

    WorkerProcess worker;
    worker.pid_ = static_cast<pid_t>(started.dwProcessId);
    worker.process_ = started.hProcess;
    worker.requests_ =
        _open_osfhandle(reinterpret_cast<intptr_t>(parentRequests.Take()), _O_BINARY);
    worker.answers_ =
        _open_osfhandle(reinterpret_cast<intptr_t>(parentAnswers.Take()), _O_BINARY | _O_RDONLY);
    if (worker.requests_ < 0 || worker.answers_ < 0)
        return util::Fail(util::ErrorKind::Internal, "cannot keep a worker's pipes");
    return worker;
}

bool WorkerProcess::ReadAvailable() {
    HANDLE pipe = HandleOf(answers_);
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return false;  // the child's end is closed: it ended
    if (available == 0)
        return true;
    char buffer[65536];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr))
        return false;
    pending_.append(buffer, n);
    return true;
}

// There are no signals to send: any of them ends the child.
void WorkerProcess::Signal(int) const {
    if (process_ != nullptr)
        TerminateProcess(process_, 1);
}

void WorkerProcess::Kill() const {
    Signal(0);
}

void WorkerProcess::AskToEnd() const {
    Signal(0);
}

std::uint64_t WorkerProcess::ResidentBytes() const {
    PROCESS_MEMORY_COUNTERS counters{};
    if (process_ == nullptr || !GetProcessMemoryInfo(process_, &counters, sizeof counters))
        return 0;
    return counters.WorkingSetSize;
}

// Anonymous pipes cannot be waited on: they are looked at every few milliseconds instead.
std::vector<bool> WaitForAnswers(std::span<WorkerProcess* const> workers, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<bool> ready(workers.size(), false);
    for (;;) {
        bool any = false;
        for (std::size_t k = 0; k < workers.size(); ++k) {
            DWORD available = 0;
            ready[k] = !PeekNamedPipe(HandleOf(workers[k]->AnswerFd()), nullptr, 0, nullptr,
                                      &available, nullptr) ||
                       available > 0;
            any = any || ready[k];
        }
        if (any || Clock::now() >= until)
            return ready;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A write to a pipe whose reader ended fails with an error there; nothing ends the program.
void IgnoreBrokenPipes() {}

std::string OwnExecutable(const char* argv0) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return std::string(path, length);
    return argv0;
}

// Exit codes from 0xC0000000 up are the system's exceptions (0xC0000005, an access violation).
std::string DescribeWaitStatus(int status) {
    const auto code = static_cast<DWORD>(status);
    if ((code & 0xC0000000u) == 0xC0000000u) {
        char text[48];
        std::snprintf(text, sizeof text, "crashed (exception 0x%08lX)",
                      static_cast<unsigned long>(code));
        return text;
    }
    return "ended with exit status " + std::to_string(code);
}

}  // namespace zarnok::convert
