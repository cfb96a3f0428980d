/*
 * Checks the Windows path helpers against a folder made per process in the temporary directory and
 * against the current directory. PathExists is checked for files and folders, NativePath for
 * leaving a path as it is, and HostPath for making a relative path absolute and folding "..".
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win_types.h"

namespace {

namespace fs = std::filesystem;
using zarnok::platform::HostPath;
using zarnok::platform::NativePath;
using zarnok::platform::PathExists;

TEST(Win32Paths, ExistenceOfFilesAndFolders) {
    const fs::path dir =
        fs::temp_directory_path() / ("zarnok_paths_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir / "textures");
    std::ofstream(dir / "textures" / "brick.1024.dds") << "dds";
    // The trailing backslash lets the relative parts below be joined with Windows separators.
    const std::string root = dir.string() + "\\";
    EXPECT_TRUE(PathExists(root + "textures\\brick.1024.dds"));
    EXPECT_TRUE(PathExists(root + "textures"));
    EXPECT_FALSE(PathExists(root + "textures\\brick.2048.dds"));
    // A path whose parent folder is missing is simply false.
    EXPECT_FALSE(PathExists(root + "meshes\\brick.1024.dds"));
    fs::remove_all(dir);
}

TEST(Win32Paths, HostPathsAreWindowsPathsAsTheyAre) {
    EXPECT_EQ(NativePath("C:\\Game\\Content\\Meshes\\A.mesh"), "C:\\Game\\Content\\Meshes\\A.mesh");
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(HostPath("models\\a.model"), cwd + "\\models\\a.model");
    // "C:\x\..\y" folds to "C:\y".
    EXPECT_EQ(HostPath("C:\\x\\..\\y\\a.model"), "C:\\y\\a.model");
}

}  // namespace
