#include "app/convert/convert_progress.h"

#include <algorithm>
#include <cmath>

#include "app/system/system.h"
#include "util/text_encoding.h"

namespace zarnok::convert {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::size_t TerminalWidth(std::FILE* out) {
    const std::size_t columns = system::TerminalColumns(out);
    return columns >= 20 ? columns : 80;
}

// The last `width` characters of a file name, so the part that tells files apart stays.
std::string Tail(const std::string& text, std::size_t width) {
    if (text.size() <= width)
        return text;
    std::size_t start = text.size() - width + 1;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;  // not inside a UTF-8 sequence
    return "\xE2\x80\xA6" + text.substr(start);
}

}  // namespace

std::string FormatDuration(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

ConvertProgress::ConvertProgress(ProgressStyle style, std::size_t total, std::FILE* out)
    : style_(style), total_(total), out_(out), start_(Clock::now()) {}

void ConvertProgress::Started(const std::string& file) {
    current_ = util::EscapeControls(util::PathToUtf8(file));
    Tick();
}

void ConvertProgress::Finished(const std::string& file, const std::string& status,
                               const std::string& cause) {
    ++done_;
    skipped_ += status == "up-to-date" ? 1 : 0;
    const bool failed = status == "failed";
    const bool partly = !failed && !cause.empty();
    failed_ += failed ? 1 : 0;
    const std::string shown = util::EscapeControls(util::PathToUtf8(file));
    // Failures and files that lost meshes are shown in every style, above the bar when there
    // is one.
    if (style_ == ProgressStyle::Lines || failed || partly) {
        if (drawn_)
            std::fputs("\r\x1B[K", out_);
        // Numbered where every finished file has its line, so that the count stays in step.
        if ((failed || partly) && style_ == ProgressStyle::Lines)
            std::fprintf(out_, "[%zu/%zu] %s: %s: %s\n", done_, total_, shown.c_str(),
                         failed ? "failed" : "converted, partly",
                         util::EscapeControls(cause).c_str());
        else if (failed || partly)
            std::fprintf(out_, "zarnok: %s: %s: %s\n", shown.c_str(),
                         failed ? "failed" : "converted, partly",
                         util::EscapeControls(cause).c_str());
        else
            std::fprintf(out_, "[%zu/%zu] %s: %s\n", done_, total_, shown.c_str(), status.c_str());
        drawn_ = false;
    }
    Tick();
}

void ConvertProgress::Tick() {
    if (style_ != ProgressStyle::Bar)
        return;
    const Clock::time_point now = Clock::now();
    if (drawn_ && now - lastDraw_ < kRedrawInterval)
        return;
    Draw(now);
}

void ConvertProgress::Draw(Clock::time_point now) {
    const std::string line = BarLine(now, TerminalWidth(out_));
    std::fprintf(out_, "\r%s\x1B[K", line.c_str());
    std::fflush(out_);
    lastDraw_ = now;
    drawn_ = true;
}

void ConvertProgress::End() {
    if (style_ == ProgressStyle::Bar && drawn_) {
        std::fputs("\r\x1B[K", out_);
        std::fflush(out_);
        drawn_ = false;
    }
}

std::string ConvertProgress::BarLine(Clock::time_point now, std::size_t width) const {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Files found up to date take no time: the rate, and the time left, count the others only.
    const std::size_t worked = done_ - skipped_;
    const double rate = elapsed > 0 ? static_cast<double>(worked) / elapsed : 0;
    const std::string remaining = done_ == total_ ? FormatDuration(0)
                                  : worked > 0 && rate > 0
                                      ? FormatDuration(static_cast<double>(total_ - done_) / rate)
                                      : "?";
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, " %zu/%zu, %zu failed, %.1f files/s, %s, %s left ",
                  done_, total_, failed_, rate, FormatDuration(elapsed).c_str(), remaining.c_str());
    constexpr std::size_t kBarWidth = 20;
    const std::size_t filled = total_ == 0 ? kBarWidth : kBarWidth * done_ / total_;
    std::string line =
        "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]" + numbers;
    // The file name takes what is left of the line, keeping clear of the last column so the
    // terminal does not wrap.
    const std::size_t used = line.size();
    if (width > used + 8)
        line += Tail(current_, width - used - 1);
    return line;
}

}  // namespace zarnok::convert
