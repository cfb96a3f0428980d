#include "platform/dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_presenter.h"

namespace zarnok::platform {
namespace {

// The manifest of a module's activation context: resource 2 of type RT_MANIFEST, the one that
// isolation-aware calls look for.
constexpr WORD kIsolationManifestId = 2;

// Activation contexts made from module manifests, each on first use and released when the
// library that holds this code is unloaded. A module without a manifest gets none
// (INVALID_HANDLE_VALUE) and shows its dialogs without one.
class ModuleContexts {
public:
    ~ModuleContexts() {
        for (const auto& [module, context] : contexts_) {
            if (context != INVALID_HANDLE_VALUE)
                ReleaseActCtx(context);
        }
    }

    // The module's context, INVALID_HANDLE_VALUE for none, or nullptr when it cannot be made.
    HANDLE Find(HINSTANCE module) {
        for (const auto& [known, context] : contexts_) {
            if (known == module)
                return context;
        }
        char file[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(module, file, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return nullptr;
        ACTCTXA request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
        request.lpSource = file;
        request.hModule = module;
        request.lpResourceName = MAKEINTRESOURCEA(kIsolationManifestId);
        HANDLE context = CreateActCtxA(&request);
        if (context == INVALID_HANDLE_VALUE) {
            switch (GetLastError()) {
                case ERROR_RESOURCE_DATA_NOT_FOUND:
                case ERROR_RESOURCE_TYPE_NOT_FOUND:
                case ERROR_RESOURCE_NAME_NOT_FOUND:
                    break;  // no manifest: remembered as no context
                default:
                    return nullptr;
            }
        }
        contexts_.emplace_back(module, context);
        return context;
    }

private:
    std::vector<std::pair<HINSTANCE, HANDLE>> contexts_;
};

ModuleContexts gContexts;

// Windows calls dialog procedures with its own calling convention; the importer's procedure is
// a plain function. The trampoline keeps the call's procedure and parameter with the window.
struct DialogCall {
    DialogProc proc;
    LPARAM param;
};

INT_PTR CALLBACK Trampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* call = reinterpret_cast<const DialogCall*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(call));
        return call->proc(dialog, message, wParam, call->param);
    }
    const auto* call = reinterpret_cast<const DialogCall*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Messages that come before the initialisation message (the font's) stay the system's.
    if (call == nullptr)
        return FALSE;
    return call->proc(dialog, message, wParam, lParam);
}

// The dialogs a presenter runs, by window: the window ends through its DialogWindow then.
std::vector<std::pair<HWND, DialogWindow*>> gPresented;

DialogWindow* Presented(HWND window) {
    for (const auto& [known, dialog] : gPresented) {
        if (known == window)
            return dialog;
    }
    return nullptr;
}

// A dialog template of a module, copied so that it can be made hidden: the presenter decides
// whether it is shown. Extended templates start with version 1 and 0xFFFF, their style at
// byte 12; classic ones start with the style.
std::vector<DWORD> HiddenTemplate(HINSTANCE module, int templateId) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(templateId), RT_DIALOG);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    // A template is a few hundred bytes; anything past 64 KiB is not one.
    if (bytes == nullptr || size < 16 || size > 0x10000)
        return {};
    std::vector<DWORD> copy((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    std::memcpy(copy.data(), bytes, size);
    const auto* words = reinterpret_cast<const WORD*>(copy.data());
    DWORD& style = (words[0] == 1 && words[1] == 0xFFFF) ? copy[3] : copy[0];
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    return copy;
}

// The template as the presenter reads it, taken from the dialog's window and its controls; the
// texts are kept here, the template points into them.
class WindowTemplate {
public:
    WindowTemplate(HWND dialog, int templateId) {
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            Control& control = controls_.emplace_back();
            control.windowClass = Text(child, true);
            control.text = Text(child, false);
            control.entry.id = GetDlgCtrlID(child);
            control.entry.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
            const RECT box = DialogUnits(dialog, child);
            control.entry.x = static_cast<short>(box.left);
            control.entry.y = static_cast<short>(box.top);
            control.entry.width = static_cast<short>(box.right - box.left);
            control.entry.height = static_cast<short>(box.bottom - box.top);
        }
        for (Control& control : controls_) {
            control.entry.windowClass = control.windowClass.c_str();
            control.entry.text = control.text.c_str();
            entries_.push_back(control.entry);
        }
        caption_ = Text(dialog, false);
        LOGFONTA font{};
        const auto handle = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        if (handle != nullptr && GetObjectA(handle, sizeof font, &font) != 0)
            fontName_ = font.lfFaceName;
        const RECT box = DialogUnits(dialog, dialog);
        template_ = DialogTemplate{templateId,
                                   static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)),
                                   static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE)),
                                   0,
                                   0,
                                   static_cast<short>(box.right - box.left),
                                   static_cast<short>(box.bottom - box.top),
                                   caption_.c_str(),
                                   fontName_.c_str(),
                                   font.lfHeight < 0 ? -font.lfHeight : font.lfHeight,
                                   entries_};
    }

    const DialogTemplate& Get() const { return template_; }

private:
    struct Control {
        DialogControl entry{};
        std::string windowClass;
        std::string text;
    };

    // A window's text, or its class in the template's upper case ("BUTTON").
    static std::string Text(HWND window, bool ofClass) {
        char text[256] = {};
        const int length = ofClass ? GetClassNameA(window, text, sizeof text)
                                   : GetWindowTextA(window, text, sizeof text);
        std::string out(text, std::max(length, 0));
        if (ofClass)
            std::transform(out.begin(), out.end(), out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return out;
    }

    // A window's place in the dialog's client area, in dialog units.
    static RECT DialogUnits(HWND dialog, HWND window) {
        RECT box{};
        GetWindowRect(window, &box);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        RECT unit{0, 0, 4, 8};
        MapDialogRect(dialog, &unit);
        const LONG across = std::max<LONG>(unit.right, 1);
        const LONG down = std::max<LONG>(unit.bottom, 1);
        return {box.left * 4 / across, box.top * 8 / down, box.right * 4 / across,
                box.bottom * 8 / down};
    }

    std::vector<Control> controls_;
    std::vector<DialogControl> entries_;
    std::string caption_;
    std::string fontName_;
    DialogTemplate template_{};
};

// Creates the dialog hidden and has the presenter run it; the module's activation context is
// active meanwhile, as for a modal dialog.
INT_PTR PresentDialog(DialogPresenter& presenter, HINSTANCE module, int templateId, HWND owner,
                      DialogCall& call) {
    const std::vector<DWORD> hidden = HiddenTemplate(module, templateId);
    if (hidden.empty())
        return -1;
    HWND window =
        CreateDialogIndirectParamA(module, reinterpret_cast<const DLGTEMPLATE*>(hidden.data()),
                                   owner, Trampoline, reinterpret_cast<LPARAM>(&call));
    if (window == nullptr)
        return -1;
    const WindowTemplate shape(window, templateId);
    INT_PTR result = -1;
    {
        DialogWindow dialog(shape.Get(), owner, call.proc, call.param);
        gPresented.emplace_back(window, &dialog);
        if (presenter.Run(dialog))
            result = dialog.Result();
        std::erase(gPresented, std::pair<HWND, DialogWindow*>(window, &dialog));
    }
    DestroyWindow(window);
    return result;
}

}  // namespace

// A presented dialog's window is the one its controls live in: the check boxes' states are the
// controls' own, and the procedure receives what is sent through the dialog manager.
DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, HWND owner, DialogProc proc,
                           LPARAM param)
    : template_(dialogTemplate), owner_(owner), proc_(proc), param_(param) {}

DialogWindow::~DialogWindow() = default;

HWND DialogWindow::Handle() const {
    for (const auto& [window, dialog] : gPresented) {
        if (dialog == this)
            return window;
    }
    return nullptr;
}

INT_PTR DialogWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (ended_)
        return 0;
    return SendMessageA(Handle(), message, wParam, lParam);
}

void DialogWindow::Click(int controlId) {
    HWND control = GetDlgItem(Handle(), controlId);
    if (control == nullptr || ended_)
        return;
    if ((GetWindowLongA(control, GWL_STYLE) & kButtonKindMask) == kAutoCheckBox)
        SetCheckState(controlId, CheckState(controlId) == kChecked ? kUnchecked : kChecked);
    Send(kMsgCommand, MakeCommand(controlId, kButtonClicked), reinterpret_cast<LPARAM>(control));
}

UINT DialogWindow::CheckState(int controlId) const {
    return ::IsDlgButtonChecked(Handle(), controlId);
}

void DialogWindow::SetCheckState(int controlId, UINT state) {
    CheckDlgButton(Handle(), controlId, state);
}

void DialogWindow::End(INT_PTR result) {
    ended_ = true;
    result_ = result;
    ShowWindow(Handle(), SW_HIDE);
}

INT_PTR ShowModalDialog(HINSTANCE module, int templateId, HWND owner, DialogProc proc,
                        LPARAM param) {
    if (proc == nullptr)
        return -1;
    // The module's activation context is active while the dialog runs, so its controls are
    // those its manifest asks for; without it the dialog is not shown.
    HANDLE context = gContexts.Find(module);
    if (context == nullptr)
        return -1;
    ULONG_PTR cookie = 0;
    const bool activated = context != INVALID_HANDLE_VALUE;
    if (activated && !ActivateActCtx(context, &cookie))
        return -1;
    DialogCall call{proc, param};
    DialogPresenter* presenter = CurrentPresenter();
    const INT_PTR result = presenter != nullptr
                               ? PresentDialog(*presenter, module, templateId, owner, call)
                               : DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner,
                                                 Trampoline, reinterpret_cast<LPARAM>(&call));
    if (activated)
        DeactivateActCtx(0, cookie);
    return result;
}

void EndDialog(HWND dialog, INT_PTR result) {
    if (DialogWindow* presented = Presented(dialog))
        presented->End(result);
    else
        ::EndDialog(dialog, result);
}

UINT IsDialogButtonChecked(HWND dialog, int controlId) {
    return ::IsDlgButtonChecked(dialog, controlId);
}

void CentreDialog(HWND dialog, HWND parent) {
    RECT box{};
    RECT over{};
    if (!GetWindowRect(dialog, &box))
        return;
    // Without a parent (or a visible one), the dialog is centred on the desktop's work area.
    if (parent == nullptr || !IsWindowVisible(parent) || !GetWindowRect(parent, &over))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
    const LONG width = box.right - box.left;
    const LONG height = box.bottom - box.top;
    const LONG x = over.left + (over.right - over.left - width) / 2;
    const LONG y = over.top + (over.bottom - over.top - height) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND ActiveWindow() {
    return GetActiveWindow();
}

HWND ParentWindow(HWND window) {
    return GetParent(window);
}

// The desktop host presents no dialogs itself: its message boxes are the system's.
int ShowSystemMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    return MessageBoxA(owner, text, caption, flags);
}

}  // namespace zarnok::platform
