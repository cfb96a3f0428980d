#include <fcntl.h>
#include <io.h>

// The process status header needs the system's types first.
#include "platform/win_types.h"

#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/convert/worker_process.h"

// Windows has no fork and no descriptors beyond the C runtime's. The child gets its two pipes as
// C runtime descriptors 3 and 4 all the same: a process started with CreateProcess receives its
// parent's descriptor table in the start-up information's reserved block, which the runtime
// reads before main.
namespace zarnok::convert {

// The answer pipe is a named pipe whose parent end is read by overlapped reads (anonymous pipes
// cannot be): one read is always under way, and its completion routine runs on the thread that
// issued it as soon as that thread waits alertably, so that an answer wakes the waiter at once.
// WaitForMultipleObjects would take at most 64 handles, a run up to 256 workers.
struct AnswerRead {
    OVERLAPPED overlapped{};  // first: the completion routine is handed its address
    HANDLE pipe = nullptr;    // the parent's end, owned by the worker's descriptor
    bool underWay = false;    // issued, its completion routine not yet run
    bool closed = false;      // the child's end is closed (or the pipe failed)
    DWORD error = 0;
    DWORD bytes = 0;
    char buffer[65536];
};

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

void CALLBACK ReadDone(DWORD error, DWORD bytes, OVERLAPPED* overlapped) {
    AnswerRead* read = reinterpret_cast<AnswerRead*>(overlapped);
    read->error = error;
    read->bytes = bytes;
    read->underWay = false;
}

void StartRead(AnswerRead& read) {
    read.underWay =
        ReadFileEx(read.pipe, read.buffer, sizeof read.buffer, &read.overlapped, ReadDone) != FALSE;
    read.closed = !read.underWay;  // ERROR_BROKEN_PIPE: the child's end is closed already
}

// A read still under way is cancelled, and its completion routine run, before its buffer goes.
void EndRead(AnswerRead* read) {
    const std::unique_ptr<AnswerRead> owned(read);
    if (read->underWay)
        CancelIoEx(read->pipe, &read->overlapped);
    while (read->underWay)
        SleepEx(INFINITE, TRUE);
}

// A name of its own for each answer pipe; FILE_FLAG_FIRST_PIPE_INSTANCE refuses one that another
// process made first.
std::string AnswerPipeName() {
    static std::atomic<unsigned> made{0};
    return "\\\\.\\pipe\\zarnok-answers-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount64()) + "-" + std::to_string(made++);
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
    if (!CreatePipe(&childRequests.value, &parentRequests.value, nullptr, 0))
        return SystemFailure("cannot make a worker's pipes");
    // The child writes its end as any pipe; only the parent's end is overlapped.
    const std::string answerPipe = AnswerPipeName();
    parentAnswers.value = CreateNamedPipeA(
        answerPipe.c_str(),
        PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536,
        0, nullptr);
    if (parentAnswers.value == INVALID_HANDLE_VALUE)
        return SystemFailure("cannot make a worker's pipes");
    childAnswers.value =
        CreateFileA(answerPipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (childAnswers.value == INVALID_HANDLE_VALUE)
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
    worker.answerRead_ = {std::make_unique<AnswerRead>().release(), EndRead};
    worker.answerRead_->pipe = HandleOf(worker.answers_);
    StartRead(*worker.answerRead_);
    return worker;
}

bool WorkerProcess::ReadAvailable() {
    AnswerRead* read = answerRead_.get();
    if (read == nullptr || read->closed)
        return false;
    if (read->underWay)
        return true;
    if (read->error != ERROR_SUCCESS) {
        read->closed = true;  // ERROR_BROKEN_PIPE: the child's end is closed, it ended
        return false;
    }
    pending_.append(read->buffer, read->bytes);
    StartRead(*read);
    return !read->closed;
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

// The reads' completion routines run during the alertable waits, which end as soon as one has.
std::vector<bool> WaitForAnswers(std::span<WorkerProcess* const> workers, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<bool> ready(workers.size(), false);
    SleepEx(0, TRUE);  // the routines of reads already done
    for (;;) {
        bool any = false;
        for (std::size_t k = 0; k < workers.size(); ++k) {
            const AnswerRead* read = workers[k]->answerRead_.get();
            ready[k] = read == nullptr || read->closed || !read->underWay;
            any = any || ready[k];
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (any || left.count() <= 0)
            return ready;
        SleepEx(static_cast<DWORD>(left.count()), TRUE);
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
