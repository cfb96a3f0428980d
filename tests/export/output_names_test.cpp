#include "app/export/output_names.h"

#include <gtest/gtest.h>

#include <set>

#include "util/text_encoding.h"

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

// Side-file names keep UTF-8 and ordinary characters, and escape the rest so that distinct
// names stay distinct.
TEST(SideFileName, KeepsTextAndEscapesWhatFileSystemsAndReferencesCannotHold) {
    const std::pair<std::string, std::string> cases[] = {
        {"sample.bin", "sample.bin"},
        {"Crate-1_b.2.png", "Crate-1_b.2.png"},
        {"\xC3\xA4.bin", "\xC3\xA4.bin"},  // UTF-8 kept
        {"\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80"},
        {"\xE4.bin", "%E4.bin"},  // a Latin-1 byte, not UTF-8
        {"\xC3", "%C3"},          // a sequence cut short
        {"\xC2\x85", "%C2%85"},   // a C1 control
        {"a b", "a b"},           // the name as the user gave it
        {" a", "%20a"},           // a statement's argument would lose a leading space
        {"a_b", "a_b"},
        {"50%", "50%25"},
        {"a%20b", "a%2520b"},
        {"tab\there", "tab%09here"},
        {"#1", "%231"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a%2Fb%5Cc%3Ad%2Ae%3Ff%22g%3Ch%3Ei%7Cj"},
        {"[x]{y}", "[x]{y}"},
    };
    std::set<std::string> outputs;
    for (const auto& [name, expected] : cases) {
        const std::string out = SideFileName(name);
        EXPECT_EQ(out, expected) << name;
        EXPECT_TRUE(zarnok::util::IsValidUtf8(out)) << name;
        outputs.insert(out);
    }
    EXPECT_EQ(outputs.size(), std::size(cases));

    // Names too long for a file system are cut between characters, and stay apart.
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xC3\xA4";
    const std::string longNames[] = {umlauts + "a", umlauts + "b", std::string(300, '%'),
                                     std::string(300, '%') + "x", std::string(201, 'x')};
    for (const std::string& name : longNames) {
        const std::string out = SideFileName(name);
        EXPECT_LE(out.size(), 200u);
        EXPECT_TRUE(zarnok::util::IsValidUtf8(out));
        // No escape cut short before the hash.
        const std::string kept = out.substr(0, out.rfind('~'));
        EXPECT_TRUE(kept.rfind('%') == std::string::npos || kept.rfind('%') + 3 <= kept.size())
            << out;
        outputs.insert(out);
    }
    EXPECT_EQ(outputs.size(), std::size(cases) + std::size(longNames));
    EXPECT_EQ(SideFileName(std::string(200, 'x')), std::string(200, 'x'));
}

// Names Windows opens as devices, wherever they stand, are escaped on every system, so that a
// tree written anywhere copies to Windows whole; names that only look like them are kept.
TEST(SideFileName, EscapesTheNamesWindowsKeepsForDevices) {
    const struct {
        const char* name;
        bool device;
        const char* sideFile;
    } cases[] = {
        {"CON", true, "%43ON"},
        {"con", true, "%63on"},
        {"Prn.bin", true, "%50rn.bin"},
        {"aux.tar.gz", true, "%61ux.tar.gz"},
        {"nul.", true, "%6Eul."},
        {"NuL", true, "%4EuL"},
        {"COM1", true, "%43OM1"},
        {"com9.png", true, "%63om9.png"},
        {"lpt1.mtl", true, "%6Cpt1.mtl"},
        {"LPT9", true, "%4CPT9"},
        {"COM\xC2\xB9.png", true, "%43OM\xC2\xB9.png"},  // superscript one
        {"lpt\xC2\xB3", true, "%6Cpt\xC2\xB3"},          // superscript three
        {"COM0", false, "COM0"},
        {"LPT10", false, "LPT10"},
        {"com", false, "com"},
        {"COM\xC2\xB4", false, "COM\xC2\xB4"},  // an acute accent, no digit
        {"console", false, "console"},
        {"icon", false, "icon"},
        {"con_crate.png", false, "con_crate.png"},
        {"auxiliary.bin", false, "auxiliary.bin"},
        {"x.con", false, "x.con"},
        {"%43ON", false, "%2543ON"},  // an escaped name stays apart from the one it escapes
        {"", false, ""},
    };
    std::set<std::string> outputs;
    for (const auto& c : cases) {
        EXPECT_EQ(IsDeviceName(c.name), c.device) << c.name;
        EXPECT_EQ(SideFileName(c.name), c.sideFile) << c.name;
        EXPECT_EQ(EscapeDeviceName(c.name), c.device ? c.sideFile : c.name) << c.name;
        outputs.insert(SideFileName(c.name));
    }
    EXPECT_EQ(outputs.size(), std::size(cases));
    // Spaces before the extension do not hide a device, in a side file's name either.
    EXPECT_TRUE(IsDeviceName("con .bin"));
    EXPECT_EQ(EscapeDeviceName("aux  .txt"), "%61ux  .txt");
    EXPECT_EQ(SideFileName("con .bin"), "%63on .bin");

    // A model named for a device gets side files Windows can write.
    std::vector<TextureFile> files(1);
    files[0].nativePath = "/content/textures/nul.512.dds";
    files[0].png = {1};
    EXPECT_EQ(PngFileNames(files, "con"), std::vector<std::string>{"con_nul.512.png"});
    files[0].nativePath = "/content/textures/aux.dds";
    EXPECT_EQ(TextureName(files[0]), "aux");
}

TEST(FileUri, EncodesWhatAUriCannotHold) {
    const std::pair<std::string, std::string> cases[] = {
        {"sample.bin", "sample.bin"},
        {"\xC3\xA4.bin", "\xC3\xA4.bin"},
        {"caf\xE9/\xC3\xA4\xC3.glb", "caf%E9/\xC3\xA4%C3.glb"},  // bytes that are not UTF-8
        {"a%20b.png", "a%2520b.png"},
        {"[x]{y}^`.png", "%5Bx%5D%7By%7D%5E%60.png"},
        {"a(1)+b=c,d;e!f$g&h'i@j~.bin", "a(1)+b=c,d;e!f$g&h'i@j~.bin"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(FileUri(name), expected) << name;
}

}  // namespace
