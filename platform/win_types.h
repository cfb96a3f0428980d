#pragma once

#include <cstdint>

// The handful of platform value types that the host's plug-in interface is written in. On
// Windows they come from the platform's own headers.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
using BOOL = int;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using INT_PTR = std::intptr_t;
using HWND = struct HostWindow*;
using HINSTANCE = struct HostModule*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#endif
