#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/win_types.h"

namespace zarnok::platform {

// Resource data a module carries: dialog templates and its string table. On Windows they are
// compiled into the library; elsewhere the module registers them when it is loaded.
struct DialogControl {
    int id;
    const char* windowClass;  // "STATIC", "BUTTON"
    DWORD style;
    short x, y, width, height;  // dialog units
    const char* text;
};

// Style bits of dialogs and their controls, with the values of the Windows API.
inline constexpr DWORD kStyleChild = 0x40000000;
inline constexpr DWORD kStyleVisible = 0x10000000;
inline constexpr DWORD kStyleGroup = 0x00020000;
inline constexpr DWORD kStyleTabStop = 0x00010000;
inline constexpr DWORD kStaticCentre = 0x0001;
// A button's kind is the low four bits of its style.
inline constexpr DWORD kButtonKindMask = 0x000F;
inline constexpr DWORD kPushButton = 0x0000;
inline constexpr DWORD kDefaultPushButton = 0x0001;
inline constexpr DWORD kCheckBox = 0x0002;
inline constexpr DWORD kAutoCheckBox = 0x0003;
inline constexpr DWORD kGroupBox = 0x0007;

inline bool IsButtonOfKind(const DialogControl& control, DWORD kind) {
    return std::strcmp(control.windowClass, "BUTTON") == 0 &&
           (control.style & kButtonKindMask) == kind;
}
inline bool IsCheckBox(const DialogControl& control) {
    return IsButtonOfKind(control, kCheckBox) || IsButtonOfKind(control, kAutoCheckBox);
}
inline bool IsPushButton(const DialogControl& control) {
    return IsButtonOfKind(control, kPushButton) || IsButtonOfKind(control, kDefaultPushButton);
}
inline bool IsGroupBox(const DialogControl& control) {
    return IsButtonOfKind(control, kGroupBox);
}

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

}  // namespace zarnok::platform
