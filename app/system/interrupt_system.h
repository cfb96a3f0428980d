#pragma once

// What each system supplies to interrupt.cpp: app/system/posix/interrupt.cpp and
// app/system/win32/interrupt.cpp. Blocks nest on a thread; interrupt.cpp calls these only for
// the outermost one.
namespace zarnok::system::native {

// Holds SIGINT, SIGTERM and SIGHUP (on Windows, the console's events) back from this thread until
// UnblockInterrupts; one that arrives meanwhile is delivered then.
void BlockInterrupts();
void UnblockInterrupts();

}  // namespace zarnok::system::native
