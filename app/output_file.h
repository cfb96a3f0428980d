#pragma once

#include <string>
#include <string_view>

namespace zarnok {

// Writes `content` to `path` through a temporary file in the same directory that is renamed
// into place once complete, so an earlier file of that name survives any failure. Refuses a
// path that names the input file. False with `error` set on failure.
bool WriteOutputFile(const std::string& path, std::string_view content,
                     const std::string& inputHostPath, std::string& error);

// Whether `path` names the same file as `inputHostPath` (a host-convention path).
bool IsSameFile(const std::string& path, const std::string& inputHostPath);

}  // namespace zarnok
