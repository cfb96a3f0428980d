#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// What SIGINT, SIGTERM and SIGHUP do to the program: the temporary files of outputs not yet in
// place are removed and the program exits with 128 + the signal's number. While a terminal
// dialog runs, the signal is held until the dialog has given the terminal back.
namespace zarnok::system {

// Installs the handlers; a signal ignored when the program started (nohup) stays ignored. On
// Windows the console's Ctrl-C, Ctrl-Break and close events count as SIGINT, SIGINT and SIGTERM.
// Per system, in posix/interrupt.cpp and win32/interrupt.cpp.
void InstallInterruptHandlers();

// What an interrupt does, called by the handlers: ends the program as the signal would, or
// records the signal while interrupts are held.
void OnInterrupt(int signal);

// The temporary files of one set of outputs, removed if a signal ends the program while they
// are registered. Holds at most `capacity` paths (the handler must never see them move).
class InterruptibleTemporaries {
public:
    explicit InterruptibleTemporaries(std::size_t capacity);
    ~InterruptibleTemporaries();
    InterruptibleTemporaries(const InterruptibleTemporaries&) = delete;
    InterruptibleTemporaries& operator=(const InterruptibleTemporaries&) = delete;

    void Add(std::string path);
    // Forgets them all (they were renamed into place or removed).
    void Clear();
    const std::vector<std::string>& Paths() const { return paths_; }

    // Removes every registered file; safe inside a signal handler.
    void RemoveAllNow() const noexcept;

private:
    std::vector<std::string> paths_;
    std::atomic<std::size_t> published_{0};
};

// Blocks SIGINT, SIGTERM and SIGHUP for its lifetime, so that a few steps happen together or not
// at all (a file created and registered; a set of files renamed into place); a signal that
// arrives meanwhile is delivered at the end of the outermost block.
class BlockedInterrupts {
public:
    BlockedInterrupts();
    ~BlockedInterrupts();
    BlockedInterrupts(const BlockedInterrupts&) = delete;
    BlockedInterrupts& operator=(const BlockedInterrupts&) = delete;
};

// Holds SIGINT, SIGTERM and SIGHUP for its lifetime: a signal that arrives is recorded for an
// event loop to notice, and at the end of the scope it ends the program as it would have.
class HeldInterrupts {
public:
    HeldInterrupts();
    ~HeldInterrupts();
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;

    bool Arrived() const;
};

}  // namespace zarnok::system
