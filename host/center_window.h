#pragma once

#include "platform/dialogs.h"

// Centres a dialog on its parent window, as plug-ins do when their dialog opens.
inline void CenterWindow(HWND dialog, HWND parent) {
    zarnok::platform::CentreDialog(dialog, parent);
}
