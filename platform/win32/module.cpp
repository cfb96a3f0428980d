#include "platform/module.h"

// A module's resources are compiled into it: the system finds them by its instance handle, so
// nothing is registered.
namespace zarnok::platform {

void RegisterModuleResources(HINSTANCE, const ModuleResources*) {}

void UnregisterModuleResources(HINSTANCE) {}

const ModuleResources* FindModuleResources(HINSTANCE) {
    return nullptr;
}

HINSTANCE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(address), &module))
        return nullptr;
    return module;
}

int LoadResourceString(HINSTANCE module, UINT id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    if (module == nullptr)
        return 0;
    return LoadStringA(module, id, buffer, size);
}

void DisableThreadNotifications(HINSTANCE module) {
    DisableThreadLibraryCalls(module);
}

}  // namespace zarnok::platform
