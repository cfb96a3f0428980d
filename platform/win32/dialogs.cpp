#include "platform/dialogs.h"

#include <string>
#include <utility>
#include <vector>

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

}  // namespace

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
    const INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner, Trampoline,
                                           reinterpret_cast<LPARAM>(&call));
    if (activated)
        DeactivateActCtx(0, cookie);
    return result;
}

void EndDialog(HWND dialog, INT_PTR result) {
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

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    return MessageBoxA(owner, text, caption, flags);
}

}  // namespace zarnok::platform
