#pragma once

#include <cstring>

#include "platform/resources.h"

namespace zarnok {

// Button kinds, from the low bits of a button's style (values of the Windows API).
inline bool IsButtonOfKind(const platform::DialogControl& control, DWORD kind) {
    return std::strcmp(control.windowClass, "BUTTON") == 0 && (control.style & 0x0F) == kind;
}
inline bool IsCheckBox(const platform::DialogControl& c) {
    return IsButtonOfKind(c, 0x02) || IsButtonOfKind(c, 0x03);
}
inline bool IsPushButton(const platform::DialogControl& c) {
    return IsButtonOfKind(c, 0x00) || IsButtonOfKind(c, 0x01);
}
inline bool IsGroupBox(const platform::DialogControl& c) {
    return IsButtonOfKind(c, 0x07);
}

}  // namespace zarnok
