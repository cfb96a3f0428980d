#include "platform/fault_guard.h"

#include <sys/mman.h>

#include <csignal>
#include <cstdint>
#include <mutex>

#include "platform/mapped_file_system.h"

namespace zarnok::platform {
namespace {

struct sigaction gPreviousBus {};
std::once_flag gInstallOnce;

void PassOn(int signal, siginfo_t* info, void* context) {
    if ((gPreviousBus.sa_flags & SA_SIGINFO) != 0 && gPreviousBus.sa_sigaction != nullptr) {
        gPreviousBus.sa_sigaction(signal, info, context);
    } else if (gPreviousBus.sa_handler != SIG_DFL && gPreviousBus.sa_handler != SIG_IGN) {
        gPreviousBus.sa_handler(signal);
    } else {
        // Restore the default action; returning repeats the faulting access, which then ends
        // the process as if no handler had been installed.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGBUS, &fallback, nullptr);
    }
}

// A read past the end of a file that shrank under its mapping. Only async-signal-safe calls:
// mmap replaces the faulting page and the rest of the view with zero pages.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (const GuardedHit hit = FindGuardedRange(address); hit.range != nullptr) {
        const std::uintptr_t page = address & ~(native::PageSize() - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), hit.end - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            hit.range->faulted.store(true, std::memory_order_release);
            return;
        }
    }
    PassOn(signal, info, context);
}

void InstallHandler() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousBus);
}

}  // namespace

bool InstallFaultHandler() {
    std::call_once(gInstallOnce, InstallHandler);
    return true;
}

}  // namespace zarnok::platform
