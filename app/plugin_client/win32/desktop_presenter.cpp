/*
 * Runs a plug-in dialog window as a modal loop on the Windows message queue and shows message
 * boxes with MessageBoxA; it also makes this presenter the interactive one.
 */
#include <string>

#include "app/plugin_client/interactive_presenter.h"
#include "app/plugin_client/win32/desktop_presenter.h"

namespace zarnok::plugin_client {

bool DesktopPresenter::Run(platform::DialogWindow& dialog) {
    HWND window = dialog.Handle();
    HWND owner = dialog.Owner();
    // EnableWindow returns nonzero when the window was already disabled, so `disabled` is true
    // only when the owner was enabled and this call disabled it; only then is it enabled again at
    // the end.
    const bool disabled = owner != nullptr && IsWindowEnabled(owner) && !EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    MSG message{};
    while (!dialog.Ended()) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        // GetMessageA answers 0 for WM_QUIT and -1 on error; both end the loop, and Run then
        // answers whether the dialog itself ended.
        if (got <= 0) {
            // A quit message belongs to whoever runs the loop outside this one.
            if (got == 0)
                PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // IsDialogMessageA gives Tab, Enter and Escape their dialog meaning; any message it does
        // not take is translated and dispatched as usual.
        if (!IsDialogMessageA(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (disabled)
        EnableWindow(owner, TRUE);
    return dialog.Ended();
}

int DesktopPresenter::ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                                  UINT flags) {
    // The copies give the ANSI call null-terminated strings; the answer is the system's code for
    // the button chosen.
    return MessageBoxA(owner, std::string(text).c_str(), std::string(caption).c_str(), flags);
}

}  // namespace zarnok::plugin_client

namespace zarnok::plugin_client {

// The dialog is a window on the desktop: it needs no terminal.
bool CanShowDialogs() {
    return true;
}

std::unique_ptr<platform::DialogPresenter> MakeInteractivePresenter() {
    return std::make_unique<DesktopPresenter>();
}

}  // namespace zarnok::plugin_client
