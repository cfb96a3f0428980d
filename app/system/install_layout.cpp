/*
 * Finds the program's plug-in and data folders by testing candidate folders relative to the
 * executable's folder and taking the first one that is a directory. The plug-in lookup never
 * fails: when no candidate exists it returns the path beside the program. The data lookup returns
 * a NotFound failure naming both candidates. The Program* forms take the folder from
 * ProgramDirectory and deal with its empty result themselves.
 */
#include "app/system/install_layout.h"

#include <filesystem>
#include <system_error>

#include "app/system/install_dirs.h"
#include "app/system/system.h"
#include "util/utf8_path.h"

namespace zarnok::system {
namespace {

namespace fs = std::filesystem;

bool IsDirectory(const fs::path& path) {
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    std::error_code error;
    return fs::is_directory(path, error);
}

// A relative path of the install layout, in the system's own separators.
fs::path Relative(const char* path) {
    // make_preferred turns '/' into the native separator, so on Windows the layout constants get
    // '\' and elsewhere they are unchanged.
    return fs::path(path).make_preferred();
}

}  // namespace

std::string PluginDirectoryFor(const std::string& programDirectory) {
    const fs::path beside = util::PathFromUtf8(programDirectory) / "plugins";
    if (IsDirectory(beside))
        return beside.string();
    // lexically_normal folds the ".." steps of the relative constant as text only, so no link is
    // resolved and the folder need not exist yet.
    const fs::path installed =
        (util::PathFromUtf8(programDirectory) / Relative(kInstalledPluginDirectory))
            .lexically_normal();
    if (IsDirectory(installed))
        return installed.string();
    return beside.string();
}

util::Result<std::string> DataDirectoryFor(const std::string& programDirectory) {
    // The installed prefix is tried first, so when both folders exist the prefix's folder wins.
    const fs::path candidates[] = {
        (util::PathFromUtf8(programDirectory) / Relative(kInstalledDataDirectory))
            .lexically_normal(),
        util::PathFromUtf8(programDirectory) / "share" / "zarnok",
    };
    for (const fs::path& candidate : candidates) {
        if (IsDirectory(candidate))
            return candidate.string();
    }
    return util::Fail(util::ErrorKind::NotFound, "the program's data folder is missing: neither " +
                                                     candidates[0].string() + " nor " +
                                                     candidates[1].string() + " is there");
}

std::string ProgramPluginDirectory() {
    const std::string directory = ProgramDirectory();
    // With no known program folder the relative "plugins" is used, which the file system resolves
    // against the current working directory.
    return directory.empty() ? std::string("plugins") : PluginDirectoryFor(directory);
}

util::Result<std::string> ProgramDataDirectory() {
    const std::string directory = ProgramDirectory();
    if (directory.empty())
        return util::Fail(util::ErrorKind::NotFound,
                          "the program's data folder is unknown: the system does not say where "
                          "the program is");
    return DataDirectoryFor(directory);
}

}  // namespace zarnok::system
