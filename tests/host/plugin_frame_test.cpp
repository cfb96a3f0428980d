/*
 * Checks that a plugin class descriptor and the importer it creates are both allocated on the host
 * heap, which HostHeapLiveBlocks counts, and that both are released through base-class pointers.
 * TestDesc::Create hands the caller's counter to each new TestImport, whose destructor bumps it,
 * so the test can see that deleting through SceneImport* reached the derived destructor.
 * TestImport::DoImport adds exactly one node through the ImpInterface it is given. The second test
 * checks that array new and nothrow new on a MaxHeapOperators type are counted on the same heap.
 */
#include <gtest/gtest.h>

#include <memory>

#include "host/plugin_frame.h"
#include "host/scene.h"

namespace {

class TestImport : public SceneImport {
public:
    explicit TestImport(int* destroyed) : destroyed_(destroyed) {}
    // The counter rises only if deleting through a SceneImport* pointer reaches this derived
    // destructor.
    ~TestImport() override { ++*destroyed_; }

    int ExtCount() override { return 1; }
    const char* Ext(int) override { return "test"; }
    const char* LongDesc() override { return "Long"; }
    const char* ShortDesc() override { return "Short"; }
    const char* AuthorName() override { return ""; }
    const char* CopyrightMessage() override { return ""; }
    const char* OtherMessage1() override { return ""; }
    const char* OtherMessage2() override { return ""; }
    unsigned int Version() override { return 7; }
    void ShowAbout(HWND) override {}
    int DoImport(const char*, ImpInterface* ii, Interface*, BOOL) override {
        // Adds one fresh node, so the scene should hold exactly one node after the import;
        // returning 1 reports success.
        ii->AddNodeToScene(ii->CreateNode());
        return 1;
    }

private:
    int* destroyed_;
};

class TestDesc : public ClassDesc2 {
public:
    explicit TestDesc(int* destroyed) : destroyed_(destroyed) {}
    int IsPublic() override { return 1; }
    // The caller's counter is passed on so each importer can report its own destruction.
    void* Create(BOOL) override { return new TestImport(destroyed_); }
    const char* ClassName() override { return "TestImport"; }
    SClass_ID SuperClassID() override { return SCENE_IMPORT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
    const char* Category() override { return "import"; }

private:
    int* destroyed_;
};

TEST(PluginFrame, ImportersLiveOnTheHostHeapAndDieThroughTheBase) {
    int destroyed = 0;
    const std::size_t before = HostHeapLiveBlocks();
    ClassDesc* desc = new TestDesc(&destroyed);
    // Allocating the descriptor alone adds one live block, so `new` on a ClassDesc goes through
    // the host heap.
    EXPECT_EQ(HostHeapLiveBlocks(), before + 1);
    EXPECT_EQ(desc->SuperClassID(), 0xA10u);
    EXPECT_EQ(desc->ClassID(), Class_ID(0x1234, 0x5678));
    // Class_ID equality compares both parts: (0x1234, 0x5678) must differ from (0x1234, 0).
    EXPECT_NE(desc->ClassID(), Class_ID(0x1234, 0));
    // Neither InternalName nor HInstance is overridden by TestDesc, so these are the base
    // defaults.
    EXPECT_EQ(desc->InternalName(), nullptr);
    EXPECT_EQ(desc->HInstance(), nullptr);

    auto* importer = static_cast<SceneImport*>(desc->Create());
    EXPECT_EQ(HostHeapLiveBlocks(), before + 2);
    // ZoomExtents is not overridden either; the base default is expected to be -1.
    EXPECT_EQ(importer->ZoomExtents(), -1);
    HostScene scene;
    HostImportInterface ii(scene);
    Interface host;
    EXPECT_EQ(importer->DoImport("x.test", &ii, &host), 1);
    EXPECT_EQ(scene.Nodes().size(), 1u);

    delete importer;
    EXPECT_EQ(destroyed, 1);
    delete desc;
    // Back to the starting count: the importer's block and the descriptor's block were both
    // returned.
    EXPECT_EQ(HostHeapLiveBlocks(), before);
}

TEST(PluginFrame, ArrayAndNothrowFormsUseTheHostHeapToo) {
    struct Block : MaxHeapOperators {
        int value = 3;
    };
    const std::size_t before = HostHeapLiveBlocks();
    // A whole array counts as one block and the nothrow object as another, giving before + 2.
    Block* many = new Block[4];
    Block* one = new (std::nothrow) Block;
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(many[3].value, 3);
    EXPECT_EQ(HostHeapLiveBlocks(), before + 2);
    delete[] many;
    delete one;
    EXPECT_EQ(HostHeapLiveBlocks(), before);
}

}  // namespace
