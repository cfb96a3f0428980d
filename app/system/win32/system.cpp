/*
 * Answers system.h's questions on Windows with Win32 calls: file identity through a handle opened
 * without access rights, process state through OpenProcess, the affinity mask, console modes and
 * code pages, GetModuleFileNameA, LOCALAPPDATA and BCryptGenRandom. The only state kept is
 * PrepareConsole's statics, which make it act once and restore the console's code page at exit.
 */
#include <io.h>

#include <cstdlib>

#include "app/system/system.h"
#include "platform/win_types.h"

// After windows.h, which it needs.
#include <bcrypt.h>

namespace zarnok::system {
namespace {

std::int64_t Nanoseconds(const FILETIME& time) {
    // FILETIME counts 100-nanosecond ticks in two 32-bit halves. They are joined and scaled, so 3
    // ticks give 300 nanoseconds.
    const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

}  // namespace

// The volume's serial number and the file's index, as the platform's file mapping records them.
std::optional<FileStatus> StatusOf(const std::string& path) {
    // Backup semantics let a directory be opened too; nobody is kept from the file meanwhile.
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A missing path, or one that cannot be opened, gives nothing.
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info) != FALSE;
    const DWORD type = GetFileType(file);
    // The handle is closed before the read result is checked, so it is released on both paths.
    CloseHandle(file);
    if (!read)
        return std::nullopt;
    FileStatus status;
    status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // FILE_TYPE_DISK leaves out pipes and character devices such as the console.
    status.regular = !status.directory && type == FILE_TYPE_DISK;
    status.device = info.dwVolumeSerialNumber;
    // The file index is put together from its two 32-bit halves, as the POSIX inode is a single
    // number.
    status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.modified = Nanoseconds(info.ftLastWriteTime);
    return status;
}

long CurrentProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool ProcessEnded(long process) {
    HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    // Any other failure, such as access being denied, leaves the process counted as running.
    if (handle == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no process has that id
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(handle, &code) && code != STILL_ACTIVE;
    CloseHandle(handle);
    return ended;
}

std::size_t CoresAvailable() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // The set bits of the affinity mask are the processors this process may use; for example, mask
    // 0b1011 gives 3.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<std::size_t>(__builtin_popcountll(process));
    return 1;
}

std::uint64_t PhysicalMemory() {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    // 0 when the memory query fails.
    return GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys : 0;
}

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a redirected file or pipe gives false.
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) !=
           FALSE;
}

std::size_t TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (!GetConsoleScreenBufferInfo(console, &info))
        return 0;
    // This is the width of the visible window, not of the buffer: Left 0 and Right 119 give 120
    // columns.
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool ConsoleOfItsOwn() {
    DWORD processes[2] = {};
    // A buffer of two entries is enough, because the call returns the total number of attached
    // processes. A result of 1 means only this process is attached, while a command prompt adds at
    // least one more.
    return GetConsoleProcessList(processes, 2) == 1;
}

void WaitForKey() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // When input is not a console, for example a pipe, one byte is read instead.
    if (!GetConsoleMode(input, &mode)) {
        std::fgetc(stdin);
        return;
    }
    INPUT_RECORD record{};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
        // Key releases and non-key events such as mouse or resize are skipped, so only a key press
        // returns.
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
    }
}

// The program writes UTF-8 (its code page is UTF-8, by its manifest); the console shows it as
// such in its UTF-8 code page. That page is the console's, kept after the program ends: the one
// it had is given back at exit.
void PrepareConsole() {
    // Function statics are initialised once, so the page seen on the first call is the one
    // restored.
    static const UINT original = GetConsoleOutputCP();  // 0: no console
    static bool prepared = false;
    // The prepared flag makes later calls do nothing, so atexit is registered at most once.
    if (prepared || original == 0 || original == CP_UTF8)
        return;
    prepared = SetConsoleOutputCP(CP_UTF8) != FALSE;
    if (prepared)
        std::atexit([] { SetConsoleOutputCP(original); });
}

std::string ProgramDirectory() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length equal to MAX_PATH means the path was truncated.
    if (length == 0 || length >= MAX_PATH)
        return "";
    std::string directory(path, length);
    // The path is cut at the last separator of either kind; with no separator, npos keeps the
    // whole string.
    return directory.substr(0, directory.find_last_of("\\/"));
}

std::string StateDirectory() {
    const char* local = std::getenv("LOCALAPPDATA");
    // An unset or empty LOCALAPPDATA gives an empty result; unlike on POSIX, the value is not
    // checked for being absolute.
    if (local == nullptr || local[0] == '\0')
        return "";
    return std::string(local) + "\\zarnok";
}

std::string CacheDirectory() {
    const std::string state = StateDirectory();
    return state.empty() ? state : state + "\\cache";
}

bool SecureRandomBytes(std::span<std::uint8_t> bytes) {
    // A status of 0 is success. A null algorithm handle with the system-preferred flag uses the
    // system's default generator.
    return BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace zarnok::system
