#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zarnok::convert {

// The bounds of --timeout and --memory-limit: a week, and a size whose bytes (<< 20) fit in
// 64 bits with room to spare (1 PiB).
inline constexpr double kMaxTimeoutSeconds = 7 * 24 * 3600;
inline constexpr std::uint64_t kMaxMemoryLimitMb = std::uint64_t{1} << 30;
// The most files converted at once, a worker process each.
inline constexpr std::size_t kMaxJobs = 256;

// The value of --timeout: a finite number of seconds above 0, at most a week; NaN and
// infinities would turn the limit off.
std::optional<double> ParseTimeout(const std::string& text);
// The value of -j: a whole number from 1 to kMaxJobs, or 0 when not given.
std::optional<std::size_t> ParseJobs(const std::string& text);
// The value of --memory-limit in bytes (0 when not given), or nothing when out of bounds.
std::optional<std::uint64_t> ParseMemoryLimit(const std::string& text);

}  // namespace zarnok::convert
