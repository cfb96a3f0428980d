/*
 * Checks how the plugin and data folders are found from a program's bin folder. Each case builds a
 * throwaway folder tree in the temporary directory with TempTree and passes its bin path to
 * PluginDirectoryFor or DataDirectoryFor. One test instead asks where the test program itself
 * looks, using the build tree it runs from.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/system/install_layout.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own in the temporary directory, holding the given folders, removed afterwards.
struct TempTree {
    fs::path root;
    explicit TempTree(const std::vector<std::string>& folders) {
        // The process id together with a counter that goes up on every construction keeps trees
        // apart, both between tests and between processes running at once.
        static int counter = 0;
        root = fs::temp_directory_path() /
               ("zarnok_layout_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(root / "bin");
        for (const std::string& folder : folders)
            fs::create_directories(root / folder);
    }
    // The whole tree is removed, including any folders a case added.
    ~TempTree() { fs::remove_all(root); }
    std::string Bin() const { return (root / "bin").string(); }
};

struct PluginCase {
    const char* name;
    std::vector<std::string> folders;  // besides bin/
    const char* expected;              // relative to the tree
};

// The rule traced through the cases: bin/plugins is chosen when it exists, even when the prefix's
// lib plugin folder exists too. The lib plugin folder is chosen only when it exists and
// bin/plugins does not. Otherwise bin/plugins is returned even though it is missing, and the lib
// folder without a plugins folder inside does not count.
TEST(InstallLayout, PluginFolderIsBesideTheProgramOrInTheInstalledPrefix) {
    const PluginCase cases[] = {
        {"a build tree", {"bin/plugins"}, "bin/plugins"},
        {"an installed prefix", {"lib/zarnok/plugins"}, "lib/zarnok/plugins"},
        {"both: the one beside wins", {"bin/plugins", "lib/zarnok/plugins"}, "bin/plugins"},
        {"neither: the one beside is named", {}, "bin/plugins"},
        {"lib/zarnok without plugins in it", {"lib/zarnok"}, "bin/plugins"},
    };
    for (const PluginCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempTree tree(c.folders);
        EXPECT_EQ(fs::path(zarnok::system::PluginDirectoryFor(tree.Bin())), tree.root / c.expected);
    }
}

// Each tree holds only one of the two places, so this shows that both are accepted, not which one
// wins when both exist.
TEST(InstallLayout, DataFolderIsThePrefixesShareZarnok) {
    const TempTree installed({"share/zarnok"});
    const auto found = zarnok::system::DataDirectoryFor(installed.Bin());
    ASSERT_TRUE(found) << found.GetError().message;
    EXPECT_EQ(fs::path(*found), installed.root / "share/zarnok");

    // Beside the program, as an unpacked archive keeps it.
    const TempTree beside({"bin/share/zarnok"});
    const auto besideFound = zarnok::system::DataDirectoryFor(beside.Bin());
    ASSERT_TRUE(besideFound) << besideFound.GetError().message;
    EXPECT_EQ(fs::path(*besideFound), beside.root / "bin/share/zarnok");
}

// With only "share" present, lookup fails. The error must stay on one line and name both places it
// tried.
TEST(InstallLayout, MissingDataFolderIsOneLineNamingWhereItLooked) {
    const TempTree tree({"share"});
    const auto found = zarnok::system::DataDirectoryFor(tree.Bin());
    ASSERT_FALSE(found);
    const std::string& message = found.GetError().message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_NE(message.find((tree.root / "share/zarnok").string()), std::string::npos) << message;
    EXPECT_NE(message.find((tree.root / "bin/share/zarnok").string()), std::string::npos)
        << message;
}

// ZARNOK_PLUGINS is a build-time macro; the program's plugin folder must equal it exactly. The
// schema file proves the build filled share.
TEST(InstallLayout, TheTestsOwnProgramFindsTheBuildTreesData) {
    // This test runs from the build tree's bin/, whose share/zarnok the build fills.
    const auto found = zarnok::system::ProgramDataDirectory();
    ASSERT_TRUE(found) << found.GetError().message;
    EXPECT_TRUE(fs::is_regular_file(fs::path(*found) / "convert_report.schema.json")) << *found;
    EXPECT_EQ(fs::path(zarnok::system::ProgramPluginDirectory()), fs::path(ZARNOK_PLUGINS));
}

}  // namespace
