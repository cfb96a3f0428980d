#include "platform/dialogs.h"

#include "platform/dialog_presenter.h"

namespace zarnok::platform {
namespace {

// The program that hosts the plug-ins may present their dialogs itself (it answers them for the
// user, or shows them with a loop of its own); without one, the system's own calls show them.
DialogPresenter* gPresenter = nullptr;

}  // namespace

DialogPresenter* CurrentPresenter() {
    return gPresenter;
}

DialogPresenterScope::DialogPresenterScope(DialogPresenter& presenter) : previous_(gPresenter) {
    gPresenter = &presenter;
}

DialogPresenterScope::~DialogPresenterScope() {
    gPresenter = previous_;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    if (gPresenter != nullptr)
        return gPresenter->ShowMessage(owner, text != nullptr ? text : "",
                                       caption != nullptr ? caption : "Error", flags);
    return ShowSystemMessageBox(owner, text, caption, flags);
}

}  // namespace zarnok::platform
