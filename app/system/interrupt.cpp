/*
 * Links the signal handler to the scoped guards through globals. OnInterrupt either ends the
 * program at once, removing the registered temporaries and calling _exit, or, while a
 * HeldInterrupts lives, records the signal so that the guard's destructor can end the program
 * later. BlockedInterrupts counts nesting per thread and calls the native block only at depth
 * zero. InterruptibleTemporaries publishes itself through a global pointer, so the handler reaches
 * only the most recently constructed set.
 */
#include "app/system/interrupt.h"

#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "app/system/interrupt_system.h"

namespace zarnok::system {
namespace {

// The last constructed set of temporaries; destroying any set clears it.
std::atomic<const InterruptibleTemporaries*> gTemporaries{nullptr};
volatile std::sig_atomic_t gHolding = 0;
volatile std::sig_atomic_t gHeldSignal = 0;
thread_local int tBlockDepth = 0;

[[noreturn]] void EndForSignal(int signal) {
    if (const InterruptibleTemporaries* temporaries = gTemporaries.load())
        temporaries->RemoveAllNow();
    // _exit skips atexit handlers and stdio flushing, which are not async-signal-safe; SIGINT (2)
    // gives exit status 130.
    _exit(128 + signal);
}

}  // namespace

void OnInterrupt(int signal) {
    if (gHolding == 0)
        EndForSignal(signal);
    gHeldSignal = signal;
}

// The system is asked only at the outermost block of a thread: an inner block finds the signals
// blocked already and leaves them so.
BlockedInterrupts::BlockedInterrupts() {
    if (tBlockDepth++ == 0)
        native::BlockInterrupts();
}

BlockedInterrupts::~BlockedInterrupts() {
    if (--tBlockDepth == 0)
        native::UnblockInterrupts();
}

InterruptibleTemporaries::InterruptibleTemporaries(std::size_t capacity) {
    paths_.reserve(capacity);
    gTemporaries.store(this);
}

InterruptibleTemporaries::~InterruptibleTemporaries() {
    gTemporaries.store(nullptr);
}

void InterruptibleTemporaries::Add(std::string path) {
    // The capacity is fixed at construction, so push_back never reallocates under a handler that
    // may be reading the strings.
    if (paths_.size() == paths_.capacity())
        throw std::length_error("more temporary files than announced");
    paths_.push_back(std::move(path));
    // The count is published only after the string is in place, and Clear zeroes it before
    // clearing, so the handler reads only constructed strings.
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
    // A non-zero value is the recorded signal's number.
    if (gHeldSignal != 0)
        EndForSignal(gHeldSignal);
}

bool HeldInterrupts::Arrived() const {
    return gHeldSignal != 0;
}

}  // namespace zarnok::system
