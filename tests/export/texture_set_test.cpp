/*
 * Tests `TextureSet`, whose `Add` maps a host-style texture path to an entry index and `At`
 * returns that entry's decoded `TextureFile`. Paths that reach the same file share one entry.
 * Constructed with false, the set measures textures without producing PNG bytes.
 */
#include "app/export/texture_set.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace zarnok::exporting;
using namespace export_testing;

// Two RGBA texels; the second has alpha 128, which makes `hasTransparency` true.
const std::vector<std::uint8_t> kTwoTexels = {10, 20, 30, 255, 40, 50, 60, 128};

// Every spelling of one file is read once; another file with the same name is another entry.
TEST(TextureSet, SpellingsOfOneFileShareAnEntry) {
    ContentTree tree;
    tree.Put("textures/props/box.512.dds", Rgba32Dds(2, 1, kTwoTexels));
    tree.Put("textures/other/box.512.dds", Rgba32Dds(2, 1, kTwoTexels));
    // The alias directory links to props, so "alias\\box.512.dds" names the same file by a
    // different path.
    std::filesystem::create_directory_symlink(tree.Content() / "textures/props",
                                              tree.Content() / "textures/alias");
    // The content path is turned into the host's spelling, so backslash-separated parts can be
    // appended to it.
    const std::string textures = zarnok::platform::HostPath((tree.Content() / "textures").string());

    TextureSet set;
    const int first = set.Add(textures + "\\props\\box.512.dds");
    // A dot segment, a doubled separator, different letter case and the symlink must all resolve
    // to the first entry.
    for (const char* spelling : {"\\props\\.\\box.512.dds", "\\props\\\\box.512.dds",
                                 "\\PROPS\\Box.512.DDS", "\\alias\\box.512.dds"})
        EXPECT_EQ(set.Add(textures + spelling), first) << spelling;
    EXPECT_NE(set.Add(textures + "\\other\\box.512.dds"), first);
    ASSERT_EQ(set.Files().size(), 2u);

    const TextureFile& file = set.At(first);
    EXPECT_TRUE(file.decoded);
    EXPECT_EQ(file.width, 2u);
    EXPECT_EQ(file.height, 1u);
    EXPECT_TRUE(file.hasTransparency);
    EXPECT_FALSE(file.png.empty());
}

TEST(TextureSet, MeasuresWithoutEncodingWhenAskedTo) {
    ContentTree tree;
    const std::string box = tree.Put("textures/box.512.dds", Rgba32Dds(2, 1, kTwoTexels));
    // With false, decoding still fills in size and transparency, but `png` stays empty.
    TextureSet set(false);
    const TextureFile& file = set.At(set.Add(zarnok::platform::HostPath(box)));
    EXPECT_TRUE(file.decoded);
    EXPECT_EQ(file.width, 2u);
    EXPECT_TRUE(file.hasTransparency);
    EXPECT_TRUE(file.png.empty());
}

}  // namespace
