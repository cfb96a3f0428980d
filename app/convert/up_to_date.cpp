#include "app/convert/up_to_date.h"

#include <algorithm>
#include <limits>

#include "platform/paths.h"

namespace zarnok::convert {
namespace {

// Whether a file that was missing, at `path` as the import resolved it, is now found by the
// import's own case-insensitive lookup: a folder or file of another case than the one asked for
// that appeared since (a larger texture size, a mesh part, a texture's folder).
bool AppearedUnderAnotherCase(const std::string& path) {
    const std::string resolved = platform::NativePath(path);
    return resolved != path && FileStamp::Of(resolved).exists;
}

}  // namespace

bool IsUpToDate(const FileResult& previous, const std::string& output, bool needPicture) {
    if (previous.status != kConverted && previous.status != kUpToDate)
        return false;
    if (previous.outputs.empty() || previous.outputs.front() != output ||
        previous.dependencies.empty() || (needPicture && previous.thumbnail.empty()))
        return false;
    // A texture that was there but not made usable (not decoded, or its PNG not written, as on
    // a full disk) is tried again, as a first run would.
    if (std::any_of(previous.textures.begin(), previous.textures.end(),
                    [](const TextureUse& texture) { return texture.found && !texture.decoded; }))
        return false;
    std::int64_t newestDependency = std::numeric_limits<std::int64_t>::min();
    for (const FileStamp& recorded : previous.dependencies) {
        if (FileStamp::Of(recorded.path) != recorded)
            return false;
        if (!recorded.exists && AppearedUnderAnotherCase(recorded.path))
            return false;
        if (recorded.exists)
            newestDependency = std::max(newestDependency, recorded.modified);
    }
    return std::all_of(previous.outputs.begin(), previous.outputs.end(),
                       [&](const std::string& path) {
                           const FileStamp stamp = FileStamp::Of(path);
                           return stamp.exists && stamp.modified >= newestDependency;
                       });
}

}  // namespace zarnok::convert
