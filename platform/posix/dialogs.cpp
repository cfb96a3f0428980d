/*
 * Runs the plug-ins' modal dialogs without a window system: each DialogWindow is an in-memory
 * record whose own address is its HWND, listed while it lives so that the handle-taking calls can
 * find it. ShowModalDialog finds the template among the module's resources, sends the
 * initialisation message, then lets the current presenter drive the dialog with clicks and key
 * presses until the procedure ends it.
 */
#include "platform/dialogs.h"

#include <algorithm>

#include "platform/dialog_presenter.h"
#include "platform/module.h"

namespace zarnok::platform {
namespace {

std::vector<DialogWindow*> gOpenDialogs;

// The program's own main window; it owns the dialogs the plug-ins show.
struct HostWindow {
} gMainWindow;

// A linear search; a destroyed dialog is no longer listed, so calls with its handle find nothing
// and do nothing or answer unchecked or null.
DialogWindow* Find(HWND handle) {
    for (DialogWindow* dialog : gOpenDialogs) {
        if (dialog->Handle() == handle)
            return dialog;
    }
    return nullptr;
}

}  // namespace

DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, HWND owner, DialogProc proc,
                           LPARAM param)
    : template_(dialogTemplate), owner_(owner), proc_(proc), param_(param) {
    gOpenDialogs.push_back(this);
}

DialogWindow::~DialogWindow() {
    std::erase(gOpenDialogs, this);
}

HWND DialogWindow::Handle() const {
    // The handle is only this object's address and stays meaningful only while the dialog is
    // alive.
    return reinterpret_cast<HWND>(const_cast<DialogWindow*>(this));
}

INT_PTR DialogWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    // Once the dialog has ended, messages no longer reach the procedure and answer 0, so a
    // presenter that goes on clicking has no effect.
    if (ended_)
        return 0;
    return proc_(Handle(), message, wParam, lParam);
}

void DialogWindow::Click(int controlId) {
    for (const DialogControl& control : template_.controls) {
        // Only automatic check boxes toggle; any other control, or an id missing from the
        // template, just sends its command.
        if (control.id == controlId && IsButtonOfKind(control, kAutoCheckBox)) {
            SetCheckState(controlId, CheckState(controlId) == kChecked ? kUnchecked : kChecked);
        }
    }
    Send(kMsgCommand, MakeCommand(controlId, kButtonClicked), 0);
}

UINT DialogWindow::CheckState(int controlId) const {
    for (const auto& [id, state] : checks_) {
        if (id == controlId)
            return state;
    }
    return kUnchecked;
}

void DialogWindow::SetCheckState(int controlId, UINT state) {
    for (auto& [id, current] : checks_) {
        if (id == controlId) {
            current = state;
            return;
        }
    }
    checks_.emplace_back(controlId, state);
}

void DialogWindow::End(INT_PTR result) {
    ended_ = true;
    result_ = result;
}

INT_PTR ShowModalDialog(HINSTANCE module, int templateId, HWND owner, DialogProc proc,
                        LPARAM param) {
    const ModuleResources* resources = FindModuleResources(module);
    DialogPresenter* presenter = CurrentPresenter();
    if (resources == nullptr || presenter == nullptr || proc == nullptr)
        return -1;
    const auto found =
        std::find_if(resources->dialogs.begin(), resources->dialogs.end(),
                     [templateId](const DialogTemplate& t) { return t.id == templateId; });
    if (found == resources->dialogs.end())
        return -1;

    DialogWindow dialog(*found, owner, proc, param);
    dialog.Send(kMsgInitDialog, 0, param);
    // The procedure may end the dialog while initialising; its result is then returned without
    // running the presenter.
    if (dialog.Ended())
        return dialog.Result();
    // -1 when the presenter cannot show the dialog, the same answer as for a missing template.
    if (!presenter->Run(dialog))
        return -1;
    return dialog.Result();
}

void EndDialog(HWND handle, INT_PTR result) {
    if (DialogWindow* dialog = Find(handle))
        dialog->End(result);
}

UINT IsDialogButtonChecked(HWND handle, int controlId) {
    const DialogWindow* dialog = Find(handle);
    return dialog != nullptr ? dialog->CheckState(controlId) : kUnchecked;
}

// Only records that centring was asked; the parent is not used.
void CentreDialog(HWND handle, HWND) {
    if (DialogWindow* dialog = Find(handle))
        dialog->SetCentred();
}

HWND ActiveWindow() {
    // Every call answers the same handle, the address of the empty host window, whatever dialog is
    // open.
    return reinterpret_cast<HWND>(&gMainWindow);
}

HWND ParentWindow(HWND handle) {
    const DialogWindow* dialog = Find(handle);
    return dialog != nullptr ? dialog->Owner() : nullptr;
}

// Without a presenter there is no screen to show a message box on.
int ShowSystemMessageBox(HWND, const char*, const char*, UINT) {
    return 0;
}

}  // namespace zarnok::platform
