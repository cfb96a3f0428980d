/*
 * Gives a conversion run its folder for shared texture PNGs. A run that keeps them uses outDir's
 * "textures"; otherwise the folder is a hidden one named by the prefix and this process's id, and
 * the destructor removes it. Construction first sweeps outDir for prefixed folders whose process
 * has ended, and deletes them.
 */
#include "app/convert/texture_folder.h"

#include <charconv>

#include "app/system/system.h"

namespace zarnok::convert {

namespace fs = std::filesystem;

TextureFolder::TextureFolder(const fs::path& outDir, bool keep)
    : path_(keep ? outDir / "textures"
                 : outDir /
                       (std::string(kPrivatePrefix) + std::to_string(system::CurrentProcessId()))),
      keep_(keep) {
    // The sweep runs whether or not this run keeps its textures, so folders left by killed runs go
    // either way.
    RemoveAbandoned(outDir);
}

TextureFolder::~TextureFolder() {
    std::error_code ignored;
    if (!keep_)
        fs::remove_all(path_, ignored);
}

void TextureFolder::RemoveAbandoned(const fs::path& outDir) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(outDir, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kPrivatePrefix))
            continue;
        long process = 0;
        const char* digits = name.data() + kPrivatePrefix.size();
        // The whole rest of the name must parse as the id, so ".zarnok-textures-12x" stops at 'x'
        // and is skipped. So is an id of 0 or below, this process's own id, or the id of a process
        // that has not ended.
        const auto [end, failed] = std::from_chars(digits, name.data() + name.size(), process);
        if (failed != std::errc() || end != name.data() + name.size() || process <= 0 ||
            process == system::CurrentProcessId() || !system::ProcessEnded(process))
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace zarnok::convert
