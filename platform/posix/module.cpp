/*
 * Keeps a process-wide list pairing module handles with the resource tables registered for them,
 * and serves string lookups from it. ModuleOf maps any address inside a loaded module to that
 * module's load address, used as its handle.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace zarnok::platform {
namespace {

std::vector<std::pair<HINSTANCE, const ModuleResources*>>& Registry() {
    static std::vector<std::pair<HINSTANCE, const ModuleResources*>> modules;
    return modules;
}

}  // namespace

void RegisterModuleResources(HINSTANCE module, const ModuleResources* resources) {
    // Removing any earlier entry first keeps at most one entry per handle, so registering again
    // replaces the old tables.
    UnregisterModuleResources(module);
    Registry().emplace_back(module, resources);
}

void UnregisterModuleResources(HINSTANCE module) {
    auto& modules = Registry();
    std::erase_if(modules, [module](const auto& entry) { return entry.first == module; });
}

const ModuleResources* FindModuleResources(HINSTANCE module) {
    for (const auto& [handle, resources] : Registry()) {
        if (handle == module)
            return resources;
    }
    return nullptr;
}

HINSTANCE ModuleOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0)
        return nullptr;
    // The load address identifies the module, as an instance handle does on Windows.
    return static_cast<HINSTANCE>(info.dli_fbase);
}

// Copies the first string with a matching id, cut to size - 1 bytes and terminated, and returns
// its length: size 4 and "Cancel" give "Can" and 3. An unregistered module or unknown id leaves
// the buffer empty and returns 0.
int LoadResourceString(HINSTANCE module, UINT id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    const ModuleResources* resources = module != nullptr ? FindModuleResources(module) : nullptr;
    if (resources == nullptr)
        return 0;
    for (const StringResource& entry : resources->strings) {
        if (entry.id != id)
            continue;
        const std::size_t length =
            std::min(std::strlen(entry.text), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, entry.text, length);
        buffer[length] = '\0';
        return static_cast<int>(length);
    }
    return 0;
}

void DisableThreadNotifications(HINSTANCE) {}

}  // namespace zarnok::platform
