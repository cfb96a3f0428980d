/*
 * Answers dialogs from a fixed list of check-box texts and records every message box, echoing it
 * to a stream when one was given.
 */
#include "app/plugin_client/scripted_presenter.h"

#include <algorithm>

namespace zarnok::plugin_client {

bool ScriptedPresenter::Run(platform::DialogWindow& dialog) {
    const auto& controls = dialog.Template().controls;
    for (const platform::DialogControl& control : controls) {
        // A text must equal the control's text exactly; each matching check box is clicked once,
        // however often its text is listed.
        if (platform::IsCheckBox(control) &&
            std::find(tick_.begin(), tick_.end(), control.text) != tick_.end()) {
            dialog.Click(control.id);
        }
    }
    // Buttons are pressed in template order until one ends the dialog, so a button that leaves it
    // open is passed over and the next one tried.
    for (const platform::DialogControl& control : controls) {
        if (dialog.Ended())
            break;
        if (platform::IsPushButton(control))
            dialog.Click(control.id);
    }
    // A dialog that no button ends is closed, as a user would close its window.
    if (!dialog.Ended())
        dialog.CloseCommand();
    return true;
}

int ScriptedPresenter::ShowMessage(HWND, std::string_view text, std::string_view caption, UINT) {
    // Recorded even without a stream, so LastMessage works in silent runs; the answer is 1 in both
    // cases.
    lastMessage_ = text;
    if (out_ == nullptr)
        return 1;
    std::fprintf(out_, "%.*s\n%.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(out_);
    return 1;
}

}  // namespace zarnok::plugin_client
