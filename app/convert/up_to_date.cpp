#include "app/convert/up_to_date.h"

#include <algorithm>
#include <limits>

namespace zarnok::convert {

bool IsUpToDate(const FileResult& previous, const std::string& output, bool needPicture) {
    if (previous.status != kConverted && previous.status != kUpToDate)
        return false;
    if (previous.outputs.empty() || previous.outputs.front() != output ||
        previous.dependencies.empty() || (needPicture && previous.thumbnail.empty()))
        return false;
    std::int64_t newestDependency = std::numeric_limits<std::int64_t>::min();
    for (const FileStamp& recorded : previous.dependencies) {
        if (FileStamp::Of(recorded.path) != recorded)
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
