#pragma once

#include "platform/export.h"
#include "platform/win_types.h"

class ClassDesc;

// The library's entry points, looked up by the host by name.
extern "C" {
ZARNOK_API const char* LibDescription();
ZARNOK_API int LibNumberClasses();
ZARNOK_API ClassDesc* LibClassDesc(int i);
ZARNOK_API DWORD LibVersion();
ZARNOK_API int LibInitialize();
ZARNOK_API int LibShutdown();
}
