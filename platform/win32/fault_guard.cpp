#include "platform/fault_guard.h"

#include <atomic>
#include <cstdint>

#include "platform/win_types.h"

namespace zarnok::platform {
namespace {

// Two threads faulting in one view replace it once.
SRWLOCK gReplacing = SRWLOCK_INIT;
INIT_ONCE gInstallOnce = INIT_ONCE_STATIC_INIT;

// Puts committed read-only zero pages where the view was. Between the unmapping and the
// allocation another thread could take the addresses; the allocation then fails and the fault
// is passed on as if unguarded.
bool ReplaceWithZeros(GuardedRange& range) {
    AcquireSRWLockExclusive(&gReplacing);
    bool replaced = range.faulted.load(std::memory_order_acquire);
    if (!replaced) {
        void* view = reinterpret_cast<void*>(range.begin.load(std::memory_order_acquire));
        const std::size_t bytes =
            range.end.load(std::memory_order_acquire) - reinterpret_cast<std::uintptr_t>(view);
        replaced = UnmapViewOfFile(view) &&
                   VirtualAlloc(view, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) == view;
        if (replaced)
            range.faulted.store(true, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&gReplacing);
    return replaced;
}

// An in-page error names the address it could not read in its second parameter.
LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const GuardedHit hit = FindGuardedRange(record->ExceptionInformation[1]);
    if (hit.range == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    return ReplaceWithZeros(*hit.range) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

BOOL CALLBACK InstallHandler(INIT_ONCE*, void*, void**) {
    // First in line: the fault must be repaired before any other handler sees it.
    return AddVectoredExceptionHandler(1, OnException) != nullptr;
}

}  // namespace

bool InstallFaultHandler() {
    return InitOnceExecuteOnce(&gInstallOnce, InstallHandler, nullptr, nullptr) != FALSE;
}

}  // namespace zarnok::platform
