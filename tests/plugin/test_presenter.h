#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

// Presents dialogs by running a script on them, and records message boxes.
struct TestPresenter : zarnok::platform::DialogPresenter {
    std::function<void(zarnok::platform::DialogWindow&)> script;
    bool canShow = true;
    int dialogsShown = 0;
    bool lastDialogCentred = false;
    std::vector<UINT> checkStatesSeen;  // the check box state each dialog opened with
    struct Message {
        HWND owner;
        std::string text, caption;
        UINT flags;
    };
    std::vector<Message> messages;

    bool Run(zarnok::platform::DialogWindow& dialog) override {
        if (!canShow)
            return false;
        ++dialogsShown;
        lastDialogCentred = dialog.Centred();
        checkStatesSeen.push_back(dialog.CheckState(1001));
        if (script)
            script(dialog);
        return true;
    }
    int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                    UINT flags) override {
        messages.push_back({owner, std::string(text), std::string(caption), flags});
        return 1;
    }
};

// Installs a presenter for the lifetime of the scope.
using PresenterScope = zarnok::platform::DialogPresenterScope;
