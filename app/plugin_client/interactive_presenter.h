#pragma once

#include <memory>

#include "platform/dialogs.h"

namespace zarnok::plugin_client {

// Whether dialogs can be shown to the user: on a terminal on both standard input and output
// (POSIX systems), on the desktop (Windows).
bool CanShowDialogs();

// The presenter that shows dialogs to the user: full-screen in the terminal, or as the plug-in's
// own window on the desktop.
std::unique_ptr<platform::DialogPresenter> MakeInteractivePresenter();

}  // namespace zarnok::plugin_client
