#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <unordered_map>

namespace zarnok::platform {
namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// One directory's entries by their case-folded names; where several fold to the same name, the
// smallest of them, so that the choice does not depend on the directory's order.
struct Listing {
    // What the directory was when it was read: any change to its entries changes its ctime.
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};
    std::unordered_map<std::string, std::string> byFoldedName;

    bool Describes(const struct stat& info) const {
        return device == info.st_dev && inode == info.st_ino &&
               changed.tv_sec == info.st_ctim.tv_sec && changed.tv_nsec == info.st_ctim.tv_nsec;
    }
};

std::uint64_t gListingsRead = 0;
int gScopeDepth = 0;
std::unique_ptr<std::unordered_map<std::string, Listing>> gListings;

Listing ReadListing(const std::string& directory, const struct stat& info) {
    Listing listing;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.changed = info.st_ctim;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
    if (!dir)
        return listing;
    ++gListingsRead;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        auto [slot, added] = listing.byFoldedName.try_emplace(Folded(name), name);
        if (!added && name < slot->second)
            slot->second = name;
    }
    return listing;
}

// The entry of `directory` that equals `name` ignoring case, or "" when there is none.
std::string FindNoCase(const std::string& directory, std::string_view name) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0)
        return "";
    Listing fresh;
    const Listing* listing = &fresh;
    if (gListings) {
        Listing& kept = (*gListings)[directory];
        if (!kept.Describes(info))
            kept = ReadListing(directory, info);
        listing = &kept;
    } else {
        fresh = ReadListing(directory, info);
    }
    const auto found = listing->byFoldedName.find(Folded(name));
    return found != listing->byFoldedName.end() ? found->second : "";
}

}  // namespace

DirectoryListingScope::DirectoryListingScope() {
    if (gScopeDepth++ == 0)
        gListings = std::make_unique<std::unordered_map<std::string, Listing>>();
}

DirectoryListingScope::~DirectoryListingScope() {
    if (--gScopeDepth == 0)
        gListings.reset();
}

std::uint64_t DirectoryListingsRead() {
    return gListingsRead;
}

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

}  // namespace zarnok::platform
