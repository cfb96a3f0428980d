/*
 * Parses the run-limit options from text, requiring the whole string to be one number within
 * bounds. An empty -j or --memory-limit means not given (0). Any other malformed or out-of-range
 * text yields nothing.
 */
#include "app/convert/run_limits.h"

#include <charconv>

namespace zarnok::convert {

std::optional<double> ParseTimeout(const std::string& text) {
    double value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are written negated so that NaN, which fails every comparison, is rejected, and
    // infinity fails the upper bound. Trailing text such as "5s" leaves `end` short and is
    // refused. An empty string fails in from_chars itself.
    if (failed != std::errc() || end != text.data() + text.size() || !(value > 0) ||
        !(value <= kMaxTimeoutSeconds))
        return std::nullopt;
    return value;
}

std::optional<std::size_t> ParseJobs(const std::string& text) {
    if (text.empty())
        return 0;
    std::size_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value == 0 || value > kMaxJobs)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseMemoryLimit(const std::string& text) {
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > kMaxMemoryLimitMb)
        return std::nullopt;
    // Megabytes become bytes here: 512 << 20 = 536870912. The bound of 2^30 keeps the result below
    // 2^50.
    return value << 20;
}

}  // namespace zarnok::convert
