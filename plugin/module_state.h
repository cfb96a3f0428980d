#pragma once

#include "platform/module.h"
#include "platform/win_types.h"

// Why the module entry is called.
using zarnok::platform::kProcessAttach;
using zarnok::platform::kProcessDetach;
using zarnok::platform::kThreadAttach;
using zarnok::platform::kThreadDetach;

// The module's instance handle, stored by the module entry on process attach.
extern HINSTANCE hInstance;

// The module entry. On Windows the system's loader calls it by this name.
#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved);
#else
BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);
#endif

// String `id` of the module's string table, in a module-wide buffer of 256 characters that the
// next call overwrites; nullptr before the module entry ran or when there is no such string.
const char* GetString(int id);
