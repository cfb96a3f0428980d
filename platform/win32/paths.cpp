#include "platform/paths.h"

#include <shlwapi.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/content_root.h"
#include "platform/win_types.h"

// Host paths are Windows paths, and the file system matches them without regard to case itself:
// nothing is mapped and no directory is listed.
namespace zarnok::platform {
namespace {

// Paths here are in the system's ANSI code page, as its "A" calls take them (UTF-8 where the
// program's manifest asks for it); std::filesystem's own conversion from a string would read
// each byte as a character of its own.
std::filesystem::path PathFromAnsi(std::string_view text) {
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
    return std::filesystem::path(std::move(wide));
}

std::string AnsiFromPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    std::string text(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, wide.data(), length,
                                                                  nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), length, text.data(), static_cast<int>(text.size()),
                        nullptr, nullptr);
    return text;
}

}  // namespace

DirectoryListingScope::DirectoryListingScope() = default;
DirectoryListingScope::~DirectoryListingScope() = default;

std::uint64_t DirectoryListingsRead() {
    return 0;
}

std::uint64_t FileSystemQueries() {
    return 0;
}

std::string NativePath(std::string_view hostPath) {
    return UnaliasedHostPath(hostPath);
}

bool PathExists(std::string_view hostPath) {
    return PathFileExistsA(UnaliasedHostPath(hostPath).c_str()) != FALSE;
}

std::string CanonicalPath(std::string_view nativePath) {
    std::error_code error;
    const std::filesystem::path given = PathFromAnsi(nativePath);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(given, error);
    return AnsiFromPath(error ? given.lexically_normal() : resolved);
}

std::string HostPath(std::string_view nativePath) {
    const std::string path(nativePath);
    // The first call gives the length the full path needs, with its terminator.
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    return full;
}

}  // namespace zarnok::platform
