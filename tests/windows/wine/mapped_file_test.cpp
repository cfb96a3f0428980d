#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace {

namespace fs = std::filesystem;
using zarnok::platform::MappedFile;
using zarnok::platform::OpenError;

class Win32MappedFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() / ("zarnok_win32_" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file of `size` bytes counting up from 1, as a host path.
    std::string Counting(const std::string& name, std::size_t size) const {
        std::vector<char> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(1 + i % 251);
        std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), bytes.size());
        return (dir_ / name).string();
    }

    fs::path dir_;
};

bool AllZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Raises the in-page error a read of `address` gets when its page cannot be brought in.
void RaiseInPageError(const void* address) {
    const ULONG_PTR information[3] = {0, reinterpret_cast<ULONG_PTR>(address),
                                      static_cast<ULONG_PTR>(0xC000009C)};
    RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, information);
}

TEST_F(Win32MappedFile, MapsTheWholeFile) {
    const std::string path = Counting("model", 70000);
    MappedFile file;
    ASSERT_EQ(file.Open(path), OpenError::None);
    ASSERT_EQ(file.Bytes().size(), 70000u);
    for (std::size_t i = 0; i < file.Bytes().size(); ++i)
        ASSERT_EQ(file.Bytes()[i], 1 + i % 251) << i;
    EXPECT_FALSE(file.Changed());
}

TEST_F(Win32MappedFile, SaysWhyAFileCannotBeMapped) {
    std::ofstream(dir_ / "empty");
    fs::create_directories(dir_ / "folder");
    const struct {
        std::string path;
        OpenError error;
    } cases[] = {
        {(dir_ / "missing").string(), OpenError::NotFound},
        {(dir_ / "no folder" / "model").string(), OpenError::NotFound},
        {(dir_ / "folder").string(), OpenError::IsDirectory},
        {(dir_ / "empty").string(), OpenError::Empty},
        {"NUL", OpenError::NotRegularFile},
    };
    for (const auto& c : cases) {
        MappedFile file;
        EXPECT_EQ(file.Open(c.path), c.error) << c.path;
        EXPECT_TRUE(file.Bytes().empty()) << c.path;
    }
}

// The file is shared for reading and writing: another writer gets in, and the view, which shows
// its bytes at once, is reported changed.
TEST_F(Win32MappedFile, AnotherWriterGetsInAndTheChangeIsSeen) {
    const std::string path = Counting("model", 5000);
    MappedFile file;
    ASSERT_EQ(file.Open(path), OpenError::None);

    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
    const char replacement[] = "rewritten";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writer, replacement, sizeof replacement, &written, nullptr));
    // A later write time, whatever the clock's resolution.
    FILETIME time{};
    GetFileTime(writer, nullptr, nullptr, &time);
    time.dwHighDateTime += 1;
    SetFileTime(writer, nullptr, nullptr, &time);
    CloseHandle(writer);

    EXPECT_EQ(file.Bytes()[0], 'r');
    EXPECT_TRUE(file.Changed());
}

TEST_F(Win32MappedFile, InPageErrorInTheViewReadsZerosAndMarksTheFileChanged) {
    const std::string path = Counting("model", 70000);
    {
        MappedFile file;
        ASSERT_EQ(file.Open(path), OpenError::None);
        RaiseInPageError(file.Bytes().data() + 65536);
        EXPECT_TRUE(AllZero(file.Bytes()));
        EXPECT_TRUE(file.Changed());
    }
    // The zero pages went with the file, and the file itself is as it was.
    MappedFile again;
    ASSERT_EQ(again.Open(path), OpenError::None);
    EXPECT_EQ(again.Bytes()[65536], 1 + 65536 % 251);
    EXPECT_FALSE(again.Changed());
}

// The guard's table is bounded: a view past its last slot is refused rather than handed out
// unguarded, and a closed view's slot serves the next one unfaulted.
TEST_F(Win32MappedFile, ViewsPastTheGuardsSlotsAreRefusedAndAFreedSlotServesAgain) {
    const std::string path = Counting("model", 70000);
    std::vector<std::unique_ptr<MappedFile>> views;
    OpenError refused = OpenError::None;
    while (views.size() < 4096) {
        auto view = std::make_unique<MappedFile>();
        refused = view->Open(path);
        if (refused != OpenError::None)
            break;
        views.push_back(std::move(view));
    }
    EXPECT_EQ(refused, OpenError::MapFailed);
    // Nested references keep a few dozen files open at once.
    ASSERT_GE(views.size(), 64u);

    RaiseInPageError(views.front()->Bytes().data() + 65536);
    EXPECT_TRUE(views.front()->Changed());
    views.front().reset();

    MappedFile again;
    ASSERT_EQ(again.Open(path), OpenError::None);
    EXPECT_EQ(again.Bytes()[65536], 1 + 65536 % 251);
    EXPECT_FALSE(again.Changed());
    MappedFile past;
    EXPECT_EQ(past.Open(path), OpenError::MapFailed);
}

int gPassedOn = 0;
LONG CALLBACK CountInPageErrors(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR)
        return EXCEPTION_CONTINUE_SEARCH;
    ++gPassedOn;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(Win32MappedFile, InPageErrorOutsideEveryViewIsPassedOn) {
    const std::string path = Counting("model", 5000);
    MappedFile file;
    ASSERT_EQ(file.Open(path), OpenError::None);
    // Last in line: it sees only what the views' guard passed on.
    void* handler = AddVectoredExceptionHandler(0, CountInPageErrors);
    ASSERT_NE(handler, nullptr);
    gPassedOn = 0;
    const std::vector<std::uint8_t> elsewhere(100);
    RaiseInPageError(elsewhere.data());
    RaiseInPageError(file.Bytes().data() + file.Bytes().size() + 65536 * 4);
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(gPassedOn, 2);
    EXPECT_EQ(file.Bytes()[0], 1);
    EXPECT_FALSE(file.Changed());
}

}  // namespace
