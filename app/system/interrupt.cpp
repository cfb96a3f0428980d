#include "app/system/interrupt.h"

#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace zarnok {
namespace {

std::atomic<const InterruptibleTemporaries*> gTemporaries{nullptr};
volatile std::sig_atomic_t gHolding = 0;
volatile std::sig_atomic_t gHeldSignal = 0;

[[noreturn]] void EndForSignal(int signal) {
    if (const InterruptibleTemporaries* temporaries = gTemporaries.load())
        temporaries->RemoveAllNow();
    _exit(128 + signal);
}

}  // namespace

void OnInterrupt(int signal) {
    if (gHolding == 0)
        EndForSignal(signal);
    gHeldSignal = signal;
}

#ifndef _WIN32
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void InstallInterruptHandlers() {
    for (const int signal : kSignals) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

BlockedInterrupts::BlockedInterrupts() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : kSignals)
        sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

BlockedInterrupts::~BlockedInterrupts() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}
#endif

InterruptibleTemporaries::InterruptibleTemporaries(std::size_t capacity) {
    paths_.reserve(capacity);
    gTemporaries.store(this);
}

InterruptibleTemporaries::~InterruptibleTemporaries() {
    gTemporaries.store(nullptr);
}

void InterruptibleTemporaries::Add(std::string path) {
    if (paths_.size() == paths_.capacity())
        throw std::length_error("more temporary files than announced");
    paths_.push_back(std::move(path));
    published_.store(paths_.size());
}

void InterruptibleTemporaries::Clear() {
    published_.store(0);
    paths_.clear();
}

void InterruptibleTemporaries::RemoveAllNow() const noexcept {
    const std::size_t count = published_.load();
    for (std::size_t i = 0; i < count; ++i)
        unlink(paths_[i].c_str());
}

HeldInterrupts::HeldInterrupts() {
    gHolding = 1;
}

HeldInterrupts::~HeldInterrupts() {
    gHolding = 0;
    if (gHeldSignal != 0)
        EndForSignal(gHeldSignal);
}

bool HeldInterrupts::Arrived() const {
    return gHeldSignal != 0;
}

}  // namespace zarnok
