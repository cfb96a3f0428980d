// The installer's edit of the user's PATH: its folder added once and taken out again, every
// other entry kept as it was, however long the list.

#include <gtest/gtest.h>

#include <string>

#include "app/install/user_path.h"

namespace zarnok::install {
namespace {

constexpr const char* kFolder = "C:\\Users\\Ana\\AppData\\Local\\Programs\\zarnok";

TEST(UserPath, AddsTheFolderOnce) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"", kFolder},
        {"C:\\Tools", std::string("C:\\Tools;") + kFolder},
        {"C:\\Tools;", std::string("C:\\Tools;") + kFolder},
        {"%USERPROFILE%\\bin;;D:\\x", std::string("%USERPROFILE%\\bin;;D:\\x;") + kFolder},
        // Already there, in another spelling: unchanged.
        {std::string("C:\\Tools;") + kFolder, std::string("C:\\Tools;") + kFolder},
        {"c:\\users\\ana\\appdata\\local\\programs\\ZARNOK\\;C:\\Tools",
         "c:\\users\\ana\\appdata\\local\\programs\\ZARNOK\\;C:\\Tools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(WithEntry(c.before, kFolder), c.after);
    }
}

TEST(UserPath, TakesOutEveryEntryOfTheFolderAndNothingElse) {
    const std::string folder = kFolder;
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {folder, ""},
        {"C:\\Tools;" + folder, "C:\\Tools"},
        {folder + ";C:\\Tools", "C:\\Tools"},
        {"A;" + folder + ";B;" + folder + "\\", "A;B"},
        {"%USERPROFILE%\\bin;;D:\\x;" + folder + ";", "%USERPROFILE%\\bin;;D:\\x;"},
        // A folder whose name only begins like ours stays.
        {folder + "-old;C:\\Tools", folder + "-old;C:\\Tools"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(WithoutEntry(c.before, kFolder), c.after);
    }
}

// Past the 1024 characters an installer's strings hold, and past Windows' 2047-character
// editor limit: the list comes back whole.
TEST(UserPath, ALongListSurvivesTheRoundTrip) {
    std::string list;
    for (int i = 0; list.size() < 5000; ++i)
        list +=
            (i ? ";" : "") + std::string("D:\\Some Long Folder Name Number ") + std::to_string(i);
    const std::string added = WithEntry(list, kFolder);
    EXPECT_EQ(added, list + ";" + kFolder);
    EXPECT_EQ(WithoutEntry(added, kFolder), list);
}

}  // namespace
}  // namespace zarnok::install
