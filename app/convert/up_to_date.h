#pragma once

#include <string>

#include "app/convert/convert_report.h"

namespace zarnok::convert {

// Whether an earlier run's result for a file still holds for an output at `output`: it was
// converted there, every output it wrote is there, every file it depended on is as it was then
// (a missing one still missing), and no output is older than what it was made from. With
// `needPicture`, it must have drawn its thumbnail too.
bool IsUpToDate(const FileResult& previous, const std::string& output, bool needPicture);

}  // namespace zarnok::convert
