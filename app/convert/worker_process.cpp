/*
 * Holds the platform-independent half of WorkerProcess: it owns the pipe descriptors and process
 * handle, handles moves, splits answers into lines, and stops or reaps the child. The reads, waits
 * and signals it calls are supplied per platform.
 */
#include "app/convert/worker_process.h"

#include <unistd.h>

#include <utility>

#include "app/convert/worker_channel.h"

namespace zarnok::convert {

WorkerProcess::~WorkerProcess() {
    Release();
}

WorkerProcess::WorkerProcess(WorkerProcess&& other) noexcept {
    *this = std::move(other);
}

WorkerProcess& WorkerProcess::operator=(WorkerProcess&& other) noexcept {
    if (this != &other) {
        // The target's own worker is released, and ended if still running, before it takes over
        // other's; other is left with -1 and null, so its own Release closes nothing.
        Release();
        pid_ = std::exchange(other.pid_, -1);
        process_ = std::exchange(other.process_, nullptr);
        requests_ = std::exchange(other.requests_, -1);
        answers_ = std::exchange(other.answers_, -1);
        answerRead_ = std::move(other.answerRead_);
        pending_ = std::move(other.pending_);
    }
    return *this;
}

// A worker still running when its handle goes is ended and waited for, so none is left behind.
void WorkerProcess::Release() {
    // The answer read is ended before the descriptors are closed; on Windows this cancels an
    // overlapped read on the answer pipe while its handle is still open.
    answerRead_.reset();
    if (requests_ >= 0)
        close(requests_);
    if (answers_ >= 0)
        close(answers_);
    requests_ = answers_ = -1;
    if (Running()) {
        EndAndWait();
        Forget();
    }
}

void WorkerProcess::Forget() {
    pid_ = -1;
    process_ = nullptr;
}

util::Status WorkerProcess::Send(std::string_view line) {
    return WriteLine(requests_, line);
}

std::vector<std::string> WorkerProcess::ReadLines(bool& closed) {
    // ReadAvailable appends any new bytes to pending_ first. `closed` reports that no more will
    // come, but lines already received are still returned: with pending_ "a\nb\nc", "a" and "b"
    // are returned and "c" waits for its newline.
    closed = !ReadAvailable();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(pending_.substr(start, end - start));
    pending_.erase(0, start);
    return lines;
}

void WorkerProcess::Stop(int graceMs) {
    if (!Running())
        return;
    AskToEnd();
    // A worker that ends within the grace period has already been waited for, so its handle is
    // only forgotten; otherwise Release ends the process and waits for it.
    if (EndedWithin(graceMs)) {
        Forget();
        return;
    }
    Release();
}

std::string WorkerProcess::Reap() {
    if (!Running())
        return "not running";
    const int status = WaitForEnd();
    Forget();
    return DescribeWaitStatus(status);
}

}  // namespace zarnok::convert
