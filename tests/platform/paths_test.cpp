#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class CaseInsensitivePaths : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zarnok_paths_" + std::to_string(getpid()));
        fs::create_directories(dir_ / "Textures");
        for (const char* name : {"Tex.DDS", "tex.dds", "other.dds"})
            std::ofstream(dir_ / "Textures" / name) << name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The native path of `relative` under the test directory, written as the host writes it.
    std::string Resolve(const std::string& relative) const {
        std::string host = dir_.string() + "/" + relative;
        std::replace(host.begin(), host.end(), '/', '\\');
        return zarnok::platform::NativePath(host);
    }

    fs::path dir_;
};

TEST_F(CaseInsensitivePaths, MatchesTheSameWithOrWithoutKeptListings) {
    const struct {
        const char* asked;
        const char* found;  // under the test directory
    } cases[] = {
        {"textures/TEX.dds", "Textures/Tex.DDS"},  // the smallest of two matches
        {"TEXTURES/OTHER.DDS", "Textures/other.dds"},
        {"Textures/other.dds", "Textures/other.dds"},
        {"textures/missing.dds", "Textures/missing.dds"},
        {"nowhere/at/ALL.dds", "nowhere/at/ALL.dds"},
    };
    for (const auto& c : cases) {
        const std::string expected = (dir_ / c.found).string();
        EXPECT_EQ(Resolve(c.asked), expected) << c.asked;
        zarnok::platform::DirectoryListingScope listings;
        EXPECT_EQ(Resolve(c.asked), expected) << c.asked << " (listings kept)";
        EXPECT_EQ(Resolve(c.asked), expected) << c.asked << " (listings kept, again)";
    }
}

TEST_F(CaseInsensitivePaths, AScopeListsEachDirectoryOnce) {
    auto listingsFor = [this](int lookups) {
        const std::uint64_t before = zarnok::platform::DirectoryListingsRead();
        for (int i = 0; i < lookups; ++i)
            Resolve("Textures/OTHER" + std::to_string(i) + ".DDS");
        return zarnok::platform::DirectoryListingsRead() - before;
    };
    EXPECT_EQ(listingsFor(50), 50u);
    {
        zarnok::platform::DirectoryListingScope listings;
        EXPECT_EQ(listingsFor(50), 1u);
        zarnok::platform::DirectoryListingScope nested;
        EXPECT_EQ(listingsFor(50), 0u);
    }
    // The listings went with the outermost scope.
    zarnok::platform::DirectoryListingScope listings;
    EXPECT_EQ(listingsFor(50), 1u);
}

TEST_F(CaseInsensitivePaths, AKeptListingIsReadAgainWhenItsDirectoryChanges) {
    zarnok::platform::DirectoryListingScope listings;
    EXPECT_EQ(Resolve("textures/NEW.dds"), (dir_ / "Textures/NEW.dds").string());
    std::ofstream(dir_ / "Textures" / "New.dds") << "new";
    EXPECT_EQ(Resolve("textures/NEW.dds"), (dir_ / "Textures/New.dds").string());
    fs::remove(dir_ / "Textures" / "New.dds");
    EXPECT_EQ(Resolve("textures/NEW.dds"), (dir_ / "Textures/NEW.dds").string());
}

// A texture lookup as an import and its export make it, in a scope: the largest resolution
// present of a name, the file it maps to, and that file's canonical form.
void LookUpTexture(const std::string& hostBase) {
    for (const char* suffix : {".2048.dds", ".1024.dds", ".512.dds"}) {
        if (zarnok::platform::PathExists(hostBase + suffix)) {
            zarnok::platform::CanonicalPath(zarnok::platform::NativePath(hostBase + suffix));
            return;
        }
    }
}

// However deep the content tree and however many textures a run looks up, each costs the
// same few questions of the file system: the directories above are matched and resolved once
// for the scope.
TEST_F(CaseInsensitivePaths, EachLookupCostsTheSameHoweverManyAndHoweverDeep) {
    const auto queriesFor = [this](int depth, int files) {
        fs::path folder = dir_;
        for (int level = 0; level < depth; ++level)
            folder /= "Level" + std::to_string(level);
        for (int i = 0; i < files; ++i) {
            fs::create_directories(folder / ("d" + std::to_string(i)));
            std::ofstream(folder / ("d" + std::to_string(i)) /
                          ("t" + std::to_string(i) + ".512.dds"))
                << "dds";
        }
        // As a model names them: a folder of the tree in another case.
        std::string host = folder.string();
        host.replace(host.rfind("Level"), 5, "LEVEL");
        std::replace(host.begin(), host.end(), '/', '\\');
        zarnok::platform::DirectoryListingScope listings;
        const std::uint64_t before = zarnok::platform::FileSystemQueries();
        for (int i = 0; i < files; ++i)
            LookUpTexture(host + "\\d" + std::to_string(i) + "\\t" + std::to_string(i));
        const std::uint64_t asked = zarnok::platform::FileSystemQueries() - before;
        fs::remove_all(dir_ / "Level0");
        return asked;
    };
    // Beyond the first lookups, which match the directories above.
    const std::uint64_t shallow = queriesFor(2, 300) - queriesFor(2, 30);
    const std::uint64_t deep = queriesFor(12, 300) - queriesFor(12, 30);
    EXPECT_EQ(shallow, deep);
    EXPECT_EQ(shallow % 270, 0u) << shallow;
    EXPECT_LE(shallow / 270, 10u) << shallow;
}

TEST_F(CaseInsensitivePaths, CanonicalPathsFollowLinksInTheirDirectories) {
    fs::create_directory_symlink("Textures", dir_ / "alias");
    const std::string canonical = (fs::canonical(dir_) / "Textures" / "other.dds").string();
    for (const bool scoped : {false, true}) {
        std::optional<zarnok::platform::DirectoryListingScope> listings;
        if (scoped)
            listings.emplace();
        for (const std::string asked :
             {"Textures/other.dds", "alias/other.dds", "alias/./other.dds", "alias//other.dds",
              "Textures/../alias/other.dds", "alias/../Textures/other.dds"}) {
            EXPECT_EQ(zarnok::platform::CanonicalPath((dir_ / asked).string()), canonical)
                << asked << (scoped ? " (in a scope)" : "");
            EXPECT_EQ(zarnok::platform::CanonicalPath((dir_ / asked).string()), canonical)
                << asked << (scoped ? " (in a scope, again)" : "");
        }
        EXPECT_EQ(zarnok::platform::CanonicalPath((dir_ / "alias/none/x.dds").string()),
                  (fs::canonical(dir_) / "Textures/none/x.dds").string());
    }
}

}  // namespace
