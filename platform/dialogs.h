#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/resources.h"
#include "platform/win_types.h"

namespace zarnok::platform {

// Window messages a dialog procedure receives; the values are those of the Windows API.
inline constexpr UINT kMsgClose = 0x0010;
inline constexpr UINT kMsgInitDialog = 0x0110;
inline constexpr UINT kMsgCommand = 0x0111;
inline constexpr int kIdOk = 1;      // command sent by the Enter key when no button is default
inline constexpr int kIdCancel = 2;  // command sent by the Escape key
inline constexpr UINT kButtonClicked = 0;
inline constexpr UINT kUnchecked = 0;
inline constexpr UINT kChecked = 1;
inline constexpr UINT kMessageBoxOk = 0x00;
inline constexpr UINT kMessageBoxIconInformation = 0x40;

inline WPARAM MakeCommand(int controlId, UINT notification) {
    return (static_cast<WPARAM>(notification & 0xFFFF) << 16) |
           static_cast<WPARAM>(static_cast<UINT>(controlId) & 0xFFFF);
}

using DialogProc = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A modal dialog while it runs: the template it was made from, its controls' check states, and
// the end-dialog result. The presenter drives it by sending messages.
class ZARNOK_API DialogWindow {
public:
    DialogWindow(const DialogTemplate& dialogTemplate, HWND owner, DialogProc proc, LPARAM param);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    HWND Handle() const;
    const DialogTemplate& Template() const { return template_; }
    HWND Owner() const { return owner_; }
    LPARAM CreationParam() const { return param_; }

    INT_PTR Send(UINT message, WPARAM wParam, LPARAM lParam);
    // A click on a control: an automatic check box toggles first, then the control's command
    // goes to the procedure.
    void Click(int controlId);
    void PressEnter() { Send(kMsgCommand, MakeCommand(kIdOk, kButtonClicked), 0); }
    void PressEscape() { Send(kMsgCommand, MakeCommand(kIdCancel, kButtonClicked), 0); }
    void CloseCommand() { Send(kMsgClose, 0, 0); }

    UINT CheckState(int controlId) const;
    void SetCheckState(int controlId, UINT state);
    void End(INT_PTR result);
    bool Ended() const { return ended_; }
    INT_PTR Result() const { return result_; }
    bool Centred() const { return centred_; }
    void SetCentred() { centred_ = true; }

private:
    const DialogTemplate& template_;
    HWND owner_;
    DialogProc proc_;
    LPARAM param_;
    std::vector<std::pair<int, UINT>> checks_;
    bool ended_ = false;
    bool centred_ = false;
    INT_PTR result_ = 0;
};

// What the program that hosts the plug-ins supplies to show dialogs and message boxes.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Runs the dialog until it ends and returns true, or returns false when it cannot be shown.
    virtual bool Run(DialogWindow& dialog) = 0;
    virtual int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                            UINT flags) = 0;
};

// Makes `presenter` the one that shows dialogs and message boxes for the scope's lifetime, then
// restores the one before, however the scope is left.
class ZARNOK_API DialogPresenterScope {
public:
    explicit DialogPresenterScope(DialogPresenter& presenter);
    ~DialogPresenterScope();
    DialogPresenterScope(const DialogPresenterScope&) = delete;
    DialogPresenterScope& operator=(const DialogPresenterScope&) = delete;

private:
    DialogPresenter* previous_;
};

// Creates dialog `templateId` of `module` and runs it modally; the procedure receives the
// initialisation message first. Returns the value given to EndDialog, or -1 when no dialog can
// be shown (no such template, or nothing to present it).
ZARNOK_API INT_PTR ShowModalDialog(HINSTANCE module, int templateId, HWND owner, DialogProc proc,
                                   LPARAM param);
ZARNOK_API void EndDialog(HWND dialog, INT_PTR result);
ZARNOK_API UINT IsDialogButtonChecked(HWND dialog, int controlId);
ZARNOK_API void CentreDialog(HWND dialog, HWND parent);
ZARNOK_API HWND ActiveWindow();
ZARNOK_API HWND ParentWindow(HWND window);
// Shows a message box; 0 when none can be shown, else the button chosen (1 for OK).
ZARNOK_API int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT flags);

}  // namespace zarnok::platform
