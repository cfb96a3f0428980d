#pragma once

#include <string>
#include <string_view>

#include "platform/export.h"

namespace platform {

// Maps a host path ('\' separators) to a file-system path. A component that does not exist as
// written is matched case-insensitively against its directory's entries, since game content is
// extracted from a case-insensitive file system.
ZARNOK_API std::string NativePath(std::string_view hostPath);

// Whether a file or directory exists at the host path (with the same case-insensitive mapping).
ZARNOK_API bool PathExists(std::string_view hostPath);

// The absolute form of a file-system path, written in the host's convention.
ZARNOK_API std::string HostPath(std::string_view nativePath);

}  // namespace platform
