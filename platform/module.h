#pragma once

#include <string>

#include "platform/export.h"
#include "platform/resources.h"
#include "platform/win_types.h"

namespace zarnok::platform {

// Why a module entry is called; the values are those of the Windows API.
inline constexpr DWORD kProcessDetach = 0;
inline constexpr DWORD kProcessAttach = 1;
inline constexpr DWORD kThreadAttach = 2;
inline constexpr DWORD kThreadDetach = 3;

// Makes a module's resources known under its instance handle (done by the module's load glue).
ZARNOK_API void RegisterModuleResources(HINSTANCE module, const ModuleResources* resources);
ZARNOK_API void UnregisterModuleResources(HINSTANCE module);
ZARNOK_API const ModuleResources* FindModuleResources(HINSTANCE module);

// The instance handle of the module that contains `address`.
ZARNOK_API HINSTANCE ModuleOf(const void* address);

// Copies string `id` of the module's string table into `buffer` (at most `size` characters with
// the terminator) and returns its length; 0 when the module or the string is unknown.
ZARNOK_API int LoadResourceString(HINSTANCE module, UINT id, char* buffer, int size);

// Asks not to be told of threads starting and ending (a no-op where there are no such calls).
ZARNOK_API void DisableThreadNotifications(HINSTANCE module);

}  // namespace zarnok::platform
