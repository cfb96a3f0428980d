#include "platform/win32/fault_guard.h"

#include <atomic>
#include <cstdint>

#include "platform/win_types.h"

namespace zarnok::platform {
namespace {

// The handler reads this table without locks, so a slot is published by storing its begin
// address last and retired by clearing it first.
struct GuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};

// Nested references keep a few dozen files open at once at most.
constexpr int kGuardSlots = 256;
GuardedRange gGuarded[kGuardSlots];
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
    const std::uintptr_t address = record->ExceptionInformation[1];
    for (GuardedRange& range : gGuarded) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        return ReplaceWithZeros(range) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

BOOL CALLBACK InstallHandler(INIT_ONCE*, void*, void**) {
    // First in line: the fault must be repaired before any other handler sees it.
    return AddVectoredExceptionHandler(1, OnException) != nullptr;
}

}  // namespace

int GuardRange(const void* view, std::size_t bytes) {
    if (!InitOnceExecuteOnce(&gInstallOnce, InstallHandler, nullptr, nullptr))
        return -1;
    const auto begin = reinterpret_cast<std::uintptr_t>(view);
    for (int i = 0; i < kGuardSlots; ++i) {
        GuardedRange& range = gGuarded[i];
        std::uintptr_t free = 0;
        // Claim the slot with a placeholder so that no other thread takes it meanwhile.
        if (!range.end.compare_exchange_strong(free, 1, std::memory_order_acq_rel))
            continue;
        range.faulted.store(false, std::memory_order_relaxed);
        range.end.store(begin + bytes, std::memory_order_release);
        range.begin.store(begin, std::memory_order_release);
        return i;
    }
    return -1;
}

bool GuardedRangeFaulted(int slot) {
    return gGuarded[slot].faulted.load(std::memory_order_acquire);
}

void ReleaseGuardedRange(int slot) {
    GuardedRange& range = gGuarded[slot];
    range.begin.store(0, std::memory_order_release);
    range.end.store(0, std::memory_order_release);
}

}  // namespace zarnok::platform
