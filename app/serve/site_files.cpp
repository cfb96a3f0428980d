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
    auto at = inner.begin();
    for (const fs::path& part : root) {
        if (at == inner.end() || *at != part)
            return false;
        ++at;
    }
    return true;
}

// Each '/'-separated segment must be a plain name: not empty, not "." or "..", without a
// backslash, colon or NUL (a Windows separator or drive, or a truncated name).
bool PlainSegments(std::string_view relative) {
    while (true) {
        const std::size_t slash = relative.find('/');
        const std::string_view segment = relative.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (segment.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            return true;
        relative.remove_prefix(slash + 1);
    }
}

}  // namespace

util::Result<fs::path> SiteRoot(const std::string& folder) {
    std::error_code error;
    const fs::path root = fs::canonical(fs::u8path(folder), error);
    if (error)
        return util::Error{util::ErrorKind::NotFound, folder + ": " + error.message()};
    if (!fs::is_directory(root, error))
        return util::Error{util::ErrorKind::Invalid, folder + ": not a folder"};
    return root;
}

std::optional<fs::path> SiteFile(const fs::path& root, std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/')
        return std::nullopt;
    std::string relative(requestPath.substr(1));
    if (relative.empty() || relative.back() == '/')
        relative += "index.html";
    if (!PlainSegments(relative))
        return std::nullopt;
    // Links are followed, and the file they lead to must still be inside the tree.
    std::error_code error;
    const fs::path real = fs::canonical(root / fs::u8path(relative), error);
    if (error || !IsWithin(root, real))
        return std::nullopt;
    if (!fs::is_regular_file(real, error) || error)
        return std::nullopt;
    return real;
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
    const std::string extension = util::AsciiLower(file.extension().string());
    for (const auto& [known, type] : kTypes)
        if (extension == known)
            return type;
    return "application/octet-stream";
}

std::string EntityTag(std::uint64_t size, std::int64_t modifiedNanoseconds) {
    return "\"" + std::to_string(size) + "-" + std::to_string(modifiedNanoseconds) + "\"";
}

std::string HttpDate(std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds time{seconds(unixSeconds)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02ld:%02ld:%02ld GMT",
                  kDays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text;
}

bool TagMatches(std::string_view ifNoneMatch, std::string_view tag) {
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

bool IsLoopback(std::string_view address) {
    if (address == "localhost" || address == "::1" || address == "[::1]")
        return true;
    // 127.a.b.c, four decimal parts.
    if (address.substr(0, 4) != "127.")
        return false;
    int parts = 2;
    int digits = 0;
    for (const char c : address.substr(4)) {
        if (c == '.') {
            if (digits == 0)
                return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4 && digits > 0;
}

}  // namespace zarnok::serving
