/*
 * On POSIX, installs OnInterrupt for SIGINT, SIGTERM and SIGHUP and blocks those signals with
 * sigprocmask. Each thread saves the mask it had before blocking and restores that mask
 * afterwards.
 */
#include <signal.h>

#include "app/system/interrupt.h"
#include "app/system/interrupt_system.h"

namespace zarnok::system {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The thread's mask before its outermost block, put back at its end.
thread_local sigset_t tPrevious;

}  // namespace

void InstallInterruptHandlers() {
    for (const int signal : kSignals) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        // A signal already ignored, as under nohup, keeps its SIG_IGN disposition.
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        // SA_RESTART resumes system calls the signal interrupted, and the mask keeps the other two
        // signals out while the handler runs.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

namespace native {

void BlockInterrupts() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : kSignals)
        sigaddset(&blocked, signal);
    // The old mask is saved, so unblocking restores it rather than unblocking signals that were
    // already blocked before.
    sigprocmask(SIG_BLOCK, &blocked, &tPrevious);
}

void UnblockInterrupts() {
    sigprocmask(SIG_SETMASK, &tPrevious, nullptr);
}

}  // namespace native
}  // namespace zarnok::system
