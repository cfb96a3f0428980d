#pragma once

#include <span>
#include <string>

#include "util/result.h"

namespace zarnok::output {

class FileIdentities;

// Whether a run may write its outputs at these file-system paths: each must be a regular file
// or not exist yet, none may be the same file as another of them, and none may be a file the
// run read. Checked before anything is written.
[[nodiscard]] util::Status CheckOutputTargets(std::span<const std::string> paths,
                                              const FileIdentities& inputs);

// Whether files can be made at these paths, asked before a run's work so that a mistyped output
// fails at once: each names a file (not a folder) whose name is no longer than a name may be,
// and its folder exists and takes new files (tried by making and removing an empty folder in
// it). Every refusal names the output's path.
[[nodiscard]] util::Status CheckOutputPlaces(std::span<const std::string> paths);

}  // namespace zarnok::output
