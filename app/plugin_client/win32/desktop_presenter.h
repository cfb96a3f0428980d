#pragma once

#include "platform/dialogs.h"

namespace zarnok::plugin_client {

// Windows: shows a plug-in's dialog as its own window on the desktop and runs it until it ends,
// as the system runs a modal dialog (its owner disabled meanwhile; Tab, Enter and Escape work as
// in any dialog); message boxes are the system's.
class DesktopPresenter : public platform::DialogPresenter {
public:
    bool Run(platform::DialogWindow& dialog) override;
    int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                    UINT flags) override;
};

}  // namespace zarnok::plugin_client
