/*
 * Holds two up-front checks on a run's output paths; each returns at its first refusal.
 * CheckOutputTargets compares the paths with each other and with the run's inputs, by canonical
 * name and by device and inode, so two spellings or two hard links of one file count as the same
 * file. CheckOutputPlaces looks only at each path's file name and its folder. It tries making
 * something in each distinct folder once.
 */
#include "app/output/output_targets.h"

#include <filesystem>
#include <set>
#include <utility>

#include "app/output/file_identities.h"
#include "app/system/console_output.h"
#include "app/system/system.h"
#include "platform/paths.h"
#include "util/utf8_path.h"

namespace zarnok::output {
namespace {

util::Error Refused(const std::string& path, std::string_view why,
                    util::ErrorKind kind = util::ErrorKind::Conflict) {
    return util::Fail(kind, system::PathForTerminal(path) + ": " + std::string(why));
}

// The most bytes one file name may have on the file systems the program writes to.
constexpr std::size_t kMaxNameBytes = 255;

// Whether new files can be made in `folder`, by making an empty folder there and removing it;
// the system's reason when not.
std::error_code TryMakingIn(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // The process id in the name gives two processes probing one folder different names.
    const fs::path probe = folder / (".zarnok-probe-" + std::to_string(system::CurrentProcessId()));
    std::error_code error;
    // If the probe is made but cannot be removed, that removal error is the one returned.
    if (fs::create_directory(probe, error))
        fs::remove(probe, error);
    return error;
}

}  // namespace

util::Status CheckOutputTargets(std::span<const std::string> paths, const FileIdentities& inputs) {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    for (const std::string& path : paths) {
        std::error_code error;
        const std::string name =
            platform::CanonicalPath(fs::absolute(util::PathFromUtf8(path), error).string());
        const std::optional<system::FileStatus> info = system::StatusOf(path);
        const bool exists = info.has_value();
        if (exists && info->directory)
            return Refused(path, "is a directory");
        if (exists && !info->regular)
            return Refused(path, "not a regular file (outputs replace regular files only)");
        // Compared by device and inode, so an output that is another name or a hard link of an
        // input is refused too.
        if (exists && inputs.Contains(info->device, info->inode))
            return Refused(path, "refusing to overwrite an input file of this run");
        // Both sets are needed: names catches a repeated path that does not exist yet, and files
        // catches two names of one existing file. A repeated name skips the identity insert.
        const bool distinct = names.insert(name).second &&
                              (!exists || files.emplace(info->device, info->inode).second);
        if (!distinct)
            return Refused(path, "named twice among the outputs of this run");
    }
    return {};
}

util::Status CheckOutputPlaces(std::span<const std::string> paths) {
    namespace fs = std::filesystem;
    std::set<std::string> triedFolders;
    for (const std::string& path : paths) {
        const fs::path target = util::PathFromUtf8(path);
        const std::string name = target.filename().string();
        // filename() is empty for a path ending in a separator, such as "out/", and "." or ".."
        // name folders.
        if (name.empty() || name == "." || name == "..")
            return Refused(path, "names a folder; give a file name", util::ErrorKind::Invalid);
        // Counted in bytes of the name's string, not in characters.
        if (name.size() > kMaxNameBytes)
            return Refused(path,
                           "the file name has " + std::to_string(name.size()) +
                               " bytes; a name may have at most " + std::to_string(kMaxNameBytes),
                           util::ErrorKind::Invalid);
        // A bare file name lies in the current folder.
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        const std::string shownFolder = system::PathForTerminal(folder.string());
        const std::optional<system::FileStatus> info = system::StatusOf(folder.string());
        if (!info)
            return Refused(path, "there is no folder " + shownFolder, util::ErrorKind::NotFound);
        if (!info->directory)
            return Refused(path, shownFolder + " is not a folder", util::ErrorKind::NotFound);
        // Each folder text is probed only once, but its existence is checked for every path, so
        // every refusal names its own output.
        if (!triedFolders.insert(folder.string()).second)
            continue;
        if (const std::error_code error = TryMakingIn(folder))
            return Refused(
                path, "cannot write in the folder " + shownFolder + " (" + error.message() + ")",
                util::ErrorKind::WriteFailed);
    }
    return {};
}

}  // namespace zarnok::output
