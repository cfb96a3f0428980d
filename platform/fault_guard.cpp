/*
 * Holds the fixed table of guarded views that each system's fault handler searches: GuardRange
 * claims a free slot, the handler finds a faulting address through FindGuardedRange and marks the
 * slot faulted, and the view's owner asks GuardedRangeFaulted before ReleaseGuardedRange. A slot
 * counts as free only while its end is zero.
 */
#include "platform/fault_guard.h"

#include "platform/mapped_file_system.h"

namespace zarnok::platform {
namespace {

// Nested references keep a few dozen files open at once at most.
constexpr int kGuardSlots = 256;
GuardedRange gGuarded[kGuardSlots];

}  // namespace

int GuardRange(const void* view, std::size_t bytes) {
    if (!InstallFaultHandler())
        return -1;
    const std::uintptr_t page = native::PageSize();
    const auto begin = reinterpret_cast<std::uintptr_t>(view);
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give an end 8192 past begin.
    const std::uintptr_t end = begin + (bytes + page - 1) / page * page;
    for (int i = 0; i < kGuardSlots; ++i) {
        GuardedRange& range = gGuarded[i];
        std::uintptr_t free = 0;
        // Claim the slot with a placeholder so that no other thread takes it meanwhile.
        if (!range.end.compare_exchange_strong(free, 1, std::memory_order_acq_rel))
            continue;
        // Cleared before begin publishes the slot, so a reused slot never reports the fault of its
        // previous view.
        range.faulted.store(false, std::memory_order_relaxed);
        range.end.store(end, std::memory_order_release);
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

GuardedHit FindGuardedRange(std::uintptr_t address) {
    for (GuardedRange& range : gGuarded) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin != 0 && address >= begin && address < end)
            return {&range, end};
    }
    return {};
}

}  // namespace zarnok::platform
