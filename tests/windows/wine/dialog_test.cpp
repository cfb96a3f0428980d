// The options dialog as the importer shows it: template 101 of the plug-in library, run modally
// with the library's activation context active. The procedure answers the way the importer's
// does and ends the dialog itself, so no one needs to press anything.

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "resources/resource_ids.h"
#include "tests/windows/wine/plugin_path.h"

namespace {

namespace platform = zarnok::platform;

struct Seen {
    LPARAM param = 0;
    bool contextActive = false;
    UINT checkedAfterClick = platform::kUnchecked;
    int commands = 0;
};

INT_PTR Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static Seen* seen = nullptr;
    switch (message) {
        case platform::kMsgInitDialog: {
            seen = reinterpret_cast<Seen*>(lParam);
            seen->param = lParam;
            HANDLE context = nullptr;
            seen->contextActive = GetCurrentActCtx(&context) && context != nullptr;
            if (context != nullptr)
                ReleaseActCtx(context);
            // A click on the check box, as the user's: it toggles and sends its command.
            SendDlgItemMessageA(dialog, IDC_INCLUDE_LODS, BM_CLICK, 0, 0);
            seen->checkedAfterClick = platform::IsDialogButtonChecked(dialog, IDC_INCLUDE_LODS);
            platform::EndDialog(dialog, 7);
            return TRUE;
        }
        case platform::kMsgCommand:
            if ((wParam & 0xFFFF) == IDC_INCLUDE_LODS)
                ++seen->commands;
            return FALSE;
    }
    return FALSE;
}

class Win32Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(testing_support::PluginLibraryPath().c_str());
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override { FreeLibrary(module_); }
    HMODULE module_ = nullptr;
};

TEST_F(Win32Dialog, RunsTheTemplateInsideTheLibrarysActivationContext) {
    Seen seen;
    const INT_PTR result = platform::ShowModalDialog(module_, IDD_IMPORT_OPTIONS, nullptr,
                                                     Procedure, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(seen.param, reinterpret_cast<LPARAM>(&seen));
    EXPECT_TRUE(seen.contextActive);
    EXPECT_EQ(seen.checkedAfterClick, platform::kChecked);
    EXPECT_EQ(seen.commands, 1);
    // The context is left when the dialog ends.
    HANDLE context = nullptr;
    EXPECT_TRUE(GetCurrentActCtx(&context));
    EXPECT_EQ(context, nullptr);
}

TEST_F(Win32Dialog, NoSuchTemplateIsMinusOne) {
    Seen seen;
    EXPECT_EQ(platform::ShowModalDialog(module_, 999, nullptr, Procedure,
                                        reinterpret_cast<LPARAM>(&seen)),
              -1);
}

}  // namespace
