#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zarnok::platform {

// Mapped views whose faults (a file cut short or unreadable under its view: SIGBUS, or an
// in-page error on Windows) are caught: the system's handler puts zero pages over the view from
// the fault on, marks the view faulted, and the read goes on. Faults anywhere else are left to
// whoever handles them next.
//
// The handler reads the table without locks, so a slot is published by storing its begin
// address last and retired by clearing it first.
struct GuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};  // rounded up to whole pages
    std::atomic<bool> faulted{false};
};

// Guards the `bytes` from `view`, the start of a view of a file, rounded up to whole pages;
// returns the slot, or -1 when the handler cannot be installed or every slot is taken.
int GuardRange(const void* view, std::size_t bytes);
// Whether the slot's view faulted and now holds zero pages.
bool GuardedRangeFaulted(int slot);
void ReleaseGuardedRange(int slot);
// The guarded range that holds `address` (null for none) and its end as it was read: the slot
// may be retired meanwhile. Safe in a signal handler.
struct GuardedHit {
    GuardedRange* range = nullptr;
    std::uintptr_t end = 0;
};
GuardedHit FindGuardedRange(std::uintptr_t address);

// Supplied by each system: installs its fault handler once, the first time it is asked;
// false when it cannot be installed.
bool InstallFaultHandler();

}  // namespace zarnok::platform
