/*
 * Parses an HTTP Range header against a file size and reduces it to one answer: a single part,
 * unsatisfiable, or the default answer for anything not served as one part. ReadRange turns each
 * comma-separated item into a clipped half-open span, ChooseRange merges overlapping or touching
 * spans, and ContentRange formats the matching Content-Range value.
 */
#include "app/serve/byte_ranges.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "util/text_encoding.h"

namespace zarnok::serving {
namespace {

// More ranges than a page's loader would ask for are not read at all: the whole file is sent.
constexpr std::size_t kMostRanges = 64;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Accepts only plain decimal digits: empty text or a leading sign or space fails, as does a value
// too large for 64 bits, which from_chars reports as an error.
std::optional<std::uint64_t> Number(std::string_view digits) {
    std::uint64_t value = 0;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// [first, end) of one of the header's ranges within the file; nothing for one that cannot be
// met, and `bad` set for one that is not a range at all.
struct Span {
    std::uint64_t first;
    std::uint64_t end;
};

// For size 1000: "500-" gives [500, 1000), "900-2000" is clipped to [900, 1000), "-100" gives
// [900, 1000), "-5000" the whole file, "1000-" nothing, and "5-3" or "abc" set bad.
std::optional<Span> ReadRange(std::string_view item, std::uint64_t size, bool& bad) {
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
        bad = true;
        return std::nullopt;
    }
    const std::string_view before = item.substr(0, dash);
    const std::string_view after = item.substr(dash + 1);
    if (before.empty()) {  // "-N": the last N bytes
        const std::optional<std::uint64_t> suffix = Number(after);
        if (!suffix) {
            bad = true;
            return std::nullopt;
        }
        // A zero-length suffix or an empty file leaves no byte to send: an unmet range, not a
        // malformed one.
        if (*suffix == 0 || size == 0)
            return std::nullopt;
        return Span{size - std::min(*suffix, size), size};
    }
    const std::optional<std::uint64_t> first = Number(before);
    std::optional<std::uint64_t> last;
    if (!after.empty())
        last = Number(after);
    if (!first || (!after.empty() && (!last || *last < *first))) {
        bad = true;
        return std::nullopt;
    }
    if (*first >= size)
        return std::nullopt;
    const std::uint64_t end = last ? std::min(*last, size - 1) + 1 : size;
    return Span{*first, end};
}

}  // namespace

RangeAnswer ChooseRange(std::string_view rangeHeader, std::uint64_t size) {
    const std::size_t equals = rangeHeader.find('=');
    if (equals == std::string_view::npos ||
        util::AsciiLower(std::string(Trimmed(rangeHeader.substr(0, equals)))) != "bytes")
        return {};
    std::string_view items = rangeHeader.substr(equals + 1);
    std::vector<Span> spans;
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = items.find(',');
        const std::string_view item = Trimmed(items.substr(0, comma));
        if (!item.empty()) {  // a list may hold empty elements
            // Only non-empty items count toward kMostRanges and toward the check that the list
            // held any range.
            if (++count > kMostRanges)
                return {};
            bool bad = false;
            if (const std::optional<Span> span = ReadRange(item, size, bad))
                spans.push_back(*span);
            // One malformed item makes the whole header ignored, even after good items.
            if (bad)
                return {};
        }
        if (comma == std::string_view::npos)
            break;
        items.remove_prefix(comma + 1);
    }
    if (count == 0)
        return {};
    // Every item was well formed, but none reaches into the file.
    if (spans.empty())
        return {RangeAnswer::Kind::Unsatisfiable, 0, 0};
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first < b.first; });
    Span merged = spans.front();
    for (const Span& span : spans) {
        // A span starting exactly at merged.end touches the ones before and is joined:
        // "0-99,100-199" becomes one part, first 0 and length 200, while "0-9,20-29" gets the
        // default answer.
        if (span.first > merged.end)  // apart from the ones before: more than one range
            return {};
        merged.end = std::max(merged.end, span.end);
    }
    return {RangeAnswer::Kind::Part, merged.first, merged.end - merged.first};
}

std::string ContentRange(const RangeAnswer& answer, std::uint64_t size) {
    if (answer.kind != RangeAnswer::Kind::Part)
        return "bytes */" + std::to_string(size);
    return "bytes " + std::to_string(answer.first) + "-" +
           std::to_string(answer.first + answer.length - 1) + "/" + std::to_string(size);
}

}  // namespace zarnok::serving
