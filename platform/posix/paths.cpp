#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

namespace platform {
namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of `directory` that equals `name` ignoring case; the smallest such name, so that
// the choice does not depend on the directory's order.
std::string FindNoCase(const std::string& directory, std::string_view name) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.empty() ? "." : directory.c_str()),
                                            closedir);
    std::string best;
    if (!dir)
        return best;
    while (const dirent* entry = readdir(dir.get())) {
        std::string_view candidate = entry->d_name;
        if (EqualNoCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    return best;
}

}  // namespace

std::string NativePath(std::string_view hostPath) {
    std::string path(hostPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || Exists(path))
        return path;

    // Rebuild the path component by component, fixing the case of those that do not exist.
    std::string result;
    std::size_t start = 0;
    if (path.front() == '/') {
        result = "/";
        start = 1;
    }
    bool resolving = true;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part = std::string_view(path).substr(start, end - start);
        std::string next = result + std::string(part);
        if (resolving && !part.empty() && part != "." && part != ".." && !Exists(next)) {
            const std::string match = FindNoCase(result.empty() ? "." : result, part);
            if (match.empty()) {
                resolving = false;
            } else {
                next = result + match;
            }
        }
        result = next;
        if (end == path.size())
            break;
        result += '/';
        start = end + 1;
    }
    return result;
}

bool PathExists(std::string_view hostPath) {
    return Exists(NativePath(hostPath));
}

std::string HostPath(std::string_view nativePath) {
    std::error_code error;
    std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::path(nativePath), error);
    std::string text =
        (error ? std::filesystem::path(nativePath) : path.lexically_normal()).string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

}  // namespace platform
