#pragma once

#include "platform/dialogs.h"

// The presenter that platform/dialogs.cpp keeps for each system's dialog calls
// (platform/posix/dialogs.cpp, platform/win32/dialogs.cpp).
namespace zarnok::platform {

// The presenter of the innermost DialogPresenterScope, or null.
DialogPresenter* CurrentPresenter();

// Supplied by each system: a message box when no presenter shows one; 0 when none can be shown.
int ShowSystemMessageBox(HWND owner, const char* text, const char* caption, UINT flags);

}  // namespace zarnok::platform
