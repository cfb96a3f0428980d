#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace zarnok::platform {

// Maps a host path ('\' separators) to a file-system path. A component that does not exist as
// written is matched case-insensitively against its directory's entries, since game content is
// extracted from a case-insensitive file system.
ZARNOK_API std::string NativePath(std::string_view hostPath);

// Whether a file or directory exists at the host path (with the same case-insensitive mapping).
ZARNOK_API bool PathExists(std::string_view hostPath);

// The file a native path leads to, as one spelling: links in its directories followed, "."
// and ".." resolved and doubled separators dropped, as far as the directories exist (the rest
// as written); the file's own name as written. Within a DirectoryListingScope each directory is
// resolved once.
ZARNOK_API std::string CanonicalPath(std::string_view nativePath);

// The absolute form of a file-system path, written in the host's convention.
ZARNOK_API std::string HostPath(std::string_view nativePath);

// While a scope is alive, the directory listings that case-insensitive matching reads are kept
// and read again only when their directory changes, so that the many lookups of one import in
// a directory of many entries cost one listing; and each directory a lookup passes through is
// matched (and resolved, for CanonicalPath) once, so that a lookup costs the same few
// questions of the file system however many files the run looks up. Open one around a load or an
// import; scopes nest, and the listings go when the outermost one ends.
class ZARNOK_API DirectoryListingScope {
public:
    DirectoryListingScope();
    ~DirectoryListingScope();
    DirectoryListingScope(const DirectoryListingScope&) = delete;
    DirectoryListingScope& operator=(const DirectoryListingScope&) = delete;
};

// How many directory listings case-insensitive matching has read so far (for tests and
// measurements).
ZARNOK_API std::uint64_t DirectoryListingsRead();

// How many questions (a status, a listing, a link read) the lookups above have asked of the
// file system so far (for tests and measurements; 0 where the system matches case itself).
ZARNOK_API std::uint64_t FileSystemQueries();

}  // namespace zarnok::platform
