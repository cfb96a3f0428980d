#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/content_root.h"

namespace zarnok::platform {
namespace {

std::uint64_t gQueries = 0;  // questions asked of the file system here (see FileSystemQueries)

int Stat(const std::string& path, struct stat& info) {
    ++gQueries;
    return stat(path.c_str(), &info);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return Stat(path, info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return Stat(path, info) == 0 && S_ISDIR(info.st_mode);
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

// What a scope keeps besides listings: directories as the host wrote them ('/' separated) by
// the existing directory each matched, and native directories by their canonical form. Only
// directories that exist are kept; one that goes away is looked up afresh.
struct KeptDirectories {
    std::unordered_map<std::string, std::string> matched;
    std::unordered_map<std::string, std::string> canonical;
};
std::unique_ptr<KeptDirectories> gDirectories;

Listing ReadListing(const std::string& directory, const struct stat& info) {
    Listing listing;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.changed = info.st_ctim;
    ++gQueries;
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

// The entry of `directory` that equals `name` ignoring case, or "" when there is none;
// nothing when the directory cannot be read.
std::optional<std::string> FindNoCase(const std::string& directory, std::string_view name) {
    struct stat info {};
    if (Stat(directory, info) != 0)
        return std::nullopt;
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

// The path rebuilt component by component, fixing the case of those that do not exist as
// written; from the first that matches nothing on, the rest is taken as written.
std::string MatchEachComponent(const std::string& path) {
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
            const std::string match = FindNoCase(result.empty() ? "." : result, part).value_or("");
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

// `directory` ('/' separated, no trailing '/') joined with `name`.
std::string Join(const std::string& directory, std::string_view name) {
    if (directory.empty())
        return std::string(name);
    return directory.back() == '/' ? directory + std::string(name)
                                   : directory + "/" + std::string(name);
}

// The existing directory that `directory` (as the host wrote it, '/' separated) matches, each
// component as written where it exists, else matched ignoring case; nothing when some
// component matches no directory. Kept for the scope: a directory costs one question of the
// file system however many files are looked up in it.
std::optional<std::string> MatchedDirectory(const std::string& directory) {
    if (directory.empty() || directory == "/")
        return directory;
    if (const auto kept = gDirectories->matched.find(directory);
        kept != gDirectories->matched.end())
        return kept->second;
    const std::size_t slash = directory.rfind('/');
    std::optional<std::string> parent = slash == std::string::npos ? std::string()
                                        : slash == 0               ? std::string("/")
                                                     : MatchedDirectory(directory.substr(0, slash));
    if (!parent)
        return std::nullopt;
    const std::string_view part = slash == std::string::npos
                                      ? std::string_view(directory)
                                      : std::string_view(directory).substr(slash + 1);
    std::string matched = Join(*parent, part);
    if (!part.empty() && part != "." && part != ".." && !IsDirectory(matched)) {
        const std::string found = FindNoCase(parent->empty() ? "." : *parent, part).value_or("");
        if (found.empty() || !IsDirectory(Join(*parent, found)))
            return std::nullopt;
        matched = Join(*parent, found);
    }
    gDirectories->matched.emplace(directory, matched);
    return matched;
}

// A host path's native form and whether a file or directory is there.
std::pair<std::string, bool> Lookup(std::string_view hostPath) {
    std::string path = UnaliasedHostPath(hostPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty())
        return {path, false};
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    if (gDirectories && !name.empty() && name != "." && name != "..") {
        // The directory is matched once for the scope; the name is asked for as written, then
        // in the directory's kept listing.
        const std::string directory = slash == std::string::npos ? std::string()
                                      : slash == 0               ? std::string("/")
                                                                 : path.substr(0, slash);
        if (const std::optional<std::string> matched = MatchedDirectory(directory)) {
            std::string file = Join(*matched, name);
            if (Exists(file))
                return {file, true};
            const std::optional<std::string> found =
                FindNoCase(matched->empty() ? "." : *matched, name);
            if (found && !found->empty()) {
                file = Join(*matched, *found);
                return {file, Exists(file)};
            }
            if (found)
                return {file, false};
            // The directory went away during the scope: it is matched afresh.
            gDirectories->matched.erase(directory);
        }
    }
    if (Exists(path))
        return {path, true};
    std::string result = MatchEachComponent(path);
    const bool exists = result != path && Exists(result);
    return {std::move(result), exists};
}

// The canonical form of an existing or partly existing native directory (see CanonicalPath),
// kept for the scope; `depth` bounds the links followed.
std::string CanonicalDirectory(const std::string& directory, int depth) {
    if (directory.empty())
        return CanonicalDirectory(".", depth);
    if (directory == "/")
        return directory;
    if (const auto kept = gDirectories->canonical.find(directory);
        kept != gDirectories->canonical.end())
        return kept->second;
    std::string canonical;
    const std::size_t slash = directory.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : directory.substr(0, slash);
    const std::string part = slash == std::string::npos ? directory : directory.substr(slash + 1);
    if (directory == ".") {
        std::error_code error;
        canonical = std::filesystem::current_path(error).string();
        if (error)
            return directory;
    } else if (part.empty() || part == ".") {
        canonical = CanonicalDirectory(parent, depth);
    } else if (part == "..") {
        canonical = std::filesystem::path(CanonicalDirectory(parent, depth)).parent_path().string();
    } else {
        const std::string base = CanonicalDirectory(parent, depth);
        canonical = Join(base, part);
        struct stat info {};
        ++gQueries;
        if (lstat(canonical.c_str(), &info) != 0)
            return canonical;  // the rest as written; looked at again when asked again
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            ++gQueries;
            const ssize_t length = readlink(canonical.c_str(), target, sizeof target);
            if (length <= 0 || length >= static_cast<ssize_t>(sizeof target) || depth >= 40)
                return std::filesystem::path(canonical).lexically_normal().string();
            const std::string to(target, static_cast<std::size_t>(length));
            canonical = CanonicalDirectory(to.front() == '/' ? to : Join(base, to), depth + 1);
        }
    }
    gDirectories->canonical.emplace(directory, canonical);
    return canonical;
}

}  // namespace

DirectoryListingScope::DirectoryListingScope() {
    if (gScopeDepth++ == 0) {
        gListings = std::make_unique<std::unordered_map<std::string, Listing>>();
        gDirectories = std::make_unique<KeptDirectories>();
    }
}

DirectoryListingScope::~DirectoryListingScope() {
    if (--gScopeDepth == 0) {
        gListings.reset();
        gDirectories.reset();
    }
}

std::uint64_t DirectoryListingsRead() {
    return gListingsRead;
}

std::uint64_t FileSystemQueries() {
    return gQueries;
}

std::string NativePath(std::string_view hostPath) {
    return Lookup(hostPath).first;
}

bool PathExists(std::string_view hostPath) {
    return Lookup(hostPath).second;
}

std::string CanonicalPath(std::string_view nativePath) {
    const std::string path(nativePath);
    if (!gDirectories) {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        return (error ? std::filesystem::path(path).lexically_normal() : resolved).string();
    }
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == path.size() - 1)
        return std::filesystem::path(path).lexically_normal().string();
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        return std::filesystem::path(Join(CanonicalDirectory(directory, 0), name))
            .lexically_normal()
            .string();
    return Join(CanonicalDirectory(directory, 0), name);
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
