#include "platform/module.h"
#include "plugin/module_state.h"
#include "resources/import_resources.h"

// Without a loader that calls a module entry, the library calls its own when it is loaded and
// unloaded, after making its resources known under its instance handle.
namespace {

[[gnu::constructor]] void OnLibraryLoad() {
    const HINSTANCE instance =
        zarnok::platform::ModuleOf(reinterpret_cast<const void*>(&OnLibraryLoad));
    zarnok::platform::RegisterModuleResources(instance, &kImportResources);
    DllMain(instance, kProcessAttach, nullptr);
}

[[gnu::destructor]] void OnLibraryUnload() {
    DllMain(hInstance, kProcessDetach, nullptr);
    zarnok::platform::UnregisterModuleResources(hInstance);
}

}  // namespace
