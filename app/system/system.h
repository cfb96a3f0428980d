#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

// What the program asks of the operating system beyond the platform layer's file services:
// files' identities and stamps, processes, processors and memory, the terminal. POSIX in
// posix/system.cpp, Windows in win32/system.cpp.
namespace zarnok::system {

struct FileStatus {
    bool regular = false;
    bool directory = false;
    // Which file it is: two paths name the same file when these are equal. The same numbers as
    // platform::OpenedFileLog records for a file the platform opened.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the system's epoch
};

// The file or directory at a file-system path; nothing when there is none.
std::optional<FileStatus> StatusOf(const std::string& path);

// This process's id, and whether the process of an id is known to have ended.
long CurrentProcessId();
bool ProcessEnded(long process);

// The processors this process may run on (at least 1), and the machine's memory in bytes.
std::size_t CoresAvailable();
std::uint64_t PhysicalMemory();

// Whether the stream is a terminal, and how many columns it has (0 when unknown).
bool IsTerminal(std::FILE* stream);
std::size_t TerminalColumns(std::FILE* stream);

// Whether the program's console was made for it alone, as a file manager's double click makes
// one (a command prompt's console lists the prompt too); never on systems without consoles.
bool ConsoleOfItsOwn();

// Waits until a key is pressed (the next byte of input, when input is not a console).
void WaitForKey();

// Readies the console for the program's UTF-8 output (a no-op where terminals take UTF-8).
void PrepareConsole();

// The folder of the running program's executable; empty when the system does not say.
std::string ProgramDirectory();

// The user's folder for what the program keeps between runs and never publishes (convert's
// reports): $XDG_STATE_HOME/zarnok, else ~/.local/state/zarnok; %LOCALAPPDATA%\zarnok on
// Windows. Empty when the environment names no such place.
std::string StateDirectory();

// The user's folder for what the program can make again and may lose (browse's pictures):
// $XDG_CACHE_HOME/zarnok, else ~/.cache/zarnok; %LOCALAPPDATA%\zarnok\cache on Windows. Empty
// when the environment names no such place.
std::string CacheDirectory();

// Fills `bytes` from the system's cryptographic random source; false when it cannot.
bool SecureRandomBytes(std::span<std::uint8_t> bytes);

}  // namespace zarnok::system
