#pragma once

#include <string>

#include "util/result.h"

// How a plug-in library reaches the process: the system's loader, and its entry points by name
// (POSIX) or by ordinal (Windows, where the library exports them so). plugin_loader_posix.cpp
// and plugin_loader_win32.cpp.
namespace zarnok::plugin_client::plugin_loader {

// The library at `path` (a regular file), loaded; its handle.
[[nodiscard]] util::Result<void*> Open(const std::string& path);
void Close(void* library);
// The entry point of that name and ordinal; nullptr when the library has none.
void* Entry(void* library, const char* name, unsigned ordinal);

}  // namespace zarnok::plugin_client::plugin_loader
