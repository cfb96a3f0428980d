#include <csignal>
#include <mutex>

#include "app/system/interrupt.h"
#include "app/system/interrupt_system.h"
#include "platform/win_types.h"

// The console calls its control handler on a thread of its own. Blocking interrupts therefore
// means holding a lock that the handler takes before it acts: an interrupt that arrives
// meanwhile waits for the end of the block.
namespace zarnok::system {
namespace {

std::recursive_mutex gBlocked;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            signal = SIGINT;
            break;
        case CTRL_CLOSE_EVENT:
            signal = SIGTERM;
            break;
        default:
            return FALSE;
    }
    const std::lock_guard lock(gBlocked);
    OnInterrupt(signal);
    return TRUE;  // held: the program goes on until it notices
}

}  // namespace

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

namespace native {

void BlockInterrupts() {
    gBlocked.lock();
}

void UnblockInterrupts() {
    gBlocked.unlock();
}

}  // namespace native

}  // namespace zarnok::system
