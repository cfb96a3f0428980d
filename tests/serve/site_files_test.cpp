#include "app/serve/site_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using zarnok::serving::SiteFile;

// A converted tree with a secret beside it, and links inside it that lead in and out.
class SiteFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ =
            fs::temp_directory_path() /
            ("zarnok-site-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "site/meshes");
        fs::create_directories(base_ / "site/empty");
        fs::create_directories(base_ / "site-old");
        Write(base_ / "site/index.html", "sheet");
        Write(base_ / "site/meshes/camp.glb", "glb");
        Write(base_ / "site-old/index.html", "old");
        Write(base_ / "secret.txt", "secret");
        fs::create_symlink(base_ / "secret.txt", base_ / "site/out.txt");
        fs::create_directory_symlink(base_, base_ / "site/up");
        fs::create_symlink(base_ / "site/meshes/camp.glb", base_ / "site/camp-link.glb");
        root_ = *zarnok::serving::SiteRoot((base_ / "site").string());
    }
    void TearDown() override { fs::remove_all(base_); }

    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(SiteFilesTest, ServesOnlyRegularFilesInsideTheTree) {
    struct Case {
        const char* path;
        const char* file;  // below the site; nullptr: refused
    };
    const Case cases[] = {
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/meshes/camp.glb", "meshes/camp.glb"},
        {"/camp-link.glb", "meshes/camp.glb"},  // a link that stays inside
        {"/meshes", nullptr},                   // a folder is never listed
        {"/meshes/", nullptr},                  // nor its missing index.html
        {"/empty/", nullptr},
        {"/missing.glb", nullptr},
        {"/../secret.txt", nullptr},
        {"/meshes/../../secret.txt", nullptr},
        {"/meshes/../index.html", nullptr},  // no ".." at all, even one that stays inside
        {"/./index.html", nullptr},
        {"/..\\secret.txt", nullptr},
        {"/meshes\\..\\..\\secret.txt", nullptr},
        {"//etc/passwd", nullptr},
        {"/../site-old/index.html", nullptr},
        {"/out.txt", nullptr},                  // a link to a file outside
        {"/up/secret.txt", nullptr},            // through a link to a folder outside
        {"/up/site/index.html", "index.html"},  // out through a link and back in
        {"/C:/secret.txt", nullptr},
        {"index.html", nullptr},  // not a path at all
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<fs::path> file = SiteFile(root_, c.path);
        if (c.file == nullptr) {
            EXPECT_FALSE(file.has_value()) << *file;
        } else {
            ASSERT_TRUE(file.has_value());
            EXPECT_EQ(*file, fs::canonical(root_ / c.file));
        }
    }
    // A NUL inside the path would cut the name short.
    EXPECT_FALSE(SiteFile(root_, std::string("/index.html\0.png", 16)).has_value());
}

TEST_F(SiteFilesTest, TheRootMustBeAFolder) {
    EXPECT_FALSE(zarnok::serving::SiteRoot((base_ / "secret.txt").string()));
    EXPECT_FALSE(zarnok::serving::SiteRoot((base_ / "nothing").string()));
    EXPECT_EQ(*zarnok::serving::SiteRoot((base_ / "site/up/site").string()), root_);
}

TEST(SiteContentTypes, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.glb", "model/gltf-binary"},
        {"A.GLTF", "model/gltf+json"},
        {"index.html", "text/html; charset=utf-8"},
        {"viewer/three.module.js", "text/javascript; charset=utf-8"},
        {"viewer/viewer.css", "text/css; charset=utf-8"},
        {"thumbnails/a.png", "image/png"},
        {"a.bin", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
    };
    for (const auto& [file, type] : cases)
        EXPECT_EQ(zarnok::serving::ContentTypeOf(file), type) << file;
}

TEST(SiteValidators, TagsAndDates) {
    const std::string tag = zarnok::serving::EntityTag(1234, 1'700'000'000'123'456'789);
    EXPECT_EQ(tag, "\"1234-1700000000123456789\"");
    EXPECT_NE(tag, zarnok::serving::EntityTag(1234, 1'700'000'000'123'456'790));
    EXPECT_TRUE(zarnok::serving::TagMatches(tag, tag));
    EXPECT_TRUE(zarnok::serving::TagMatches("\"x\", W/" + tag, tag));
    EXPECT_TRUE(zarnok::serving::TagMatches("*", tag));
    EXPECT_FALSE(zarnok::serving::TagMatches("\"1234-1700000000123456790\"", tag));
    EXPECT_FALSE(zarnok::serving::TagMatches("", tag));
    EXPECT_EQ(zarnok::serving::HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(zarnok::serving::HttpDate(1'700'000'000), "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(zarnok::serving::HttpDate(951'782'400), "Tue, 29 Feb 2000 00:00:00 GMT");
}

TEST(SiteAddresses, LoopbackOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},    {"127.1.2.3", true},   {"localhost", true},   {"::1", true},
        {"0.0.0.0", false},     {"192.0.2.2", false},  {"::", false},         {"127.0.0", false},
        {"127.0.0.1.5", false}, {"127.0.0.1x", false}, {"1270.0.0.1", false}, {"", false},
    };
    for (const auto& [address, loopback] : cases)
        EXPECT_EQ(zarnok::serving::IsLoopback(address), loopback) << address;
}

}  // namespace
