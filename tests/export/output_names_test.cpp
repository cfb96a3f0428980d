#include "app/export/output_names.h"

#include <gtest/gtest.h>

namespace {

using namespace zarnok::exporting;

// Thousands of texture files of one name in different folders: PNG names get suffixes in order,
// at no more cost than as many different names.
TEST(PngFileNames, ManySharingAFileNameGetSuffixesInOrder) {
    constexpr std::size_t kFolders = 30000;
    std::vector<TextureFile> files(kFolders);
    for (std::size_t i = 0; i < kFolders; ++i) {
        files[i].nativePath = "/content/textures/d" + std::to_string(i) + "/t.512.dds";
        files[i].png = {1};
    }
    files[1].png.clear();  // no PNG, no name
    const std::vector<std::string> names = PngFileNames(files, "out");
    ASSERT_EQ(names.size(), kFolders);
    EXPECT_EQ(names[0], "out_t.512.png");
    EXPECT_EQ(names[1], "");
    EXPECT_EQ(names[2], "out_t.512_2.png");
    EXPECT_EQ(names[kFolders - 1], "out_t.512_" + std::to_string(kFolders - 1) + ".png");
}

}  // namespace
