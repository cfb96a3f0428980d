#include <gtest/gtest.h>

#include "app/core/export_format.h"

namespace {

using zarnok::core::ExportFormat;

// The one table of formats reads back the same way it is written: by name, by an output's
// extension in any case, and in the words the help and the errors use.
TEST(ExportFormat, EachRowReadsBackByNameAndExtension) {
    const struct {
        const char* output;
        ExportFormat format;
    } cases[] = {
        {"out/camp.glb", ExportFormat::Glb},
        {"out/camp.GLTF", ExportFormat::Gltf},
        {"out/camp.Obj", ExportFormat::Obj},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zarnok::core::ExportFormatOfPath(c.output), c.format) << c.output;
        EXPECT_EQ(zarnok::core::ParseExportFormat(zarnok::core::ExportFormatName(c.format)),
                  c.format)
            << c.output;
    }
    for (const char* other : {"out/camp.fbx", "out/camp", "out/.glb.png", "out/camp.gl"})
        EXPECT_FALSE(zarnok::core::ExportFormatOfPath(other)) << other;
    EXPECT_FALSE(zarnok::core::ParseExportFormat("GLB")) << "--format is lower-cased before";
}

TEST(ExportFormat, WordsListEveryFormat) {
    EXPECT_EQ(zarnok::core::ExportFormatChoices(), "glb|gltf|obj");
    EXPECT_EQ(zarnok::core::ExportFormatsInWords(false), "glb, gltf or obj");
    EXPECT_EQ(zarnok::core::ExportFormatsInWords(true), ".glb, .gltf or .obj");
    EXPECT_EQ(zarnok::core::ExportFormatsExplained(),
              ".glb (textures embedded), .gltf (.bin and PNGs beside it) or .obj (.mtl and PNGs "
              "beside it)");
}

// What a conversion removes once no longer made: only the kinds of file an export writes.
TEST(ExportFormat, ExportedExtensionsAreTheOutputsAndTheirSideFiles) {
    for (const char* written : {".glb", ".gltf", ".bin", ".obj", ".mtl", ".png"})
        EXPECT_TRUE(zarnok::core::IsExportedExtension(written)) << written;
    for (const char* other : {"", ".", ".json", ".html", ".model", ".dds", ".GLB"})
        EXPECT_FALSE(zarnok::core::IsExportedExtension(other)) << other;
}

}  // namespace
