/*
 * Checks that ViewerFiles copies every file below a data folder's viewer directory, byte for byte,
 * to the same relative path under the given output root. It also checks that the call fails with a
 * message once that directory is gone.
 */
#include "app/gallery/viewer_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zarnok::gallery {
namespace {

namespace fs = std::filesystem;

// The viewer's files are taken from the program's data as they are, every one, at the same
// paths below OUTDIR/viewer.
TEST(ViewerFiles, EveryFileOfTheDataFolderAtItsPathBelowOutdir) {
    const fs::path data = fs::temp_directory_path() / "zarnok-viewer-files-test";
    // Cleared first so that files left over from an earlier run cannot raise the count.
    fs::remove_all(data);
    fs::create_directories(data / "viewer/three/addons/loaders");
    std::ofstream(data / "viewer/viewer.js", std::ios::binary) << "export {};\n";
    // A NUL and a 0xFF byte, so the content must come through as raw bytes, not as text.
    std::ofstream(data / "viewer/three/addons/loaders/GLTFLoader.js", std::ios::binary)
        << std::string("\0\xff", 2);
    // This file sits outside viewer/ and must be left out, which is why exactly 2 files are
    // expected.
    std::ofstream(data / "other.json", std::ios::binary) << "{}";

    const util::Result<std::vector<output::OutputFile>> files = ViewerFiles(data, "/site");
    ASSERT_TRUE(files) << files.GetError().message;
    ASSERT_EQ(files->size(), 2u);
    // Order is checked too: the file under viewer/three comes before viewer/viewer.js.
    EXPECT_EQ(fs::path((*files)[0].path),
              fs::path("/site/viewer/three/addons/loaders/GLTFLoader.js"));
    EXPECT_EQ((*files)[0].content, std::string("\0\xff", 2));
    EXPECT_EQ(fs::path((*files)[1].path), fs::path("/site/viewer/viewer.js"));
    EXPECT_EQ((*files)[1].content, "export {};\n");

    fs::remove_all(data / "viewer");
    const util::Result<std::vector<output::OutputFile>> missing = ViewerFiles(data, "/site");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.GetError().message.find("no 3D viewer"), std::string::npos);
    fs::remove_all(data);
}

}  // namespace
}  // namespace zarnok::gallery
