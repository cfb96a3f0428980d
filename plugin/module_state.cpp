/*
 * Records the module's instance handle when the process loads the library, and loads string
 * resources through it into one shared buffer.
 */
#include "plugin/module_state.h"

#include "platform/module.h"

HINSTANCE hInstance = nullptr;

namespace {
char gStringBuffer[256];
}

BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == kProcessAttach) {
        hInstance = instance;
        zarnok::platform::DisableThreadNotifications(instance);
    }
    return TRUE;
}

// Each call overwrites the buffer, so a returned pointer holds only until the next call. It gives
// nullptr before the handle is set or when the string is missing or empty.
const char* GetString(int id) {
    if (hInstance == nullptr)
        return nullptr;
    const int length = zarnok::platform::LoadResourceString(hInstance, static_cast<UINT>(id),
                                                            gStringBuffer, sizeof gStringBuffer);
    return length > 0 ? gStringBuffer : nullptr;
}
