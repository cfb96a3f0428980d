#pragma once

#include <cstddef>

namespace zarnok::platform {

// Mapped views whose in-page errors (a file cut short or unreadable under its view) are caught:
// the faulting view is replaced by zero pages of its size and the read goes on. Faults anywhere
// else are left to whoever handles them next.
//
// Guards `bytes` (whole pages) from `view`, the start of a view of a file; returns the slot, or
// -1 when every slot is taken.
int GuardRange(const void* view, std::size_t bytes);
// Whether the slot's view faulted and now holds zero pages (allocated memory, not a view).
bool GuardedRangeFaulted(int slot);
void ReleaseGuardedRange(int slot);

}  // namespace zarnok::platform
