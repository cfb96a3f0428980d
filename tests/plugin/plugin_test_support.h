#pragma once

#include "platform/module.h"
#include "plugin/exports.h"
#include "plugin/module_state.h"
#include "resources/import_resources.h"

// Does what loading the library does: registers its resources and runs its module entry.
inline HINSTANCE EnterModule() {
    const HINSTANCE instance =
        zarnok::platform::ModuleOf(reinterpret_cast<const void*>(&LibVersion));
    zarnok::platform::RegisterModuleResources(instance, &kImportResources);
    DllMain(instance, kProcessAttach, nullptr);
    return instance;
}
