/*
 * Tests how scene building turns a mesh's texture name into a file path and assigns a material to
 * each node. ContentTree creates a temporary "content" folder holding the given files and places
 * the model under its "meshes" folder. With the model there, the builder resolves texture names
 * against that folder. Resolve imports a one-mesh model from the tree and asks the builder
 * directly. The remaining tests inspect the BitmapTex and material on each node, including with
 * SetMtl faults injected.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/materials.h"
#include "host/node.h"
#include "platform/paths.h"
#include "tests/import/import_fixture.h"

namespace {

using namespace import_test;
namespace fs = std::filesystem;

// A content tree on disk holding the given texture files (paths relative to it).
struct ContentTree {
    fs::path dir;
    // The process id and a running counter give each tree its own folder, so trees from separate
    // processes or one test never collide.
    explicit ContentTree(std::initializer_list<const char*> files) {
        dir = fs::temp_directory_path() /
              ("zarnok_tex_" + std::to_string(getpid()) + "_" + std::to_string(counter++)) /
              "content";
        fs::create_directories(dir / "meshes");
        for (const char* file : files) {
            fs::create_directories((dir / file).parent_path());
            // Each file holds one character; only its presence matters to the lookups tested here.
            std::ofstream(dir / file) << "x";
        }
    }
    // Removes the per-tree folder above "content", along with anything placed beside it.
    ~ContentTree() { fs::remove_all(dir.parent_path()); }
    // The root is a host-style path ending in a backslash, so expected paths are built by plain
    // concatenation.
    std::string Root() const { return zarnok::platform::HostPath(dir.string()) + "\\"; }
    std::string ModelPath() const { return Root() + "meshes\\m.model"; }
    static inline int counter = 0;
};

// Importing from the tree's model path makes the builder use that tree as its content root.
std::string Resolve(const ContentTree& tree, const std::string& textureName) {
    ImportRun run;
    EXPECT_TRUE(run.Import(Model([](ChunkWriter& w) {
                               AddMesh(w, Triangle(), {0, 1, 2});
                           }),
                           tree.ModelPath()));
    return run.builder.ResolveTexturePath(textureName);
}

TEST(TextureLookup, PrefersTheLargestResolutionPresent) {
    struct Case {
        std::initializer_list<const char*> files;
        const char* suffix;
    };
    // With no file present the expected result is brick.512.dds. Given 512 and 2048, the largest
    // one present, 2048, wins.
    const Case cases[] = {
        {{"textures/walls/brick.1024.dds"}, "brick.1024.dds"},
        {{}, "brick.512.dds"},
        {{"textures/walls/brick.2048.dds", "textures/walls/brick.1024.dds"}, "brick.2048.dds"},
        {{"textures/walls/brick.512.dds", "textures/walls/brick.2048.dds"}, "brick.2048.dds"},
        {{"Textures/Walls/BRICK.1024.dds"}, "brick.1024.dds"},  // found ignoring case
    };
    for (const Case& c : cases) {
        ContentTree tree(c.files);
        EXPECT_EQ(Resolve(tree, "walls\\brick"), tree.Root() + "textures\\walls\\" + c.suffix);
    }
}

TEST(TextureLookup, WithoutContentRootTheNameIsUsedAsItIs) {
    ImportRun run;
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
                               AddMesh(w, Triangle(), {0, 1, 2}, "walls\\brick");
                           }),
                           "D:\\nowhere\\m.model"));
    EXPECT_EQ(run.builder.ResolveTexturePath("walls\\brick"), "walls\\brick");
    const Mtl* material = run.scene.Nodes()[0]->GetMtl();
    const auto* bitmap = static_cast<const BitmapTex*>(material->GetSubTexmap(ID_DI));
    EXPECT_STREQ(bitmap->GetMapName(), "walls\\brick");
    EXPECT_STREQ(bitmap->GetName().data(), "walls\\brick");
}

// A texture name that is absolute or climbs out of the content tree is not joined to the root
// and nothing is looked up for it, even where a file of that name exists: the bitmap gets no
// file and keeps the name as written.
TEST(TextureLookup, NamesLeavingTheContentTreeGetNoFile) {
    // "../outside.2048.dds" lands beside the content folder, so a climbing name could reach a real
    // file.
    ContentTree tree({"textures/inside.1024.dds", "../outside.2048.dds"});
    const std::string outsideFile =
        zarnok::platform::HostPath((tree.dir.parent_path() / "outside").string());
    for (const std::string& name :
         {std::string("..\\..\\outside"), std::string("walls\\..\\..\\..\\outside"), outsideFile,
          std::string("C:\\outside")}) {
        SCOPED_TRACE(name);
        ImportRun run;
        ASSERT_TRUE(run.Import(Model([&name](ChunkWriter& w) {
                                   AddMesh(w, Triangle(), {0, 1, 2}, name);
                                   AddMesh(w, Triangle(), {0, 1, 2}, "inside");
                               }),
                               tree.ModelPath()));
        // Such names resolve to an empty string, not a path.
        EXPECT_EQ(run.builder.ResolveTexturePath(name), "");
        const auto bitmap = [&run](int node) {
            return static_cast<const BitmapTex*>(
                run.scene.Nodes()[node]->GetMtl()->GetSubTexmap(ID_DI));
        };
        EXPECT_STREQ(bitmap(0)->GetMapName(), "");
        EXPECT_EQ(bitmap(0)->GetName().str(), name);
        // The second mesh in the same model resolves normally, so the refusal applies only to the
        // leaving name.
        EXPECT_EQ(bitmap(1)->GetMapName(), tree.Root() + "textures\\inside.1024.dds");
    }
}

TEST(Materials, EachNodeGetsItsOwnMaterialWithOneBitmapInDiffuseAndOpacity) {
    ImportRun run;
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
        AddMesh(w, Triangle(), {0, 1, 2}, "walls\\brick", "props\\crate");
        AddMesh(w, Triangle(), {0, 1, 2}, "walls\\brick", "props\\crate");
    })));
    ASSERT_EQ(run.scene.Nodes().size(), 2u);
    const Mtl* first = run.scene.Nodes()[0]->GetMtl();
    const Mtl* second = run.scene.Nodes()[1]->GetMtl();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two meshes with identical names still get separate materials and separate bitmaps.
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetName().data(), "props\\crate");  // the full material name
    const Texmap* diffuse = first->GetSubTexmap(ID_DI);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(first->GetSubTexmap(ID_OP), diffuse);
    EXPECT_EQ(first->GetActiveTexmap(), diffuse);
    EXPECT_TRUE(first->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
    EXPECT_NE(second->GetSubTexmap(ID_DI), diffuse);
    const auto* bitmap = static_cast<const BitmapTex*>(diffuse);
    EXPECT_TRUE(bitmap->GetAlphaAsMono());
    // The default model path gives the root D:\g\content\, where no file exists, so the 512 name
    // is the one used.
    EXPECT_STREQ(bitmap->GetMapName(), "D:\\g\\content\\textures\\walls\\brick.512.dds");
    // With a content root, the bitmap's name is the resolved path; without one, both hold the raw
    // name.
    EXPECT_STREQ(bitmap->GetName().data(), bitmap->GetMapName());
}

TEST(Materials, AFailedAssignmentIsSwallowedAndTheImportGoesOn) {
    ImportRun run;
    run.scene.Faults().noSceneNode = FailCalls({0});
    // Node 0 gets no INode, so the first SetMtl call is node 1's; its failure leaves node 1
    // without a material, and the import still succeeds.
    run.scene.Faults().failSetMtl = FailCalls({0});  // the second node's assignment (first SetMtl)
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
        for (int i = 0; i < 3; ++i)
            AddMesh(w, Triangle(), {0, 1, 2});
    })));
    ASSERT_EQ(run.scene.Nodes().size(), 3u);
    EXPECT_EQ(run.scene.Nodes()[0]->GetMtl(), nullptr);
    EXPECT_EQ(run.scene.Nodes()[1]->GetMtl(), nullptr);
    EXPECT_NE(run.scene.Nodes()[2]->GetMtl(), nullptr);
    // 6 = three materials + three bitmaps; even the material whose assignment failed is still
    // owned and freed by the scene.
    EXPECT_EQ(run.scene.OwnedMaterials(), 6u);  // three materials and three bitmaps, all owned
}

// Running out of memory inside the assignment's host calls is not a failed assignment: it ends
// the import like an allocation failure anywhere else in the importer.
TEST(Materials, RunningOutOfMemoryInTheAssignmentEndsTheImport) {
    ImportRun run;
    // The second out-of-memory check throws bad_alloc, which escapes Import instead of being
    // swallowed like a failed assignment.
    run.scene.Faults().setMtlOutOfMemory = FailCalls({1});
    EXPECT_THROW(run.Import(Model([](ChunkWriter& w) {
        for (int i = 0; i < 3; ++i)
            AddMesh(w, Triangle(), {0, 1, 2});
    })),
                 std::bad_alloc);
    // Only the first node, whose assignment succeeded, was added before the throw.
    ASSERT_EQ(run.scene.Nodes().size(), 1u);  // the node before; the rest never made
    EXPECT_NE(run.scene.Nodes()[0]->GetMtl(), nullptr);
}

}  // namespace
