#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

// Which files of a converted tree a web server may hand out, and how it describes them. Only
// regular files inside the tree's folder are served: no step out of it (by "..", a backslash, a
// drive or a link), no folder listed.
namespace zarnok::serving {

// The folder itself, with every link resolved: the prefix every served file's real path has.
util::Result<std::filesystem::path> SiteRoot(const std::string& folder);

// The file a request's path names (already percent-decoded, starting with '/'), or nothing.
// A path that ends in '/' names that folder's index.html.
std::optional<std::filesystem::path> SiteFile(const std::filesystem::path& root,
                                              std::string_view requestPath);

// The Content-Type for a file's name, by its extension.
std::string_view ContentTypeOf(const std::filesystem::path& file);

// A file's validators: an entity tag from its size and modification time (nanoseconds), and
// that time as an HTTP date (whole seconds since the Unix epoch).
std::string EntityTag(std::uint64_t size, std::int64_t modifiedNanoseconds);
std::string HttpDate(std::int64_t unixSeconds);

// Whether a request's If-None-Match (a list of tags, or "*") covers the tag.
bool TagMatches(std::string_view ifNoneMatch, std::string_view tag);

// Whether an address is this machine's loopback (127.0.0.0/8, ::1 or "localhost"): the
// server listens elsewhere only when told to.
bool IsLoopback(std::string_view address);

}  // namespace zarnok::serving
