#pragma once

#include <cstdint>
#include <span>

#include "platform/win_types.h"

namespace platform {

// Resource data a module carries: dialog templates and its string table. On Windows they are
// compiled into the library; elsewhere the module registers them when it is loaded.
struct DialogControl {
    int id;
    const char* windowClass;  // "STATIC", "BUTTON"
    DWORD style;
    short x, y, width, height;  // dialog units
    const char* text;
};

struct DialogTemplate {
    int id;
    DWORD style;
    DWORD exStyle;
    short x, y, width, height;
    const char* caption;
    const char* fontName;
    int fontPointSize;
    std::span<const DialogControl> controls;
};

struct StringResource {
    UINT id;
    const char* text;
};

struct ModuleResources {
    std::span<const DialogTemplate> dialogs;
    std::span<const StringResource> strings;
};

}  // namespace platform
