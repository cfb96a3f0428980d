#pragma once

#include <string>

#include "app/convert/convert_report.h"

namespace zarnok::convert {

// Whether an earlier run's result for a file still holds for an output at `output`: it was
// converted there, every output it wrote is there, every file it depended on is as it was then
// (a missing one still missing, also to the import's case-insensitive lookup), every texture it
// found was decoded and written, and no output is older than what it was made from. With
// `needPicture`, it must have drawn its thumbnail too. Open a platform::DirectoryListingScope
// around many checks.
bool IsUpToDate(const FileResult& previous, const std::string& output, bool needPicture);

}  // namespace zarnok::convert
