#include "app/output/output_targets.h"

#include <filesystem>
#include <set>
#include <utility>

#include "app/output/file_identities.h"
#include "app/system/console_output.h"
#include "app/system/system.h"
#include "platform/paths.h"

namespace zarnok {
namespace {

util::Error Refused(const std::string& path, std::string_view why) {
    return util::Fail(util::ErrorKind::Conflict, PathForTerminal(path) + ": " + std::string(why));
}

}  // namespace

util::Status CheckOutputTargets(std::span<const std::string> paths, const FileIdentities& inputs) {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    for (const std::string& path : paths) {
        std::error_code error;
        const std::string name = platform::CanonicalPath(fs::absolute(path, error).string());
        const std::optional<FileStatus> info = StatusOf(path);
        const bool exists = info.has_value();
        if (exists && info->directory)
            return Refused(path, "is a directory");
        if (exists && !info->regular)
            return Refused(path, "not a regular file (outputs replace regular files only)");
        if (exists && inputs.Contains(info->device, info->inode))
            return Refused(path, "refusing to overwrite an input file of this run");
        const bool distinct = names.insert(name).second &&
                              (!exists || files.emplace(info->device, info->inode).second);
        if (!distinct)
            return Refused(path, "named twice among the outputs of this run");
    }
    return {};
}

}  // namespace zarnok
