/*
 * Exercises the host scene model directly. It covers standard material and bitmap accessors,
 * objects created by factories and owned by whichever scene is active, HostImportInterface adding
 * nodes, and faults injected through scene.Faults(). ActiveSceneScope stacks: entering sets the
 * active scene and leaving restores the previous one. Outside every scope, factories fall back to
 * a default scene. Each scene counts what it owns through OwnedObjects, OwnedMaterials and
 * OwnedNodes, whether or not those objects were ever attached, and frees them when it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/host_error.h"
#include "host/import_interface.h"
#include "host/materials.h"
#include "host/object.h"
#include "host/scene.h"

namespace {

TEST(Materials, StandardMaterialWithOneBitmapInTwoSlots) {
    HostScene scene;
    ActiveSceneScope active(scene);
    BitmapTex* bitmap = NewDefaultBitmapTex();
    StdMat2* mtl = NewDefaultStdMat();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(mtl, nullptr);
    // Each call returns a new object. This extra bitmap is also owned, which is why the scene
    // counts 3 materials at the end (bitmap, mtl and this one).
    EXPECT_NE(static_cast<MtlBase*>(bitmap), static_cast<MtlBase*>(NewDefaultBitmapTex()));

    bitmap->SetMapName(CStr("D:\\g\\content\\textures\\walls\\brick.1024.dds").data(), FALSE);
    bitmap->SetAlphaAsMono(TRUE);
    bitmap->SetName(CStr("walls\\brick"));
    mtl->SetName(std::string("props\\crate"));
    mtl->SetSubTexmap(ID_DI, bitmap);
    mtl->SetSubTexmap(ID_OP, bitmap);
    mtl->SetActiveTexmap(bitmap);
    mtl->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED, TRUE);

    EXPECT_STREQ(bitmap->GetMapName(), "D:\\g\\content\\textures\\walls\\brick.1024.dds");
    EXPECT_TRUE(bitmap->GetAlphaAsMono());
    EXPECT_STREQ(bitmap->GetName().data(), "walls\\brick");
    EXPECT_STREQ(mtl->GetName().data(), "props\\crate");
    EXPECT_EQ(mtl->GetSubTexmap(ID_DI), bitmap);
    EXPECT_EQ(mtl->GetSubTexmap(ID_OP), bitmap);
    // Slot 0 is neither ID_DI nor ID_OP here, and STD_MAT_SLOTS is one past the last slot; both
    // read back as null.
    EXPECT_EQ(mtl->GetSubTexmap(0), nullptr);
    EXPECT_EQ(mtl->GetSubTexmap(STD_MAT_SLOTS), nullptr);
    EXPECT_EQ(mtl->GetActiveTexmap(), bitmap);
    EXPECT_TRUE(mtl->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
    // Flag value 4 was never set.
    EXPECT_FALSE(mtl->TestMtlFlag(4));
    mtl->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED, FALSE);
    EXPECT_FALSE(mtl->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));

    // Out-of-range indices -1 and STD_MAT_SLOTS are dropped on set, so the read below still gives
    // null.
    mtl->SetSubTexmap(-1, bitmap);  // ignored
    mtl->SetSubTexmap(STD_MAT_SLOTS, bitmap);
    EXPECT_EQ(mtl->GetSubTexmap(STD_MAT_SLOTS), nullptr);
    // Bitmaps count as materials: 2 bitmaps + 1 standard material = 3.
    EXPECT_EQ(scene.OwnedMaterials(), 3u);
}

TEST(Ownership, FactoriesCreateIntoTheActiveSceneAndFallBackToTheDefault) {
    HostScene outer;
    HostScene inner;
    // With no scope open, Active() is a fallback scene distinct from both scenes here.
    EXPECT_NE(&HostScene::Active(), &outer);
    {
        ActiveSceneScope a(outer);
        EXPECT_EQ(&HostScene::Active(), &outer);
        CreateNewTriObject();
        {
            // The nested scope overrides outer until it ends, after which outer is active again.
            ActiveSceneScope b(inner);
            EXPECT_EQ(&HostScene::Active(), &inner);
            CreateNewTriObject();
            NewDefaultStdMat();
        }
        EXPECT_EQ(&HostScene::Active(), &outer);
        NewDefaultBitmapTex();
    }
    // outer got the first TriObject and the bitmap; inner got the second TriObject and the
    // material.
    EXPECT_EQ(outer.OwnedObjects(), 1u);
    EXPECT_EQ(outer.OwnedMaterials(), 1u);
    EXPECT_EQ(inner.OwnedObjects(), 1u);
    EXPECT_EQ(inner.OwnedMaterials(), 1u);
    // After both scopes close, Active() is the fallback again.
    HostScene& fallback = HostScene::Active();
    EXPECT_NE(&fallback, &outer);
    EXPECT_NE(&fallback, &inner);
}

TEST(Ownership, ASceneFreesWhatWasNeverAttachedOrAssigned) {
    // Run under LeakSanitizer: objects with big meshes, materials and nodes that never reach
    // the scene must all be freed by the scene's destructor.
    auto scene = std::make_unique<HostScene>();
    {
        ActiveSceneScope active(*scene);
        TriObject* object = CreateNewTriObject();
        ASSERT_NE(object, nullptr);
        object->GetMesh().setNumVerts(1000);
        object->GetMesh().setNumFaces(1000);
        // A material and its bitmap that are never assigned to a node still count as 2 owned
        // materials.
        NewDefaultStdMat()->SetSubTexmap(ID_DI, NewDefaultBitmapTex());
        HostImportInterface ii(*scene);
        ImpNode* node = ii.CreateNode();
        // The node's object is the second owned TriObject. The node itself is owned (OwnedNodes 1)
        // but never added, so Nodes() stays empty.
        node->Reference(CreateNewTriObject());
        node->SetName("never added");
    }
    EXPECT_EQ(scene->OwnedObjects(), 2u);
    EXPECT_EQ(scene->OwnedMaterials(), 2u);
    EXPECT_EQ(scene->OwnedNodes(), 1u);
    EXPECT_TRUE(scene->Nodes().empty());
    // Destroys the scene here, so a leak checker sees that everything it owned was freed.
    scene.reset();
}

TEST(ImportInterface, NodesJoinTheSceneInOrderOnce) {
    HostScene scene;
    HostImportInterface ii(scene);
    ImpNode* a = ii.CreateNode();
    ImpNode* b = ii.CreateNode();
    ASSERT_NE(a->GetINode(), nullptr);
    a->SetName("first");
    // A null name is stored as "", as the check on the first scene node shows.
    b->SetName(nullptr);
    Matrix3 tm;
    tm.IdentityMatrix();
    tm.SetTrans(Point3(1, 2, 3));
    a->SetTransform(0, tm);
    TriObject object;
    a->Reference(&object);

    // Nodes() follows the order of AddNodeToScene calls, not creation order: b first, then a.
    EXPECT_EQ(ii.AddNodeToScene(b), 1);
    EXPECT_EQ(ii.AddNodeToScene(a), 1);
    // The add fails with 0 for a second add of the same node, for null, and for a node made by
    // another scene's interface.
    EXPECT_EQ(ii.AddNodeToScene(a), 0);
    EXPECT_EQ(ii.AddNodeToScene(nullptr), 0);
    HostScene other;
    HostImportInterface otherInterface(other);
    EXPECT_EQ(otherInterface.AddNodeToScene(a), 0);

    ASSERT_EQ(scene.Nodes().size(), 2u);
    EXPECT_EQ(scene.Nodes()[0], b->GetINode());
    EXPECT_STREQ(scene.Nodes()[0]->GetName(), "");
    const INode* node = scene.Nodes()[1];
    EXPECT_STREQ(node->GetName(), "first");
    EXPECT_EQ(node->GetNodeTM(0).GetTrans(), Point3(1, 2, 3));
    EXPECT_EQ(node->GetObjectRef(), &object);
    EXPECT_EQ(node->GetMtl(), nullptr);

    // Each RedrawViews call is counted on the scene.
    ii.RedrawViews();
    EXPECT_EQ(scene.RedrawCount(), 1);
}

TEST(Faults, NoTriObjectForChosenCalls) {
    HostScene scene;
    // Call indices are zero-based: the 2nd and 4th CreateNewTriObject calls return null, leaving 3
    // of 5 objects owned.
    scene.Faults().noTriObject = FailCalls({1, 3});
    ActiveSceneScope active(scene);
    const bool made[] = {CreateNewTriObject() != nullptr, CreateNewTriObject() != nullptr,
                         CreateNewTriObject() != nullptr, CreateNewTriObject() != nullptr,
                         CreateNewTriObject() != nullptr};
    EXPECT_TRUE(made[0]);
    EXPECT_FALSE(made[1]);
    EXPECT_TRUE(made[2]);
    EXPECT_FALSE(made[3]);
    EXPECT_TRUE(made[4]);
    EXPECT_EQ(scene.OwnedObjects(), 3u);
}

TEST(Faults, ImportNodeWithoutSceneNodeStillJoinsTheScene) {
    HostScene scene;
    // Only the first CreateNode call gets no INode. The import node still joins the scene and
    // carries its name.
    scene.Faults().noSceneNode = FailCalls({0});
    HostImportInterface ii(scene);
    ImpNode* hidden = ii.CreateNode();
    ImpNode* shown = ii.CreateNode();
    EXPECT_EQ(hidden->GetINode(), nullptr);
    EXPECT_NE(shown->GetINode(), nullptr);
    hidden->SetName("hidden");
    EXPECT_EQ(ii.AddNodeToScene(hidden), 1);
    ASSERT_EQ(scene.Nodes().size(), 1u);
    EXPECT_STREQ(scene.Nodes()[0]->GetName(), "hidden");
}

TEST(Faults, FailingMaterialAssignmentThrowsAndLeavesTheNodeAlone) {
    HostScene scene;
    // Every SetMtl throws HostError and leaves the node's material unchanged. Setting the fault
    // back to nullptr lets the next assignment succeed.
    scene.Faults().failSetMtl = FailAllCalls();
    ActiveSceneScope active(scene);
    HostImportInterface ii(scene);
    INode* node = ii.CreateNode()->GetINode();
    StdMat2* mtl = NewDefaultStdMat();
    EXPECT_THROW(node->SetMtl(mtl), HostError);
    EXPECT_EQ(node->GetMtl(), nullptr);
    scene.Faults().failSetMtl = nullptr;
    node->SetMtl(mtl);
    EXPECT_EQ(node->GetMtl(), mtl);
}

}  // namespace
