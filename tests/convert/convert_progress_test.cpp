#include "app/convert/convert_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "util/text_encoding.h"

namespace {

using namespace zarnok::convert;
using Clock = ConvertProgress::Clock;

// What the progress writes, kept in memory.
class Captured {
public:
    Captured() : file_(open_memstream(&data_, &size_)) {}
    ~Captured() {
        std::fclose(file_);
        std::free(data_);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::FILE* File() const { return file_; }
    std::string Text() const {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

std::size_t CodePoints(const std::string& utf8) {
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

TEST(ConvertProgress, TheBarLineShowsCountsRateTimesAndTheFile) {
    const struct {
        std::size_t total, converted, failed;
        int seconds;
        std::size_t upToDate;  // finished at once, before the others
        std::size_t width;
        std::string file;
        std::string line;
    } cases[] = {
        {10, 2, 1, 2, 0, 120, "/c/meshes/a.model",
         "[######--------------] 3/10, 1 failed, 1.5 files/s, 0:02, 0:05 left /c/meshes/a.model"},
        {4, 0, 0, 0, 0, 120, "/c/a.model",
         "[--------------------] 0/4, 0 failed, 0.0 files/s, 0:00, ? left /c/a.model"},
        {4, 4, 0, 3725, 0, 120, "",
         "[####################] 4/4, 0 failed, 0.0 files/s, 1:02:05, 0:00 left "},
        // No room for the file name.
        {4, 1, 0, 1, 0, 40, "/c/a.model",
         "[#####---------------] 1/4, 0 failed, 1.0 files/s, 0:01, 0:03 left "},
        // Control characters in a name cannot reach the terminal.
        {4, 1, 0, 1, 0, 120, "a\x1B[2Jb",
         "[#####---------------] 1/4, 0 failed, 1.0 files/s, 0:01, 0:03 left a\\x1b[2Jb"},
        // A resumed run: the files up to date take no time, so they count in neither the rate
        // nor the time left (1 converted in 2 s leaves 3 files at 0.5 a second).
        {10, 1, 0, 2, 6, 120, "",
         "[##############------] 7/10, 0 failed, 0.5 files/s, 0:02, 0:06 left "},
        // Only files found up to date so far: no rate to tell the time left by.
        {10, 0, 0, 2, 6, 120, "",
         "[############--------] 6/10, 0 failed, 0.0 files/s, 0:02, ? left "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Captured out;
        const Clock::time_point before = Clock::now();
        ConvertProgress progress(ProgressStyle::Bar, c.total, out.File());
        for (std::size_t i = 0; i < c.upToDate; ++i)
            progress.Finished("done", "up-to-date", "");
        for (std::size_t i = 0; i < c.converted; ++i)
            progress.Finished("done", "converted", "");
        for (std::size_t i = 0; i < c.failed; ++i)
            progress.Finished("done", "failed", "cause");
        progress.Started(c.file);
        EXPECT_EQ(progress.BarLine(before + std::chrono::seconds(c.seconds), c.width), c.line);
    }
}

// A long name keeps its end, starts with an ellipsis, is not cut inside a character, and
// leaves the terminal's last column free so that the line does not wrap (a name of multi-byte
// characters may leave more).
TEST(ConvertProgress, ALongNameIsCutFromTheFront) {
    std::string name = "/content/meshes/";
    for (int i = 0; i < 40; ++i)
        name += "d\xC3\xA9j\xC3\xA0/";  // two-byte characters at every other byte
    name += "end.model";
    for (std::size_t width = 80; width < 86; ++width) {
        SCOPED_TRACE(width);
        Captured out;
        ConvertProgress progress(ProgressStyle::Bar, 5, out.File());
        progress.Started(name);
        const std::string line = progress.BarLine(Clock::now(), width);
        EXPECT_TRUE(zarnok::util::IsValidUtf8(line));
        EXPECT_LE(CodePoints(line), width - 1) << line;
        EXPECT_NE(line.find(" left \xE2\x80\xA6"), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 10), "/end.model");
    }
}

TEST(ConvertProgress, EachStyleShowsWhatItShould) {
    const struct {
        ProgressStyle style;
        std::string text;
    } cases[] = {
        {ProgressStyle::Lines, "[1/3] a: converted\n[2/3] b: failed: boom\n[3/3] c: up-to-date\n"},
        {ProgressStyle::Quiet, "zarnok: b: failed: boom\n"},
    };
    for (const auto& c : cases) {
        Captured out;
        ConvertProgress progress(c.style, 3, out.File());
        for (const char* file : {"a", "b", "c"}) {
            progress.Started(file);
            progress.Tick();
        }
        progress.Finished("a", "converted", "");
        progress.Finished("b", "failed", "boom");
        progress.Finished("c", "up-to-date", "");
        progress.End();
        EXPECT_EQ(out.Text(), c.text);
    }
}

// On a terminal, a failure is written on a line of its own where the bar was, the bar is drawn
// at most ten times a second, and it is cleared at the end.
TEST(ConvertProgress, TheBarMakesWayForFailuresAndIsClearedAtTheEnd) {
    Captured out;
    ConvertProgress progress(ProgressStyle::Bar, 3, out.File());
    progress.Started("a");
    for (int i = 0; i < 100; ++i)
        progress.Tick();
    const std::string drawn = out.Text();
    EXPECT_EQ(drawn.rfind("\r[", 0), 0u) << drawn;
    EXPECT_EQ(drawn.find("\r[", 1), std::string::npos) << drawn;
    progress.Finished("a", "failed", "boom");
    const std::string text = out.Text();
    EXPECT_EQ(text.substr(drawn.size(), 30), "\r\x1B[Kzarnok: a: failed: boom\n\r[");
    progress.End();
    const std::string ended = out.Text();
    EXPECT_EQ(ended.substr(ended.size() - 4), "\r\x1B[K");
}

TEST(ConvertProgress, Durations) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},       {-3, "0:00"},      {59.4, "0:59"},    {59.6, "1:00"},
                 {3599.4, "59:59"}, {3600, "1:00:00"}, {3661, "1:01:01"}, {360000, "100:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

}  // namespace
