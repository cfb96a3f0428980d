#pragma once

#include "platform/dialogs.h"

namespace zarnok::plugin_client {

// Shows dialogs full-screen in the terminal (newt) and message boxes on standard output,
// waiting for Enter. Keys: Tab moves between controls, Space toggles a check box, Enter or
// Space presses a button, F10 closes the window (its close command); Escape and Enter elsewhere
// go to the dialog as the usual cancel and OK commands.
class TerminalPresenter : public platform::DialogPresenter {
public:
    bool Run(platform::DialogWindow& dialog) override;
    int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                    UINT flags) override;
};

}  // namespace zarnok::plugin_client
