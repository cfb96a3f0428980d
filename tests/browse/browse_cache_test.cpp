/*
 * Tests BrowseCache, which records converted models' outputs in a cache folder and says which of
 * them may be reused. The fixture builds a content tree with one texture and a cache tree.
 * Converted writes a model's .glb and thumbnail dated after its input and returns the FileResult
 * that Record stores. Trusted checks a recorded output against its stamped dependencies and files.
 * Records survive Flush for the same program and options, and a byte bound evicts the least
 * recently used entries along with their files.
 */
#include "app/browse/browse_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace zarnok::browse;
using namespace zarnok::convert;
namespace fs = std::filesystem;

// These are the options every cache below is opened with; a later test bumps only the program's
// modified value to stand for a different build.
const ReportOptions kOptions{"glb",
                             {false, "auto", false, false, "/usr/lib/zarnok/plugins", ""},
                             {"/usr/bin/zarnok", true, 1'700'000'000'000'000'001, 4096},
                             {}};

class BrowseCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the random seed and the test name, so tests never share files,
        // and remove_all clears anything left by an earlier run that crashed.
        base_ = fs::temp_directory_path() /
                ("zarnok-browse-cache-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "content/textures");
        fs::create_directories(base_ / "cache/tree/models");
        fs::create_directories(base_ / "cache/tree/thumbnails/models");
        Write(base_ / "content/textures/rock.dds", "rock");
    }
    void TearDown() override { fs::remove_all(base_); }

    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path Folder() const { return base_ / "cache/tree"; }

    // A model using the rock texture, converted: its .glb and picture written after it, of
    // `bytes` bytes together.
    FileResult Converted(const std::string& name, std::size_t bytes = 200) {
        const fs::path input = base_ / "content" / (name + ".model");
        Write(input, name);
        const fs::path texture = base_ / "content/textures/rock.dds";
        const fs::path output = Folder() / "models" / (name + ".glb");
        const fs::path picture = Folder() / "thumbnails/models" / (name + ".png");
        // The byte count is split across the two files: 200 gives 100 and 100, and 401 would give
        // 200 and 201. The cache's Bytes() total is checked against this sum.
        Write(output, std::string(bytes / 2, 'g'));
        Write(picture, std::string(bytes - bytes / 2, 'p'));
        // The outputs are dated five seconds after the input, so they are newer than the file they
        // were made from.
        const auto later = fs::last_write_time(input) + std::chrono::seconds(5);
        fs::last_write_time(output, later);
        fs::last_write_time(picture, later);
        FileResult result;
        result.input = input.string();
        result.relative = name + ".model";
        result.outputs = {output.string(), picture.string()};
        result.thumbnail = picture.string();
        result.status = kConverted;
        result.textures = {{texture.string(), true, true, "", ""}};
        // Both the model and the texture are stamped, so changing either one afterwards should
        // make the record stale.
        result.dependencies = {FileStamp::Of(input.string()), FileStamp::Of(texture.string())};
        return result;
    }

    fs::path base_;
};

TEST_F(BrowseCacheTest, TrustsARecordWhileItsFilesAreAsTheyWere) {
    auto cache = BrowseCache::Open(Folder(), kOptions, 1 << 20);
    ASSERT_TRUE(cache);
    const FileResult camp = Converted("camp");
    // Before Record, nothing is trusted, even though the files are already on disk.
    EXPECT_FALSE((*cache)->Trusted(camp.outputs.front()));
    (*cache)->Record(camp);
    const auto kept = (*cache)->Trusted(camp.outputs.front());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->thumbnail, camp.thumbnail);
    // 200 is Converted's default size, with both files counted.
    EXPECT_EQ((*cache)->Bytes(), 200u);
    // A failure is not kept: it is tried again.
    FileResult failed = Converted("wall");
    failed.status = kFailed;
    failed.cause = "crashed";
    (*cache)->Record(failed);
    EXPECT_FALSE((*cache)->Trusted(failed.outputs.front()));
}

TEST_F(BrowseCacheTest, AChangedTextureOrAMissingPictureRedrawsTheModel) {
    auto cache = BrowseCache::Open(Folder(), kOptions, 1 << 20);
    ASSERT_TRUE(cache);
    const FileResult camp = Converted("camp"), wall = Converted("wall");
    (*cache)->Record(camp);
    (*cache)->Record(wall);
    // Both models use this texture, so rewriting it with a different length invalidates both
    // records.
    Write(base_ / "content/textures/rock.dds", "a larger rock");
    EXPECT_FALSE((*cache)->Trusted(camp.outputs.front()));
    EXPECT_FALSE((*cache)->Trusted(wall.outputs.front()));

    const FileResult hut = Converted("hut");
    (*cache)->Record(hut);
    // A record also needs its thumbnail still on disk.
    fs::remove(hut.thumbnail);
    EXPECT_FALSE((*cache)->Trusted(hut.outputs.front()));
}

TEST_F(BrowseCacheTest, KeepsRecordsForTheNextRunOfTheSameProgramAndSettings) {
    const FileResult camp = Converted("camp");
    {
        auto cache = BrowseCache::Open(Folder(), kOptions, 1 << 20);
        ASSERT_TRUE(cache);
        (*cache)->Record(camp);
        (*cache)->Flush();
    }
    {
        auto again = BrowseCache::Open(Folder(), kOptions, 1 << 20);
        ASSERT_TRUE(again);
        EXPECT_TRUE((*again)->Trusted(camp.outputs.front()));
    }
    ReportOptions rebuilt = kOptions;
    // Only the program's modified value differs, yet the new cache trusts nothing: records are
    // tied to the program and settings that made them.
    rebuilt.program.modified += 1;
    auto other = BrowseCache::Open(Folder(), rebuilt, 1 << 20);
    ASSERT_TRUE(other);
    EXPECT_FALSE((*other)->Trusted(camp.outputs.front()));
}

TEST_F(BrowseCacheTest, PastItsBoundTheLeastRecentlyUsedGoWithTheirFiles) {
    // With a 1000-byte bound, three 400-byte entries total 1200, so recording c must evict one
    // entry.
    auto cache = BrowseCache::Open(Folder(), kOptions, 1000);
    ASSERT_TRUE(cache);
    const FileResult a = Converted("a", 400), b = Converted("b", 400), c = Converted("c", 400);
    (*cache)->Record(a);
    (*cache)->Record(b);
    // a used since b was drawn: b is the least recently used.
    ASSERT_TRUE((*cache)->Trusted(a.outputs.front()));
    (*cache)->Record(c);
    // Evicting b leaves a and c at 800 bytes, within the 900 allowed here.
    EXPECT_LE((*cache)->Bytes(), 900u);
    EXPECT_EQ((*cache)->Records(), 2u);
    EXPECT_FALSE(fs::exists(b.outputs.front()));
    EXPECT_FALSE(fs::exists(b.thumbnail));
    EXPECT_TRUE((*cache)->Trusted(a.outputs.front()));
    EXPECT_TRUE((*cache)->Trusted(c.outputs.front()));
    // The content tree is never touched.
    EXPECT_TRUE(fs::exists(b.input));
}

TEST_F(BrowseCacheTest, TheCacheIsNeverInsideTheTree) {
    // canonical resolves the content folder so that the cases below compare real paths.
    const fs::path content = fs::canonical(base_ / "content");
    fs::create_directory_symlink(content / "textures", base_ / "into-content");
    struct Case {
        fs::path chosen;
        bool refused;
    };
    // The tree itself, a path under it that does not exist yet, and a link leading into it are all
    // refused. A path that climbs out with .. is accepted.
    const Case cases[] = {
        {base_ / "cache", false},
        {content, true},
        {content / "textures" / "pictures", true},
        {base_ / "into-content", true},  // a link whose real place is inside
        {base_ / "content/../cache", false},
    };
    for (const Case& c : cases) {
        const auto folder = TreeCacheFolder(c.chosen.string(), content);
        EXPECT_EQ(!folder, c.refused) << c.chosen;
        // An accepted folder sits directly under the chosen path after weak canonicalisation, so
        // content/../cache resolves to base/cache.
        if (folder) {
            EXPECT_EQ(folder->parent_path(), fs::weakly_canonical(c.chosen)) << c.chosen;
        }
    }
}

}  // namespace
