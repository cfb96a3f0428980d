#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace zarnok::convert {

enum class ProgressStyle {
    Bar,    // a terminal: one line, redrawn in place
    Lines,  // not a terminal: one line per finished file
    Quiet,  // failures only
};

// What a conversion run shows on standard error while it works.
class ConvertProgress {
public:
    using Clock = std::chrono::steady_clock;

    ConvertProgress(ProgressStyle style, std::size_t total, std::FILE* out = stderr);

    void Started(const std::string& file);
    // `status` is "converted", "up-to-date" or "failed"; `cause` says why a file failed, or why
    // a converted one lost meshes.
    void Finished(const std::string& file, const std::string& status, const std::string& cause);
    // Redraws the bar when it is due (at most ten times a second).
    void Tick();
    // Clears the bar so that the lines after it start on a clean line.
    void End();

    // The bar's line, for a given moment; separate from the drawing so it can be checked.
    std::string BarLine(Clock::time_point now, std::size_t width) const;

private:
    void Draw(Clock::time_point now);

    ProgressStyle style_;
    std::size_t total_;
    std::FILE* out_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;  // found up to date
    std::string current_;
    Clock::time_point start_;
    Clock::time_point lastDraw_{};
    bool drawn_ = false;
};

// "1:05" or "1:02:03"
std::string FormatDuration(double seconds);

}  // namespace zarnok::convert
