#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/opened_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

class MappedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zarnok_mapped_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file of `size` bytes that holds "chunk" at its start and is a hole after that.
    std::string Sparse(const std::string& name, std::uint64_t size) const {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << "chunk";
        fs::resize_file(path, size);
        return path;
    }
    std::string Small(const std::string& name) const {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << name;
        return path;
    }

    fs::path dir_;
};

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Pages of this process's memory now, file views included.
long ResidentKb() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The format's sizes are 32-bit: reading only the low bits of a larger file's size would take
// its first bytes for the whole file.
TEST_F(MappedFiles, FilesOf4GiBOrMoreAreRefused) {
    for (const std::uint64_t size : {kFourGiB, kFourGiB + 239, 3 * kFourGiB}) {
        zarnok::platform::MappedFile file;
        EXPECT_EQ(file.Open(Sparse("big", size)), zarnok::platform::OpenError::TooLarge) << size;
        EXPECT_TRUE(file.Bytes().empty());
    }
    EXPECT_EQ(zarnok::platform::ToError(zarnok::platform::OpenError::TooLarge).kind,
              zarnok::util::ErrorKind::TooLarge);
}

// Just under the limit the file opens, and its pages are read only where it is read.
TEST_F(MappedFiles, ALargeSparseFileIsNotReadInWhole) {
    const long before = PeakResidentKb();
    zarnok::platform::MappedFile file;
    ASSERT_EQ(file.Open(Sparse("almost", kFourGiB - 1)), zarnok::platform::OpenError::None);
    ASSERT_EQ(file.Bytes().size(), kFourGiB - 1);
    EXPECT_EQ(std::string(file.Bytes().begin(), file.Bytes().begin() + 5), "chunk");
    EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
}

// A view read in a few places (a walk over chunk headers) brings in only the pages touched; one
// read whole brings in the file when it is mapped.
TEST_F(MappedFiles, ASparseReadingBringsInOnlyThePagesTouched) {
    constexpr std::uint64_t kSize = std::uint64_t{48} << 20;
    const std::string path = Sparse("headers", kSize);
    const long before = ResidentKb();
    {
        zarnok::platform::MappedFile file;
        ASSERT_EQ(file.Open(path, zarnok::platform::MapReading::Sparse),
                  zarnok::platform::OpenError::None);
        unsigned sum = 0;
        for (std::uint64_t at = 0; at < kSize; at += std::uint64_t{4} << 20)
            sum += file.Bytes()[at];
        EXPECT_EQ(sum, unsigned{'c'});
        EXPECT_LT(ResidentKb() - before, 8 * 1024);
    }
    zarnok::platform::MappedFile whole;
    ASSERT_EQ(whole.Open(path), zarnok::platform::OpenError::None);
    EXPECT_GT(ResidentKb() - before, 40 * 1024);
}

// Every view is guarded, and the guard's table is bounded: a view past its last slot is refused
// rather than handed out unguarded. A closed view's slot serves the next one, which starts
// unfaulted even where the view before it read zeros from a file cut short.
TEST_F(MappedFiles, ViewsPastTheGuardsSlotsAreRefusedAndAFreedSlotServesAgain) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::string cut = (dir_ / "cut").string();
    std::ofstream(cut) << std::string(3 * page + 100, 'x');
    const std::string kept = Small("kept");

    std::vector<std::unique_ptr<zarnok::platform::MappedFile>> views;
    views.push_back(std::make_unique<zarnok::platform::MappedFile>());
    ASSERT_EQ(views.back()->Open(cut), zarnok::platform::OpenError::None);
    zarnok::platform::OpenError refused = zarnok::platform::OpenError::None;
    while (views.size() < 4096) {
        auto view = std::make_unique<zarnok::platform::MappedFile>();
        refused = view->Open(kept);
        if (refused != zarnok::platform::OpenError::None)
            break;
        views.push_back(std::move(view));
    }
    EXPECT_EQ(refused, zarnok::platform::OpenError::MapFailed);
    // Nested references keep a few dozen files open at once.
    EXPECT_GE(views.size(), 64u);

    zarnok::platform::MappedFile& first = *views.front();
    fs::resize_file(cut, 0);
    EXPECT_EQ(first.Bytes()[2 * page], 0);
    EXPECT_TRUE(first.Changed());
    views.front().reset();

    std::ofstream(cut) << std::string(3 * page + 100, 'y');
    zarnok::platform::MappedFile again;
    ASSERT_EQ(again.Open(cut), zarnok::platform::OpenError::None);
    EXPECT_EQ(again.Bytes()[2 * page], 'y');
    EXPECT_FALSE(again.Changed());
    zarnok::platform::MappedFile past;
    EXPECT_EQ(past.Open(kept), zarnok::platform::OpenError::MapFailed);
}

TEST_F(MappedFiles, TheInnermostLogRecordsEachOpenedFileOnce) {
    const std::string a = Small("a"), b = Small("b");
    fs::create_hard_link(a, dir_ / "a-link");
    auto open = [](const std::string& path) {
        zarnok::platform::MappedFile file;
        return file.Open(path);
    };
    zarnok::platform::OpenedFileLog outer;
    ASSERT_EQ(open(a), zarnok::platform::OpenError::None);
    {
        zarnok::platform::OpenedFileLog inner;
        ASSERT_EQ(open(b), zarnok::platform::OpenError::None);
        ASSERT_EQ(open(b), zarnok::platform::OpenError::None);
        ASSERT_EQ(open((dir_ / "a-link").string()), zarnok::platform::OpenError::None);
        EXPECT_EQ(open((dir_ / "missing").string()), zarnok::platform::OpenError::NotFound);
        ASSERT_EQ(inner.Files().size(), 2u);
        EXPECT_EQ(inner.Files()[0].path, b);
        EXPECT_EQ(inner.Files()[1].path, (dir_ / "a-link").string());
    }
    ASSERT_EQ(outer.Files().size(), 1u);
    EXPECT_EQ(outer.Files()[0].path, a);
}

}  // namespace
