#pragma once

#include "platform/win_types.h"

// Why the module entry is called; the values are those of the Windows API.
inline constexpr DWORD kProcessDetach = 0;
inline constexpr DWORD kProcessAttach = 1;
inline constexpr DWORD kThreadAttach = 2;
inline constexpr DWORD kThreadDetach = 3;

// The module's instance handle, stored by the module entry on process attach.
extern HINSTANCE hInstance;

// The module entry.
BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);

// String `id` of the module's string table, in a module-wide buffer of 256 characters that the
// next call overwrites; nullptr before the module entry ran or when there is no such string.
const char* GetString(int id);
