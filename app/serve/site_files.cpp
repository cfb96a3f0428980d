/*
 * Maps request paths to files inside a canonical site folder. ListSite walks the tree into a map
 * from relative paths with forward slashes to resolved paths. It keeps only regular files with one
 * link whose real location lies inside the root, so a link leading out of the tree is never
 * listed. SiteListing answers lookups from that map and lists the tree again after a miss, but no
 * sooner than its relist interval after the last listing. ContentTypeOf, EntityTag, HttpDate and
 * TagMatches supply the answer's header values and the comparison for conditional requests.
 */
#include "app/serve/site_files.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "util/text_encoding.h"

namespace zarnok::serving {
namespace fs = std::filesystem;

namespace {

// Whether `inner` is `root` or below it, compared component by component (so that /site-old is
// not taken for a file of /site).
bool IsWithin(const fs::path& root, const fs::path& inner) {
    // Inner is walked in step with root; inner running out first, or any differing component,
    // fails. Root /site against /site-old/a differs at "site" vs "site-old".
    auto at = inner.begin();
    for (const fs::path& part : root) {
        if (at == inner.end() || *at != part)
            return false;
        ++at;
    }
    return true;
}

// Files beyond this many are not listed: the list of a tree stays bounded in memory.
constexpr std::size_t kMostFiles = 1'000'000;

}  // namespace

util::Result<fs::path> SiteRoot(const std::string& folder) {
    std::error_code error;
    // canonical resolves links and "..", and fails when the folder does not exist.
    const fs::path root = fs::canonical(fs::u8path(folder), error);
    if (error)
        return util::Error{util::ErrorKind::NotFound, folder + ": " + error.message()};
    if (!fs::is_directory(root, error))
        return util::Error{util::ErrorKind::Invalid, folder + ": not a folder"};
    return root;
}

SiteFiles ListSite(const fs::path& root) {
    SiteFiles files;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied,
                                          error);
    // The first error from the walk ends it, keeping the files listed so far.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        std::error_code failed;
        // Directories are skipped, but the iterator still descends into them. Past kMostFiles the
        // walk goes on but adds nothing.
        if (walk->is_directory(failed) || files.size() >= kMostFiles)
            continue;
        // A link's target is what gets checked and stored.
        const fs::path real = fs::canonical(walk->path(), failed);
        if (failed || !IsWithin(root, real) || !fs::is_regular_file(real, failed) ||
            fs::hard_link_count(real, failed) != 1 || failed)
            continue;
        // The key is the path as walked, such as "models/a.glb", matched against request paths in
        // Find.
        files.emplace(walk->path().lexically_relative(root).generic_string(), real);
    }
    return files;
}

SiteListing::SiteListing(fs::path root, std::chrono::steady_clock::duration relist)
    : root_(std::move(root)),
      relist_(relist),
      listed_(std::chrono::steady_clock::now()),
      files_(ListSite(root_)) {}

std::optional<fs::path> SiteListing::Find(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/')
        return std::nullopt;
    std::string relative(requestPath.substr(1));
    // "/" becomes "index.html" and "/docs/" becomes "docs/index.html".
    if (relative.empty() || relative.back() == '/')
        relative += "index.html";
    auto found = files_.find(relative);
    const auto now = std::chrono::steady_clock::now();
    // A miss lists again only when the interval has passed, so a new file is found within one
    // interval, and a run of misses relists at most once per interval.
    if (found == files_.end() && now - listed_ >= relist_) {
        files_ = ListSite(root_);
        listed_ = now;
        found = files_.find(relative);
    }
    if (found == files_.end())
        return std::nullopt;
    return found->second;
}

std::string_view ContentTypeOf(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".glb", "model/gltf-binary"},
        {".gltf", "model/gltf+json"},
        {".bin", "application/octet-stream"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".obj", "model/obj"},
        {".mtl", "model/mtl"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // The extension is compared in lower case, so "A.PNG" is image/png. An unknown or missing
    // extension falls to octet-stream.
    const std::string extension = util::AsciiLower(file.extension().string());
    for (const auto& [known, type] : kTypes)
        if (extension == known)
            return type;
    return "application/octet-stream";
}

std::string EntityTag(std::uint64_t size, std::int64_t modifiedNanoseconds) {
    // Size 1024 and 2000000500 ns give "1024-2000000500" in quotes, so a change to either one
    // changes the tag.
    return "\"" + std::to_string(size) + "-" + std::to_string(modifiedNanoseconds) + "\"";
}

std::string HttpDate(std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds time{seconds(unixSeconds)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    // floor<days> rounds toward earlier days even for negative seconds, so the time of day stays
    // within 0 to 24 hours.
    const hh_mm_ss clock{time - day};
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    // c_encoding counts from 0 for Sunday, matching kDays, and months count from 1, hence the
    // minus one.
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02ld:%02ld:%02ld GMT",
                  kDays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text;
}

bool TagMatches(std::string_view ifNoneMatch, std::string_view tag) {
    // Each comma-separated entry is trimmed of spaces and tabs. Given W/"1024-5", "9-9" and the
    // tag "1024-5" in quotes, the first entry matches once W/ is stripped.
    while (!ifNoneMatch.empty()) {
        const std::size_t comma = ifNoneMatch.find(',');
        std::string_view one = ifNoneMatch.substr(0, comma);
        while (!one.empty() && (one.front() == ' ' || one.front() == '\t'))
            one.remove_prefix(1);
        while (!one.empty() && (one.back() == ' ' || one.back() == '\t'))
            one.remove_suffix(1);
        // A weak tag matches too: the comparison for GET is the weak one.
        if (one.substr(0, 2) == "W/")
            one.remove_prefix(2);
        if (one == "*" || one == tag)
            return true;
        if (comma == std::string_view::npos)
            break;
        ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace zarnok::serving
