#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

// Which files of a converted tree a web server may hand out, and how it describes them. The
// server reads only files it listed: the tree's regular files, links resolved and kept inside
// the tree, each with a single link (a hard link may be a file of elsewhere); a request is
// answered by looking its path up in that list, never by opening a path made from it.
namespace zarnok::serving {

// The folder itself, with every link resolved: the prefix every served file's real path has.
util::Result<std::filesystem::path> SiteRoot(const std::string& folder);

// The listed files by their path in an address ("meshes/camp.glb"), each with its real path.
using SiteFiles = std::map<std::string, std::filesystem::path>;

// Lists the tree at `root` (SiteRoot's). Links to folders are not followed.
SiteFiles ListSite(const std::filesystem::path& root);

// The list of one tree, looked up by request path and listed again when a path is missing (at
// most once in `relist`), so that a tree converted again beside a running server is seen.
class SiteListing {
public:
    explicit SiteListing(std::filesystem::path root,
                         std::chrono::steady_clock::duration relist = std::chrono::seconds(1));

    // The file a request's path names (percent-decoded, starting with '/'), or nothing. A path
    // that ends in '/' names that folder's index.html.
    std::optional<std::filesystem::path> Find(std::string_view requestPath);
    bool Has(std::string_view relative) const { return files_.contains(std::string(relative)); }

private:
    std::filesystem::path root_;
    std::chrono::steady_clock::duration relist_;
    std::chrono::steady_clock::time_point listed_;
    SiteFiles files_;
};

// The Content-Type for a file's name, by its extension.
std::string_view ContentTypeOf(const std::filesystem::path& file);

// A file's validators: an entity tag from its size and modification time (nanoseconds), and
// that time as an HTTP date (whole seconds since the Unix epoch).
std::string EntityTag(std::uint64_t size, std::int64_t modifiedNanoseconds);
std::string HttpDate(std::int64_t unixSeconds);

// Whether a request's If-None-Match (a list of tags, or "*") covers the tag.
bool TagMatches(std::string_view ifNoneMatch, std::string_view tag);

}  // namespace zarnok::serving
