#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
