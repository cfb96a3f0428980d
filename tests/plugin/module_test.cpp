/*
 * Calls the plug-in's exported functions directly in the test process after EnterModule has
 * registered its resources and run the module entry. The first test checks their answers with the
 * stored instance handle cleared and then set, plus what a thread-attach notification does; the
 * second checks every property of the single class descriptor and of the importer it creates.
 * hInstance is module-wide state shared by both tests, so the first restores it after clearing it.
 */
#include <gtest/gtest.h>

#include "host/plugin_frame.h"
#include "host/sdk_version.h"
#include "platform/module.h"
#include "plugin/exports.h"
#include "plugin/mesh_import.h"
#include "plugin/module_state.h"
#include "resources/import_resources.h"
#include "tests/plugin/plugin_test_support.h"

namespace {

TEST(Module, AnswersBeforeAndAfterTheModuleEntry) {
    // Before the module entry has stored the instance handle, there are no strings.
    const HINSTANCE stored = hInstance;
    hInstance = nullptr;
    EXPECT_EQ(LibDescription(), nullptr);
    EXPECT_EQ(GetString(3), nullptr);
    hInstance = stored;

    const HINSTANCE instance = EnterModule();
    EXPECT_EQ(hInstance, instance);
    EXPECT_STREQ(LibDescription(), "Zarnok Mesh Import plugin by Pelmor");
    EXPECT_EQ(GetString(99), nullptr);

    EXPECT_EQ(LibNumberClasses(), 1);
    EXPECT_EQ(LibVersion(), 0x23281500u);
    EXPECT_EQ(LibInitialize(), 1);
    EXPECT_EQ(LibShutdown(), 1);
    // A thread-attach notification returns true and leaves the stored handle unchanged.
    EXPECT_TRUE(DllMain(instance, kThreadAttach, nullptr));
    EXPECT_EQ(hInstance, instance);
}

TEST(Module, ClassDescriptor) {
    EnterModule();
    ClassDesc* descriptor = LibClassDesc(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(LibClassDesc(0), descriptor);
    EXPECT_EQ(LibClassDesc(1), nullptr);
    EXPECT_EQ(LibClassDesc(-1), nullptr);
    EXPECT_EQ(descriptor->IsPublic(), 1);
    EXPECT_EQ(descriptor->SuperClassID(), 0xA10u);
    EXPECT_STREQ(descriptor->ClassName(), "MeshImport");
    EXPECT_STREQ(descriptor->Category(), "import");
    EXPECT_STREQ(descriptor->InternalName(), "MeshImport");
    EXPECT_EQ(descriptor->HInstance(), hInstance);
    // The host tells plug-in classes apart by this pair, fixed for good.
    EXPECT_EQ(descriptor->ClassID(), Class_ID(0x5A524B4D, 0x4D494D50));

    auto* importer = static_cast<SceneImport*>(descriptor->Create(FALSE));
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(importer->ExtCount(), 2);
    EXPECT_STREQ(importer->Ext(0), "model");
    EXPECT_STREQ(importer->Ext(1), "mesh");
    // Every index other than 0 and 1, whether negative, just past the end or far out of range,
    // yields an empty string rather than failing.
    for (int outside : {-1000000, -1, 2, 3, 1000000})
        EXPECT_STREQ(importer->Ext(outside), "");
    EXPECT_STREQ(importer->LongDesc(), "Zarnok Model File");
    EXPECT_STREQ(importer->ShortDesc(), "Zarnok Model");
    EXPECT_STREQ(importer->AuthorName(), "Pelmor");
    EXPECT_STRNE(importer->CopyrightMessage(), "");
    EXPECT_STREQ(importer->OtherMessage1(), "");
    EXPECT_STREQ(importer->OtherMessage2(), "");
    EXPECT_EQ(importer->Version(), 110u);
    EXPECT_EQ(importer->ZoomExtents(), -1);
    // Called with a null owner window only to show that the call returns.
    importer->ShowAbout(nullptr);
    delete importer;  // through the virtual destructor, on the host heap
}

}  // namespace
