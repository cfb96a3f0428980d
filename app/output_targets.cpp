/*
 * Refuses a run's outputs that name a directory, a non-regular file, one of the import's inputs,
 * or a file already named among them, stopping at the first refusal. Duplicates are caught both by
 * resolved absolute path and by device and inode.
 */
#include "app/output_targets.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

#include "app/console_output.h"
#include "app/run_inputs.h"

namespace zarnok {
namespace {

util::Error Refused(const std::string& path, std::string_view why) {
    return util::Fail(util::ErrorKind::Conflict, PathForTerminal(path) + ": " + std::string(why));
}

}  // namespace

util::Status CheckOutputTargets(std::span<const std::string> paths, const RunInputs& inputs) {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    for (const std::string& path : paths) {
        std::error_code error;
        // weakly_canonical resolves only the part that exists, so an output not made yet still
        // gets a comparable name.
        const std::string name = fs::weakly_canonical(fs::absolute(path, error), error).string();
        struct stat info {};
        const bool exists = stat(path.c_str(), &info) == 0;
        if (exists && S_ISDIR(info.st_mode))
            return Refused(path, "is a directory");
        if (exists && !S_ISREG(info.st_mode))
            return Refused(path, "not a regular file (outputs replace regular files only)");
        if (exists && inputs.Contains(info.st_dev, info.st_ino))
            return Refused(path, "refusing to overwrite an input file of this import");
        const bool distinct = names.insert(name).second &&
                              (!exists || files.emplace(info.st_dev, info.st_ino).second);
        if (!distinct)
            return Refused(path, "named twice among the outputs of this run");
    }
    return {};
}

}  // namespace zarnok
