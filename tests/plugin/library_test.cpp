/*
 * Loads the built plug-in as a shared library and checks, through symbols found by name, that the
 * six library entry points are exported and two other names are not. It then walks the path the
 * host takes: description, class count, version, initialisation, the class descriptor, creating an
 * importer and deleting it, and shutdown. The Library object owns the handle, so every function
 * pointer taken from it is valid only while that object lives.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/plugin_frame.h"

namespace {

// The library as the host sees it: loaded at run time, six entry points by name.
struct Library {
    // The handle is null if loading fails, and the test then reports the reason through dlerror;
    // RTLD_NOW resolves every symbol during the load, so an unresolved dependency fails here
    // rather than at a later call.
    void* handle = dlopen(ZARNOK_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle)
            dlclose(handle);
    }
    // dlsym returns null for a name it cannot find, so a null result is how the tests detect that
    // an entry point is absent.
    template <class F>
    F Get(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

TEST(PluginLibrary, ExportsTheSixEntryPoints) {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    const auto description = library.Get<const char* (*)()>("LibDescription");
    const auto numberClasses = library.Get<int (*)()>("LibNumberClasses");
    const auto classDesc = library.Get<ClassDesc* (*)(int)>("LibClassDesc");
    const auto version = library.Get<DWORD (*)()>("LibVersion");
    const auto initialize = library.Get<int (*)()>("LibInitialize");
    const auto shutdown = library.Get<int (*)()>("LibShutdown");
    ASSERT_TRUE(description && numberClasses && classDesc && version && initialize && shutdown);
    // Nothing else is visible.
    EXPECT_EQ(library.Get<void*>("GetString"), nullptr);
    EXPECT_EQ(library.Get<void*>("DllMain"), nullptr);

    EXPECT_STREQ(description(), "Zarnok Mesh Import plugin by Pelmor");
    EXPECT_EQ(numberClasses(), 1);
    EXPECT_EQ(version(), 0x23281500u);
    EXPECT_EQ(initialize(), 1);
    ClassDesc* descriptor = classDesc(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(classDesc(0), descriptor);
    EXPECT_EQ(classDesc(1), nullptr);
    EXPECT_EQ(descriptor->SuperClassID(), 0xA10u);
    EXPECT_STREQ(descriptor->ClassName(), "MeshImport");
    EXPECT_NE(descriptor->HInstance(), nullptr);

    // The descriptor's Create result is cast to the importer interface, as the host does; Ext
    // counts from zero and gives an empty string past the last extension.
    auto* importer = static_cast<SceneImport*>(descriptor->Create(FALSE));
    ASSERT_NE(importer, nullptr);
    EXPECT_STREQ(importer->Ext(0), "model");
    EXPECT_STREQ(importer->Ext(1), "mesh");
    EXPECT_STREQ(importer->Ext(2), "");
    delete importer;  // the program deletes what the plug-in made
    EXPECT_EQ(shutdown(), 1);
}

}  // namespace
