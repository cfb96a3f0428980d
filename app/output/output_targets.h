#pragma once

#include <span>
#include <string>

#include "util/result.h"

namespace zarnok {

class FileIdentities;

// Whether a run may write its outputs at these file-system paths: each must be a regular file
// or not exist yet, none may be the same file as another of them, and none may be a file the
// run read. Checked before anything is written.
[[nodiscard]] util::Status CheckOutputTargets(std::span<const std::string> paths,
                                              const FileIdentities& inputs);

}  // namespace zarnok
