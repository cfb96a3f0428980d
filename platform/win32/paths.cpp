#include "platform/paths.h"

#include <shlwapi.h>

#include <filesystem>
#include <string>

#include "platform/content_root.h"
#include "platform/win_types.h"

// Host paths are Windows paths, and the file system matches them without regard to case itself:
// nothing is mapped and no directory is listed.
namespace zarnok::platform {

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
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(nativePath, error);
    return (error ? std::filesystem::path(nativePath).lexically_normal() : resolved).string();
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
